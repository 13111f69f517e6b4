// SPDX-License-Identifier: GPL-3.0-or-later
// The system's MIDI API behind WinMmCalls, on one output device. Windows only.
#include "WinMmMidiOutput.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <vector>

namespace
{
using Result = WinMmCalls::Result;

Result resultOf (MMRESULT result)
{
    switch (result)
    {
        case MMSYSERR_NOERROR:     return Result::ok;
        case MIDIERR_NOTREADY:     return Result::notReady;
        case MIDIERR_STILLPLAYING: return Result::stillPlaying;
        case MMSYSERR_NODRIVER:    return Result::noDriver;
        default:                   return Result::failed;
    }
}

/** A MIDIHDR and its bytes, on the heap, where they stay while the driver has them. */
class SystemBuffer final : public WinMmCalls::Buffer
{
public:
    explicit SystemBuffer (int capacity) : bytes (static_cast<size_t> (capacity)) {}

    void fill (const std::uint8_t* data, int count) override
    {
        std::memcpy (bytes.data(), data, static_cast<size_t> (count));
        header = {};
        header.lpData = bytes.data();
        header.dwBufferLength = header.dwBytesRecorded = static_cast<DWORD> (count);
    }

    // The driver sets the flag on a thread of its own.
    bool isDone() const override
    {
        return (reinterpret_cast<const volatile DWORD&> (header.dwFlags) & MHDR_DONE) != 0;
    }

    MIDIHDR header {};

private:
    std::vector<char> bytes;
};

MIDIHDR& headerOf (WinMmCalls::Buffer& buffer)
{
    return static_cast<SystemBuffer&> (buffer).header;
}

/** Lets the system honour the process's timer resolution even while its windows are
    minimised or hidden, which Windows 11 otherwise stops doing; or gives that choice back
    to the system. SetProcessInformation is looked up at run time: Windows 7 lacks it, and
    systems before Windows 11 refuse the flag, which changes nothing there. */
void honourTimerResolutionWhenHidden (bool honour)
{
    using SetProcessInformationFunction = BOOL (WINAPI*) (HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    const auto kernel = GetModuleHandleW (L"kernel32.dll");
    const auto found = kernel != nullptr ? GetProcAddress (kernel, "SetProcessInformation") : nullptr;

    if (found == nullptr)
        return;

    const auto setProcessInformation = reinterpret_cast<SetProcessInformationFunction> (reinterpret_cast<void*> (found));

    // The flag under control and cleared: timer resolution requests are never ignored.
    PROCESS_POWER_THROTTLING_STATE state {};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = honour ? PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION : 0;
    state.StateMask = 0;
    setProcessInformation (GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof (state));
}

class SystemWinMmCalls final : public WinMmCalls
{
public:
    ~SystemWinMmCalls() override
    {
        // A handle the driver would not let go of may still signal the event.
        if (handle == nullptr && bufferDone != nullptr)
            CloseHandle (bufferDone);
    }

    int deviceCount() override { return static_cast<int> (midiOutGetNumDevs()); }

    std::optional<juce::String> deviceName (int deviceId) override
    {
        MIDIOUTCAPSW caps {};

        if (midiOutGetDevCapsW (static_cast<UINT_PTR> (deviceId), &caps, sizeof (caps)) != MMSYSERR_NOERROR)
            return std::nullopt;

        return juce::String (caps.szPname, static_cast<size_t> (juce::numElementsInArray (caps.szPname)));
    }

    Result open (int deviceId) override
    {
        bufferDone = CreateEventW (nullptr, FALSE, FALSE, nullptr);

        if (bufferDone == nullptr)
            return Result::failed;

        const auto opened = midiOutOpen (&handle, static_cast<UINT> (deviceId), reinterpret_cast<DWORD_PTR> (bufferDone),
                                         0, CALLBACK_EVENT);

        if (opened != MMSYSERR_NOERROR)
            handle = nullptr;

        return resultOf (opened);
    }

    Result close() override
    {
        const auto result = resultOf (midiOutClose (handle));

        if (closedForGood (result))
            handle = nullptr;

        return result;
    }

    Result reset() override { return resultOf (midiOutReset (handle)); }

    Result shortMessage (std::uint32_t packedBytes) override
    {
        return resultOf (midiOutShortMsg (handle, static_cast<DWORD> (packedBytes)));
    }

    std::unique_ptr<Buffer> makeBuffer (int capacity) override { return std::make_unique<SystemBuffer> (capacity); }

    Result prepare (Buffer& buffer) override
    {
        return resultOf (midiOutPrepareHeader (handle, &headerOf (buffer), sizeof (MIDIHDR)));
    }

    Result longMessage (Buffer& buffer) override
    {
        return resultOf (midiOutLongMsg (handle, &headerOf (buffer), sizeof (MIDIHDR)));
    }

    Result unprepare (Buffer& buffer) override
    {
        return resultOf (midiOutUnprepareHeader (handle, &headerOf (buffer), sizeof (MIDIHDR)));
    }

    void waitForDriver (int milliseconds) override
    {
        WaitForSingleObject (bufferDone, static_cast<DWORD> (milliseconds));
    }

    void holdFineTimer() override
    {
        timeBeginPeriod (1);
        honourTimerResolutionWhenHidden (true);
    }

    void releaseFineTimer() override
    {
        honourTimerResolutionWhenHidden (false);
        timeEndPeriod (1);
    }

private:
    HMIDIOUT handle = nullptr;
    HANDLE bufferDone = nullptr;
};
}

std::unique_ptr<MidiOutputPort> OpenWinMmMidiOutput (const juce::String& portName)
{
    return OpenWinMmMidiOutput (portName, std::make_unique<SystemWinMmCalls>());
}
