// SPDX-License-Identifier: GPL-3.0-or-later
// How large a burst the updater's input survives (scripts/bench --system): the identity
// request through the updater's own sequencer output, and the device's answer read through
// its own input, as the updater reads it, after the notes the device sends first (its
// script: --fault identify=52/4B+notes:N).
//   q5v-burst-probe <destination client:port> <source client:port>   (the device's two ports)
// Prints "<notes> notes, answer <whole|lost>, <losses> losses reported" and exits 0 when
// the answer came within 5 s.
#include "../midi/AlsaSequencerInput.h"
#include "../midi/AlsaSequencerOutput.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
constexpr int answerWaitMs = 5000;

class Counter final : public MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (MidiInputPort*, const juce::MidiMessage& message) override
    {
        if (message.isNoteOnOrOff())
            ++notes;
        else if (message.isSysEx() && message.getRawDataSize() > 5 && message.getRawData()[5] == 0x52)
            answered = true;
    }

    void handleMessagesLost (MidiInputPort*) override { ++losses; }

    std::atomic<int> notes { 0 }, losses { 0 };
    std::atomic<bool> answered { false };
};
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: q5v-burst-probe <destination client:port> <source client:port>\n");
        return 2;
    }

    // As JUCE names a port: "client-port".
    const auto identifier = [] (const char* address) { return juce::String (address).replaceCharacter (':', '-'); };
    Counter counter;
    auto output = OpenAlsaSequencerOutput (identifier (argv[1]), "Q5v Burst Probe");
    auto input = OpenAlsaSequencerInput (identifier (argv[2]), "Q5v Burst Probe", counter);

    if (input == nullptr || output == nullptr)
    {
        std::fprintf (stderr, "q5v-burst-probe: cannot reach %s and %s\n", argv[1], argv[2]);
        return 2;
    }

    input->start();
    const unsigned char identityRequest[] = { 0x7E, 0x00, 0x06, 0x01 };
    output->sendMessageBlocking (juce::MidiMessage::createSysExMessage (identityRequest, 4), {});

    for (int waited = 0; waited < answerWaitMs && ! counter.answered; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    // What is still on its way after the answer is no part of the burst before it.
    input->stop();
    std::printf ("%d notes, answer %s, %d losses reported\n", counter.notes.load(),
                 counter.answered ? "whole" : "lost", counter.losses.load());
    return counter.answered ? 0 : 1;
}
