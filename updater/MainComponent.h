// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "UpdateEngine.h"
#include "UpdatePorts.h"

#include "../midi/MidiPortService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The updater panel: port lists, "Execute", "Exit", the progress bar and the byte
    count. It is also the transfer thread "SysExThread", on which the update engine runs,
    and the listener of its controls and of its input port. */
class MainComponent final : public juce::Component,
                            public juce::Thread,
                            public juce::ComboBox::Listener,
                            public juce::Button::Listener,
                            public MidiInputPortCallback,
                            private UpdateObserver
{
public:
    /** A panel on the operating system's MIDI ports. */
    MainComponent();

    /** A panel on the given ports, which must outlive it. */
    explicit MainComponent (MidiPortService& ports);

    ~MainComponent() override;

    // Message thread.
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    // The MIDI input's own thread: the engine reads each reply.
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override;
    void handleMessagesLost (MidiInputPort* source) override;

    // "SysExThread": the whole update, from identity request to the final box.
    void run() override;

    /** True from the version-up request until the update has ended: quitting now would
        leave the device in update mode with part of its firmware written. Any thread. */
    bool isUpdateUnderway() const noexcept { return engine->isUpdateUnderway(); }

    /** Quits, after asking first while an update is underway. Message thread. */
    void quitUnlessUserContinues();

    /** Builds the data packet body for size image bytes at device address address in the
        send buffer; returns its length. */
    int createCodePacketMessage (unsigned int address, int size) { return engine->createCodePacketMessage (address, size); }

private:
    MainComponent (std::unique_ptr<MidiPortService> ownedPorts, MidiPortService* ports);

    void executeUpdate();
    void showCanNotOpenDevice();
    void fillDeviceBox (juce::ComboBox& box, std::unique_ptr<juce::Label>& label,
                        const juce::String& labelText, const juce::StringArray& names);

    // "SysExThread": the engine's reports, turned into the bar, the label and the boxes.
    void packetAccepted (int sentBytes, int imageSize) override;
    void updateEnded (const UpdateOutcome& outcome) override;

    std::unique_ptr<MidiPortService> ownedPorts;
    MidiPortService& ports;

    std::unique_ptr<juce::ComboBox> inputDeviceBox;
    std::unique_ptr<juce::ComboBox> outputDeviceBox;
    std::unique_ptr<juce::TextButton> executeButton;
    std::unique_ptr<juce::TextButton> exitButton;
    std::unique_ptr<juce::ProgressBar> progressBar;
    double progress = 0.0;
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::Label> inputDeviceLabel, outputDeviceLabel;

    // The update itself, with its send buffer and the firmware data, and the input and
    // output it runs on (midiInput and midiOutput).
    std::unique_ptr<UpdateEngine> engine;
    std::unique_ptr<UpdatePorts> updatePorts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
