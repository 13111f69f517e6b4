// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

/** The calls the Windows MIDI output makes to the system's MIDI API (winmm), one for each,
    on one output device, in types that hold nothing of Windows. The output's logic
    (WinMmMidiOutput.cpp) is built on this alone, so it compiles on any system and is
    tested against a scripted driver; WinMmSystemCalls.cpp makes the real calls. */
class WinMmCalls
{
public:
    /** What a call returned, as far as the output tells the results apart. */
    enum class Result
    {
        ok,            // MMSYSERR_NOERROR
        notReady,      // MIDIERR_NOTREADY: the driver is busy with other data; try again
        stillPlaying,  // MIDIERR_STILLPLAYING: the driver still holds a buffer
        noDriver,      // MMSYSERR_NODRIVER: the device has gone (unplugged)
        failed         // any other error
    };

    /** One MIDIHDR with the bytes it points to. From a successful longMessage until
        isDone() the driver owns it and may write it: it must not be freed, refilled or
        unprepared before. */
    class Buffer
    {
    public:
        virtual ~Buffer() = default;

        /** Copies the bytes in (at most the capacity it was made with) and clears the
            header's flags, for a buffer that is not prepared. */
        virtual void fill (const std::uint8_t* bytes, int count) = 0;

        /** MHDR_DONE: the driver has given the buffer back. Any thread may set it. */
        virtual bool isDone() const = 0;
    };

    virtual ~WinMmCalls() = default;

    /** Whether a close that returned this let go of the device: then its driver writes
        nothing of ours any more. Only a driver that still holds a buffer refuses. */
    static bool closedForGood (Result closeResult) noexcept
    {
        return closeResult == Result::ok || closeResult == Result::noDriver;
    }

    /** midiOutGetNumDevs. */
    virtual int deviceCount() = 0;

    /** The name in the device's caps (midiOutGetDevCapsW), nothing when they cannot be read. */
    virtual std::optional<juce::String> deviceName (int deviceId) = 0;

    /** midiOutOpen, with the driver signalling waitForDriver each time it gives a buffer back. */
    virtual Result open (int deviceId) = 0;
    virtual Result close() = 0;                                  // midiOutClose
    virtual Result reset() = 0;                                  // midiOutReset
    virtual Result shortMessage (std::uint32_t packedBytes) = 0; // midiOutShortMsg

    virtual std::unique_ptr<Buffer> makeBuffer (int capacity) = 0;
    virtual Result prepare (Buffer&) = 0;                        // midiOutPrepareHeader
    virtual Result longMessage (Buffer&) = 0;                    // midiOutLongMsg
    virtual Result unprepare (Buffer&) = 0;                      // midiOutUnprepareHeader

    /** Returns once the driver has signalled that it gave a buffer back, or after at most
        milliseconds. */
    virtual void waitForDriver (int milliseconds) = 0;

    /** Asks for 1 ms timer resolution, to be honoured even while the program's windows are
        minimised or hidden, until releaseFineTimer. */
    virtual void holdFineTimer() = 0;
    virtual void releaseFineTimer() = 0;
};
