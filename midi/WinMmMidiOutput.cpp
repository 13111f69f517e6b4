// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinMmMidiOutput.h"

#include "PacedPieces.h"
#include "TransmitPacer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <chrono>
#include <cstring>

namespace
{
// The rate of a 5-pin DIN wire: the slowest thing that may be behind a port.
constexpr double pacedBytesPerSecond = 3125.0;
// What may go out at once, as on Linux: a quarter of the 4096 bytes a bridge buffers.
constexpr double burstBytes = 1024.0;
// One buffer per piece; a few drivers mishandle long SysEx buffers.
constexpr int pieceBytes = 256;
// A piece takes 82 ms on the wire; a driver that has not given its buffer back after this
// is stuck, and the send fails rather than waiting for ever.
constexpr DWORD bufferTimeLimitMs = 2000;
// How often the wait for a buffer looks at its flag besides the driver's signal.
constexpr DWORD bufferPollMs = 5;

class WinMmMidiOutput final : public MidiOutputPort
{
public:
    WinMmMidiOutput (HMIDIOUT handleToUse, HANDLE bufferDoneToUse)
        : handle (handleToUse), bufferDone (bufferDoneToUse), pacer (pacedBytesPerSecond, burstBytes)
    {
    }

    ~WinMmMidiOutput() override
    {
        midiOutReset (handle); // gives back any buffer a failed send left with the driver
        midiOutClose (handle);
        CloseHandle (bufferDone);
    }

    // Called on the sending thread; blocks while the pacing holds bytes back or the driver
    // has a buffer, and returns between two pieces once a stop is requested.
    SendResult sendMessageNow (const juce::MidiMessage& message, const SendControl& control) override
    {
        const auto* data = message.getRawData();
        const int size = message.getRawDataSize();

        if (! message.isSysEx() && size <= 3)
            return PacedPieces::send (data, size, size, pacer, control,
                                      [this] (const std::uint8_t* bytes, int count) { return writeShort (bytes, count); });

        return PacedPieces::send (data, size, pieceBytes, pacer, control,
                                  [this] (const std::uint8_t* bytes, int count) { return writeLong (bytes, count); });
    }

private:
    bool writeShort (const std::uint8_t* bytes, int count)
    {
        DWORD packed = 0;

        for (int i = 0; i < count; ++i)
            packed |= static_cast<DWORD> (bytes[i]) << (8 * i);

        return midiOutShortMsg (handle, packed) == MMSYSERR_NOERROR;
    }

    // One piece in one buffer, waited for until the driver gives it back.
    bool writeLong (const std::uint8_t* bytes, int count)
    {
        std::memcpy (buffer.data(), bytes, static_cast<size_t> (count));

        MIDIHDR header {};
        header.lpData = buffer.data();
        header.dwBufferLength = header.dwBytesRecorded = static_cast<DWORD> (count);

        if (midiOutPrepareHeader (handle, &header, sizeof (header)) != MMSYSERR_NOERROR)
            return false;

        ResetEvent (bufferDone);
        const bool given = midiOutLongMsg (handle, &header, sizeof (header)) == MMSYSERR_NOERROR;
        const bool done = given && waitUntilDone (header);

        if (given && ! done)
            midiOutReset (handle); // takes the buffer back from a stuck driver

        const bool released = midiOutUnprepareHeader (handle, &header, sizeof (header)) == MMSYSERR_NOERROR;
        return done && released;
    }

    bool waitUntilDone (const MIDIHDR& header)
    {
        const auto deadline = GetTickCount64() + bufferTimeLimitMs;

        while ((header.dwFlags & MHDR_DONE) == 0)
        {
            if (GetTickCount64() >= deadline)
                return false;

            WaitForSingleObject (bufferDone, bufferPollMs);
        }

        return true;
    }

    HMIDIOUT handle;
    HANDLE bufferDone;
    TransmitPacer pacer;
    std::array<char, pieceBytes> buffer {};
};
}

std::unique_ptr<MidiOutputPort> OpenWinMmMidiOutput (const juce::String& identifier)
{
    // JUCE numbers the devices it lists in the system's order: the position is the device ID.
    const auto devices = juce::MidiOutput::getAvailableDevices();
    int deviceId = -1;

    for (int i = 0; i < devices.size(); ++i)
        if (devices.getReference (i).identifier == identifier)
            deviceId = i;

    if (deviceId < 0)
        return nullptr;

    const HANDLE bufferDone = CreateEventW (nullptr, FALSE, FALSE, nullptr);

    if (bufferDone == nullptr)
        return nullptr;

    HMIDIOUT handle = nullptr;

    if (midiOutOpen (&handle, static_cast<UINT> (deviceId), reinterpret_cast<DWORD_PTR> (bufferDone), 0,
                     CALLBACK_EVENT) != MMSYSERR_NOERROR)
    {
        CloseHandle (bufferDone);
        return nullptr;
    }

    return std::make_unique<WinMmMidiOutput> (handle, bufferDone);
}
