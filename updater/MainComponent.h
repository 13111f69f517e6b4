// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../firmware/DeviceFirmData.h"
#include "../firmware/ProcedureState.h"
#include "../firmware/UpdateSteps.h"
#include "../midi/MidiPortService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <optional>

/** The updater panel: port lists, "Execute", "Exit", the progress bar and the byte
    count. It is also the transfer thread "SysExThread" and the listener of its
    controls and of its input port. */
class MainComponent final : public juce::Component,
                            public juce::Thread,
                            public juce::ComboBox::Listener,
                            public juce::Button::Listener,
                            public MidiInputPortCallback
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

    // The MIDI input's own thread: reads each reply and publishes it through replyStatus.
    void handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message) override;
    void handleMessagesLost (MidiInputPort* source) override;

    // "SysExThread": the whole update, from identity request to the final box.
    void run() override;

    /** True from the version-up request until the update has ended: quitting now would
        leave the device in update mode with part of its firmware written. Any thread. */
    bool isUpdateUnderway() const noexcept { return updateUnderway.load(); }

    /** Quits, after asking first while an update is underway. Message thread. */
    void quitUnlessUserContinues();

    /** Builds the data packet body for size image bytes at device address address in
        the send buffer; returns its length. */
    int createCodePacketMessage (unsigned int address, int size);

private:
    enum class WaitResult
    {
        Accepted,    // the awaited answer accepted the request: the state has moved on
        Halted,      // a device this build must not update answered
        Stopped,     // the thread was asked to exit
        TimedOut,    // 5000 polls without the answer
        SendFailed   // the MIDI service refused the request
    };

    struct Answer
    {
        WaitResult result = WaitResult::TimedOut;
        int status = ReplyPending;   // replyStatus when the wait ended
    };

    MainComponent (std::unique_ptr<MidiPortService> ownedPorts, MidiPortService* ports);

    void executeUpdate();
    void showCanNotOpenDevice();
    void closeInput();
    void fillDeviceBox (juce::ComboBox& box, std::unique_ptr<juce::Label>& label,
                        const juce::String& labelText, const juce::StringArray& names);

    struct RequestBody
    {
        const unsigned char* bytes;
        int length;
    };

    /** The body of the step's request, built in the send buffer where it needs the model. */
    RequestBody buildRequest (StepRequest request);

    /** Waits as long as a data packet takes to leave, with nothing armed, so that a late
        second copy of the answer before lands then. False if the thread was asked to exit. */
    bool letLateCopiesPass();

    /** Sends the step's request once and waits for the answer that accepts it. False once
        the update has ended: stopped, or after the box that says why. */
    bool performStep (const UpdateStep& step);

    /** Sends one request and waits up to 5 s for the answer that accepts it. */
    Answer sendAndWaitForAnswer (const unsigned char* body, int length);
    Answer waitForAnswer();
    void showProgress();
    void showBox (const juce::String& title, const juce::String& message);
    void showCompleted();

    std::unique_ptr<MidiPortService> ownedPorts;
    MidiPortService& ports;

    std::unique_ptr<juce::ComboBox> inputDeviceBox;
    std::unique_ptr<juce::ComboBox> outputDeviceBox;
    std::unique_ptr<juce::TextButton> executeButton;
    std::unique_ptr<juce::TextButton> exitButton;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<MidiOutputPort> midiOutput;
    double progress = 0.0;
    juce::StringArray inputDeviceNames;
    juce::StringArray outputDeviceNames;
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::Label> inputDeviceLabel, outputDeviceLabel;

    // Shared by "SysExThread" and the MIDI input thread. The handler stores replyStatus
    // last (release); the thread reads the others only after acquiring ReplyOk.
    std::atomic<int> replyStatus { ReplyOk };
    std::atomic<int> phase { PhaseIdentify };
    int romAddress = 0;   // the image's first byte on the device: every packet's address counts from it
    int romSize = 0;
    int packetSize = 0;
    std::atomic<int> sentBytes { 0 };
    std::atomic<int> deviceId { 0 };
    std::atomic<bool> updateUnderway { false };

    // The request whose answer is awaited. The thread writes it before it arms the wait
    // (release) and not again until the wait has ended; the handler reads it only armed.
    std::optional<juce::MidiMessage> currentRequest;
    std::atomic<bool> armed { false };
    juce::WaitableEvent statusStored;

    // The open input, for the handler's check of where a message comes from: set when the
    // port is open, cleared before it is closed, since the port's stop() does not wait
    // for a running callback on every platform.
    std::atomic<MidiInputPort*> activeInput { nullptr };

    // MIDI input thread only: the message before this one was a System Reset.
    bool afterSystemReset = false;

    std::unique_ptr<unsigned char[]> sendBuffer;
    std::unique_ptr<DeviceFirmData> firmData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
