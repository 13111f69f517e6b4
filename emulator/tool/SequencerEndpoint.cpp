// SPDX-License-Identifier: GPL-3.0-or-later
#include "SequencerEndpoint.h"

bool SequencerEndpoint::open (const std::string& name)
{
    output = juce::MidiOutput::createNewDevice (name);
    input = juce::MidiInput::createNewDevice (name, this);

    if (output == nullptr || input == nullptr)
        return false;

    startSending ([this] (const Bytes& bytes)
                  { output->sendMessageNow (juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()))); });
    input->start();
    return true;
}

void SequencerEndpoint::close()
{
    if (input != nullptr)
        input->stop();

    stopSending();
    input.reset();
    output.reset();
}

void SequencerEndpoint::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    receive (message.getRawData(), static_cast<std::size_t> (message.getRawDataSize()));
}
