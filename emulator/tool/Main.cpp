// SPDX-License-Identifier: GPL-3.0-or-later
// q5v-emulator: the emulated device on the system's MIDI service, for trying the
// updater on a computer without the device, and for testing it over real OS MIDI.
#include "SequencerEndpoint.h"
#include "ToolOptions.h"

#if JUCE_LINUX
 #include "RawMidiEndpoint.h"
 #include <unistd.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
std::atomic<bool> stopRequested { false };

extern "C" void requestStop (int) { stopRequested = true; }

bool midiServiceAvailable()
{
   #if JUCE_LINUX
    // Without the sequencer device JUCE would assert and return nothing; say it plainly instead.
    return ::access ("/dev/snd/seq", R_OK | W_OK) == 0;
   #else
    return true;
   #endif
}

bool readImage (const std::string& path, std::vector<std::uint8_t>& image)
{
    std::ifstream file (path, std::ios::binary);

    if (! file)
        return false;

    image.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
    return true;
}

/** The endpoint the options ask for, open; ends the program when it cannot be opened. */
std::unique_ptr<DeviceEndpoint> openEndpoint (const ToolOptions& options, std::string& where)
{
    if (! options.rawMidiPath.empty())
    {
       #if JUCE_LINUX
        auto endpoint = std::make_unique<RawMidiEndpoint> (options.script, options.fullSpeedReader);
        where = options.rawMidiPath;

        if (! endpoint->open (where))
            FailWith (exitNoMidi, "cannot open the raw MIDI device " + juce::String (where) + ".");

        return endpoint;
       #else
        FailWith (exitUsage, "--rawmidi works on Linux only.");
       #endif
    }

    if (! midiServiceAvailable())
        FailWith (exitNoMidi, "this computer has no MIDI service (no ALSA sequencer at /dev/snd/seq).");

    auto endpoint = std::make_unique<SequencerEndpoint> (options.script);
    where = options.portName;

    if (! endpoint->open (where))
        FailWith (exitNoMidi, "could not create the MIDI ports \"" + juce::String (where) + "\".");

    return endpoint;
}

/** Waits until the update has finished, a bad packet came, the time ran out or a signal
    asked to stop; returns the status so far. */
int serveUntilDone (const DeviceEndpoint& endpoint, const ToolOptions& options, const std::vector<std::uint8_t>& expected)
{
    const auto started = std::chrono::steady_clock::now();
    bool reported = false;

    while (! stopRequested)
    {
        if (endpoint.sawBadPacket())
            return exitBadPacket;

        if (endpoint.finished() && ! options.keepRunning)
            break;

        if (endpoint.finished() && options.keepRunning && ! reported && ! expected.empty())
        {
            // Kept running for the user: say at once how the update ended.
            std::printf ("q5v-emulator: update finished; flash %s %s\n",
                         endpoint.device().flashEquals (expected.data(), expected.size()) ? "EQUALS" : "DIFFERS FROM",
                         options.expectPath.c_str());
            std::fflush (stdout);
            reported = true;
        }

        if (options.timeoutSeconds > 0.0
            && std::chrono::steady_clock::now() - started > std::chrono::duration<double> (options.timeoutSeconds))
        {
            std::printf ("q5v-emulator: no update finished within %g s\n", options.timeoutSeconds);
            return exitTimeOut;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return exitMatched;
}

int runDevice (const ToolOptions& options)
{
    std::vector<std::uint8_t> expected;

    if (! options.expectPath.empty() && ! readImage (options.expectPath, expected))
        FailWith (exitUsage, "cannot read the image " + juce::String (options.expectPath));

    std::string where;
    const auto endpoint = openEndpoint (options, where);

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    std::printf ("q5v-emulator: ready as \"%s\"; choose it as input and output in the updater.\n", where.c_str());
    std::fflush (stdout);

    int status = serveUntilDone (*endpoint, options, expected);

    // Let the last answers leave before the ports close.
    for (int i = 0; i < 200 && ! endpoint->answersSent(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    endpoint->close();

    const auto& device = endpoint->device();
    std::printf ("q5v-emulator: %d of 80 packets accepted%s\n", device.packetsAcceptedInThisUpdate(),
                 device.processedReceived() ? ", update finished" : "");

    if (status == exitMatched && ! expected.empty())
    {
        const bool matches = device.flashEquals (expected.data(), expected.size());
        std::printf ("q5v-emulator: flash %s %s\n", matches ? "EQUALS" : "DIFFERS FROM", options.expectPath.c_str());
        status = matches ? exitMatched : exitMismatch;
    }

    return status;
}
}

int main (int argc, char* argv[])
{
    // Every error message and exit status of bad usage comes from ConsoleApplication::fail.
    return juce::ConsoleApplication::invokeCatchingFailures ([argc, argv]
    {
        const auto arguments = ArgumentsOf (argc, argv);

        if (AsksForHelp (arguments))
        {
            std::fputs (toolUsage, stdout);
            return static_cast<int> (exitMatched);
        }

        return runDevice (ParseToolOptions (arguments));
    });
}
