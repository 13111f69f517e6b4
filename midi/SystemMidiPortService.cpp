// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemMidiPortService.h"

#if JUCE_LINUX
 #include "AlsaSequencerAddress.h"
 #include "AlsaSequencerInput.h"
 #include "AlsaSequencerOutput.h"
#elif JUCE_WINDOWS
 #include "WinMmMidiOutput.h"
#else
 // Better no build than one on the toolkit's own output: it hands a whole SysEx over at
 // once, unpaced, and reports nothing back, so a bridge may drop part of a packet unseen,
 // and the wait for the answer would be armed before the request had left. A new system
 // brings an output of its own on PacedPieces (docs/platforms.md).
 #error "No paced MIDI output for this system: SystemMidiPortService::openOutput has nothing to open."
#endif

namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (const auto& device : devices)
        names.add (device.name);

    return names;
}

#if JUCE_LINUX
// The name the toolkit's own client would have: the application's. A program without an
// application object, as the terminal updater, goes by its file's name.
juce::String sequencerClientName()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationName();

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension();
}
#else
class SystemInputPort final : public MidiInputPort,
                              private juce::MidiInputCallback
{
public:
    SystemInputPort (const juce::MidiDeviceInfo& device, MidiInputPortCallback& callbackToUse)
        : callback (callbackToUse),
          input (juce::MidiInput::openDevice (device.identifier, this))
    {
    }

    bool isOpen() const noexcept { return input != nullptr; }

    void start() override { input->start(); }
    void stop() override  { input->stop(); }

private:
    // Called by JUCE on its MIDI input thread.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        callback.handleIncomingMidiMessage (this, message);
    }

    MidiInputPortCallback& callback;
    std::unique_ptr<juce::MidiInput> input;
};
#endif
}

juce::StringArray SystemMidiPortService::readInputNames()
{
    inputs = juce::MidiInput::getAvailableDevices();
    return namesOf (inputs);
}

juce::StringArray SystemMidiPortService::readOutputNames()
{
    outputs = juce::MidiOutput::getAvailableDevices();
    return namesOf (outputs);
}

juce::StringArray SystemMidiPortService::addressesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray addresses;

    for (int i = 0; i < devices.size(); ++i)
    {
       #if JUCE_LINUX
        // As aconnect and the sequencer's other tools write it.
        int client = 0, port = 0;
        addresses.add (ParseSequencerAddress (devices.getReference (i).identifier, client, port)
                           ? juce::String (client) + ":" + juce::String (port)
                           : juce::String());
       #else
        // The toolkit lists the system's devices in the order of their numbers.
        addresses.add (juce::String (i));
       #endif
    }

    return addresses;
}

std::unique_ptr<MidiInputPort> SystemMidiPortService::openInput (int index, MidiInputPortCallback& callback)
{
    if (! juce::isPositiveAndBelow (index, inputs.size()))
        return nullptr;

   #if JUCE_LINUX
    return OpenAlsaSequencerInput (inputs.getReference (index).identifier, sequencerClientName(), callback);
   #else
    auto port = std::make_unique<SystemInputPort> (inputs.getReference (index), callback);
    return port->isOpen() ? std::move (port) : nullptr;
   #endif
}

std::unique_ptr<MidiOutputPort> SystemMidiPortService::openOutput (int index)
{
    if (! juce::isPositiveAndBelow (index, outputs.size()))
        return nullptr;

   #if JUCE_LINUX
    return OpenAlsaSequencerOutput (outputs.getReference (index).identifier, sequencerClientName());
   #else
    return OpenWinMmMidiOutput (outputs.getReference (index).name);
   #endif
}
