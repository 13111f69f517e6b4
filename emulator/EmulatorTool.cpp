// SPDX-License-Identifier: GPL-3.0-or-later
// q5v-emulator: the emulated device on the system's MIDI service, for trying the
// updater on a computer without the device, and for testing it over real OS MIDI.
#include "DeviceEmulator.h"
#include "FaultScriptParser.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#if JUCE_LINUX
 #include "../midi/TransmitPacer.h"
 #include <fcntl.h>
 #include <unistd.h>
#endif

#include <functional>

namespace
{
constexpr const char* defaultPortName = "Q5v Emulator";

enum ExitCode { exitMatched = 0, exitMismatch = 1, exitBadPacket = 2, exitUsage = 3, exitNoMidi = 4, exitTimeOut = 5 };

const char* const usage =
    "Usage: q5v-emulator [options]\n"
    "Acts as a Q5v device on a MIDI input and output port pair named \"Q5v Emulator\".\n"
    "Prints each request it recognises (identity, version-up, processed) and each packet.\n"
    "\n"
    "  --expect FILE          compare the flash with FILE after the update (exit 1 if it differs)\n"
    "  --name NAME            port name instead of \"Q5v Emulator\"\n"
    "  --rawmidi DEVICE       be the device at the far end of a raw MIDI device file instead\n"
    "                         (Linux, e.g. /dev/snd/midiC0D0 of a virtual raw MIDI port),\n"
    "                         reading at the 5-pin DIN rate of 3125 bytes per second\n"
    "  --full-speed           with --rawmidi: read bytes as fast as they come, as a device\n"
    "                         on a USB cable does\n"
    "  --timeout SECONDS      give up (exit 5) when no update has finished by then\n"
    "  --keep-running         do not exit when an update has finished\n"
    "  --revision XXXX        software revision in the identity reply: exactly 4 printable\n"
    "                         ASCII characters (default EMU0, which an updater built with the\n"
    "                         placeholder image requires)\n"
    "  --silent               answer nothing\n"
    "  --fault STEP=ANSWERS   answer STEP otherwise: STEP is identify, versionup, packet,\n"
    "                         packet:N (0-79) or processed; ANSWERS is none, or result codes in\n"
    "                         hex (00, FF, 0B), or for identify MAKER/MODEL (52/4C), each with an\n"
    "                         optional @MS delay, comma-separated. Example: --fault versionup=0B\n"
    "  --noise KINDS          send notes,clock,sensing,foreign,short,echo,other[,burst=N]\n"
    "                         before every answer\n"
    "  --din                  pace answers as a 5-pin DIN wire would (320 us per byte)\n"
    "  --flash-write-ms MS    time the device takes to write each packet\n"
    "  --reply-delay-ms MS    delay before every answer\n"
    "  --help                 this text\n"
    "\n"
    "An option's value may also follow an equals sign: --timeout=60.\n"
    "\n"
    "Exit status: 0 flash equals the expected image (or nothing to compare), 1 it differs,\n"
    "2 a malformed or truncated packet arrived, 3 bad usage, 4 no MIDI service, 5 time-out.\n";

std::atomic<bool> stopRequested { false };

extern "C" void requestStop (int) { stopRequested = true; }

using ByteSink = std::function<void (const std::vector<std::uint8_t>&)>;

/** Sends the emulator's answers at their due times, in order, from a thread of its own. */
class AnswerSender final
{
public:
    explicit AnswerSender (ByteSink sinkToUse) : sink (std::move (sinkToUse)), thread ([this] { loop(); }) {}

    ~AnswerSender()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            quitting = true;
        }
        changed.notify_all();
        thread.join();
    }

    void send (const std::vector<DeviceOutput>& outputs, std::chrono::steady_clock::time_point received)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);

            for (const auto& out : outputs)
            {
                const auto due = received + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                std::chrono::duration<double, std::milli> (out.delayMs));
                queue.emplace (std::make_pair (due, sequence++), out.bytes);
            }
        }
        changed.notify_all();
    }

    bool idle()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return queue.empty();
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> guard (mutex);

        while (! quitting)
        {
            if (queue.empty())
            {
                changed.wait (guard);
                continue;
            }

            const auto first = queue.begin();

            if (first->first.first > std::chrono::steady_clock::now())
            {
                changed.wait_until (guard, first->first.first);
                continue;
            }

            const auto bytes = first->second;
            queue.erase (first);
            guard.unlock();
            sink (bytes);
            guard.lock();
        }
    }

    ByteSink sink;
    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::vector<std::uint8_t>> queue;
    std::uint64_t sequence = 0;
    bool quitting = false;
    std::thread thread;
};

/** The device's side, whatever carries its bytes: hands each whole message to the
    emulator, reports packets as they arrive and sends the answers at their times. */
class EmulatedDevice
{
public:
    explicit EmulatedDevice (FaultScript script)
        : revision (script.softwareRevision.begin(), script.softwareRevision.end()),
          emulator (std::move (script)) {}
    virtual ~EmulatedDevice() = default;

    virtual bool open (const std::string& where) = 0;
    virtual void close() = 0;

    bool finished() const noexcept     { return processedAnswered.load(); }
    bool sawBadPacket() const noexcept { return badPacket.load(); }
    bool answersSent() const           { return sender == nullptr || sender->idle(); }
    const DeviceEmulator& device() const noexcept { return emulator; }

protected:
    void startSending (ByteSink sink) { sender = std::make_unique<AnswerSender> (std::move (sink)); }
    void stopSending()                { sender.reset(); }

    // Called on the transport's receiving thread, once per complete message.
    void receive (const std::uint8_t* data, std::size_t size)
    {
        const auto received = std::chrono::steady_clock::now();
        const auto before = emulator.packets().size();
        const auto requestsBefore = requestCounts();
        const auto outputs = emulator.receive (data, size);
        reportRequests (requestsBefore);
        report (before);
        sender->send (outputs, received);

        if (emulator.processedReceived())
            processedAnswered = true;
    }

private:
    struct RequestCounts { int identify, versionUp, processed; };

    RequestCounts requestCounts() const
    {
        return { emulator.requestsReceived (DeviceStep::Identify), emulator.requestsReceived (DeviceStep::VersionUp),
                 emulator.requestsReceived (DeviceStep::Processed) };
    }

    // One line per request, so that a test reading this output can tell how far an
    // updater went, and above all whether a version-up request ever reached the device.
    void reportRequests (const RequestCounts& before)
    {
        const auto now = requestCounts();

        if (now.identify > before.identify)
            std::printf ("identity request received (software revision %s)\n", revision.c_str());

        if (now.versionUp > before.versionUp)
            std::printf ("version-up request received; flash erased\n");

        if (now.processed > before.processed)
            std::printf ("processed request received\n");
    }

    void report (std::size_t packetsBefore)
    {
        const auto packets = emulator.packets();

        for (auto i = packetsBefore; i < packets.size(); ++i)
        {
            const auto& packet = packets[i];

            if (packet.verdict == PacketVerdict::Accepted)
            {
                std::printf ("packet %d/80 at 0x%05X accepted\n", emulator.packetsAccepted(), (unsigned) packet.address);
            }
            else
            {
                std::printf ("packet at 0x%05X REJECTED: %s\n", (unsigned) packet.address, emulator.lastProblem().c_str());
                badPacket = true;
            }
        }

        std::fflush (stdout);
    }

    const std::string revision;
    DeviceEmulator emulator;
    std::unique_ptr<AnswerSender> sender;
    std::atomic<bool> processedAnswered { false }, badPacket { false };
};

/** The device as a port pair on the system's MIDI service. */
class SequencerDevice final : public EmulatedDevice,
                              private juce::MidiInputCallback
{
public:
    using EmulatedDevice::EmulatedDevice;

    bool open (const std::string& name) override
    {
        output = juce::MidiOutput::createNewDevice (name);
        input = juce::MidiInput::createNewDevice (name, this);

        if (output == nullptr || input == nullptr)
            return false;

        startSending ([this] (const std::vector<std::uint8_t>& bytes)
                      { output->sendMessageNow (juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()))); });
        input->start();
        return true;
    }

    void close() override
    {
        if (input != nullptr)
            input->stop();

        stopSending();
        input.reset();
        output.reset();
    }

private:
    // Called on the MIDI service's input thread.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        receive (message.getRawData(), static_cast<std::size_t> (message.getRawDataSize()));
    }

    std::unique_ptr<juce::MidiOutput> output;
    std::unique_ptr<juce::MidiInput> input;
};

#if JUCE_LINUX
/** The device at the far end of a raw MIDI device file (a kernel virtual raw MIDI port,
    or a USB gadget's MIDI function). By default it reads as slowly as a 5-pin DIN wire
    delivers, so that whatever the computer sends faster than that piles up in the
    kernel's buffer in front of it, as in front of a real device on a DIN cable. */
class RawMidiDevice final : public EmulatedDevice
{
public:
    RawMidiDevice (FaultScript script, bool readAtFullSpeed)
        : EmulatedDevice (std::move (script)), fullSpeed (readAtFullSpeed) {}

    bool open (const std::string& path) override
    {
        fd = ::open (path.c_str(), O_RDWR | O_NONBLOCK);

        if (fd < 0)
            return false;

        startSending ([this] (const std::vector<std::uint8_t>& bytes) { writeAll (bytes); });
        reader = std::thread ([this] { readLoop(); });
        return true;
    }

    void close() override
    {
        quitting = true;

        if (reader.joinable())
            reader.join();

        stopSending();

        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }

private:
    static constexpr double dinBytesPerSecond = 3125.0;
    static constexpr int readBytes = 16;
    // Credit the reader may save up: a wire drains without pause, but the reader sleeps
    // between reads and wakes late, by a millisecond or more in a VM. With no more credit
    // than one read, each late wake-up would lose time for good and drain slower than the
    // wire; 64 bytes (20 ms) absorbs them and is still nothing against the 4096-byte buffer.
    static constexpr int lateWakeUpBytes = 64;
    const bool fullSpeed;

    void readLoop()
    {
        TransmitPacer pace (dinBytesPerSecond, lateWakeUpBytes);
        std::uint8_t chunk[readBytes];

        while (! quitting)
        {
            const auto got = ::read (fd, chunk, sizeof (chunk));

            if (got <= 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }

            for (ssize_t i = 0; i < got; ++i)
                take (chunk[i]);

            if (! fullSpeed)
                pace.waitToSend (static_cast<int> (got));
        }
    }

    // A byte-stream MIDI parser: real-time bytes stand alone, even inside a SysEx; any other
    // status byte ends an unfinished SysEx, which is handed over cut short, as it came.
    void take (std::uint8_t byte)
    {
        if (byte >= 0xF8)
        {
            receive (&byte, 1);
            return;
        }

        if (! message.empty() && message.front() == 0xF0)
        {
            if (byte == 0xF7 || (byte & 0x80) == 0)
            {
                message.push_back (byte);

                if (byte == 0xF7)
                    deliver();

                return;
            }

            deliver();
        }

        if ((byte & 0x80) != 0)
        {
            message.assign (1, byte);
            expected = byte == 0xF0 ? 0 : dataBytesAfter (byte) + 1;
        }
        else if (! message.empty())
        {
            message.push_back (byte);
        }

        if (expected > 0 && message.size() == expected)
            deliver();
    }

    static std::size_t dataBytesAfter (std::uint8_t status)
    {
        const auto kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 1 : (status >= 0xF0 ? 0 : 2);
    }

    void deliver()
    {
        receive (message.data(), message.size());
        message.clear();
        expected = 0;
    }

    void writeAll (const std::vector<std::uint8_t>& bytes)
    {
        std::size_t done = 0;

        while (done < bytes.size() && fd >= 0)
        {
            const auto wrote = ::write (fd, bytes.data() + done, bytes.size() - done);

            if (wrote > 0)
                done += static_cast<std::size_t> (wrote);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    int fd = -1;
    std::atomic<bool> quitting { false };
    std::thread reader;
    std::vector<std::uint8_t> message;
    std::size_t expected = 0;
};
#endif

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

/** What the command line asks for. */
struct ToolOptions
{
    FaultScript script;
    std::string expectPath, portName = defaultPortName, rawMidiPath;
    double timeoutSeconds = 0.0;
    bool keepRunning = false;
    bool fullSpeedReader = false;
};

// Ends the program with a usage error, through ConsoleApplication::invokeCatchingFailures.
[[noreturn]] void failUsage (const juce::String& problem)
{
    juce::ConsoleApplication::fail ("q5v-emulator: " + problem + " (see --help)", exitUsage);
    std::abort(); // not reached: fail() throws
}

// argv as the shell split it. ArgumentList's own constructor would trim and unquote every
// argument and drop empty ones, undoing what the user quoted: a port name stays as typed.
juce::ArgumentList argumentsOf (int argc, char* argv[])
{
    juce::ArgumentList arguments (juce::String::fromUTF8 (argv[0]), juce::StringArray());

    for (int i = 1; i < argc; ++i)
        arguments.arguments.add ({ juce::String::fromUTF8 (argv[i]) });

    return arguments;
}

// Not containsOption ("--help|-h"): JUCE 7 turns the 'h' into the text "104" and then takes
// any short option holding a 1, such as the value of `--timeout -1`, for -h.
bool asksForHelp (const juce::ArgumentList& arguments)
{
    for (const auto& argument : arguments.arguments)
        if (argument.text == "-h" || argument.isLongOption ("--help"))
            return true;

    return false;
}

bool isToolValueOption (const std::string& name)
{
    return name == "--expect" || name == "--name" || name == "--rawmidi" || name == "--timeout";
}

double parseSeconds (const std::string& text)
{
    char* end = nullptr;
    const double seconds = std::strtod (text.c_str(), &end);

    if (*end != '\0' || ! (seconds >= 0.0))
        failUsage ("bad seconds: " + juce::String (text));

    return seconds;
}

// Options come as `--name VALUE` or `--name=VALUE`, in any order; a later one overrides an
// earlier one, and the fault options add up as FaultScriptParser says.
ToolOptions parseOptions (const juce::ArgumentList& arguments)
{
    ToolOptions options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];

        if (! argument.isLongOption())
            failUsage ("unknown option " + argument.text);

        const auto name = argument.text.upToFirstOccurrenceOf ("=", false, false).toStdString();
        const bool hasValue = FaultScriptParser::takesValue (name) || isToolValueOption (name);
        const bool valueAttached = argument.text.containsChar ('=');

        if (! hasValue && ! FaultScriptParser::knows (name) && name != "--keep-running" && name != "--full-speed")
            failUsage ("unknown option " + juce::String (name));

        if (! hasValue && valueAttached)
            failUsage (juce::String (name) + " takes no value");

        std::string value;

        if (valueAttached)
            value = argument.getLongOptionValue().toStdString();
        else if (hasValue && i + 1 < arguments.size() && ! arguments[i + 1].isLongOption())
            value = arguments[++i].text.toStdString();

        if (hasValue && value.empty())
            failUsage (juce::String (name) + " needs a value");

        if (name == "--expect")            options.expectPath = value;
        else if (name == "--name")         options.portName = value;
        else if (name == "--rawmidi")      options.rawMidiPath = value;
        else if (name == "--timeout")      options.timeoutSeconds = parseSeconds (value);
        else if (name == "--keep-running") options.keepRunning = true;
        else if (name == "--full-speed")   options.fullSpeedReader = true;
        else if (const auto problem = FaultScriptParser::apply (options.script, name, value); ! problem.empty())
            failUsage (problem);
    }

    return options;
}

[[noreturn]] void failNoMidi (const juce::String& problem)
{
    juce::ConsoleApplication::fail ("q5v-emulator: " + problem, exitNoMidi);
    std::abort(); // not reached: fail() throws
}

int runDevice (ToolOptions options)
{
    std::vector<std::uint8_t> expected;

    if (! options.expectPath.empty() && ! readImage (options.expectPath, expected))
        juce::ConsoleApplication::fail ("q5v-emulator: cannot read the image " + juce::String (options.expectPath), exitUsage);

    std::unique_ptr<EmulatedDevice> device;
    auto portName = options.portName;

    if (! options.rawMidiPath.empty())
    {
       #if JUCE_LINUX
        device = std::make_unique<RawMidiDevice> (options.script, options.fullSpeedReader);

        if (! device->open (options.rawMidiPath))
            failNoMidi ("cannot open the raw MIDI device " + juce::String (options.rawMidiPath) + ".");

        portName = options.rawMidiPath;
       #else
        juce::ConsoleApplication::fail ("q5v-emulator: --rawmidi works on Linux only.", exitUsage);
       #endif
    }
    else
    {
        if (! midiServiceAvailable())
            failNoMidi ("this computer has no MIDI service (no ALSA sequencer at /dev/snd/seq).");

        device = std::make_unique<SequencerDevice> (options.script);

        if (! device->open (portName))
            failNoMidi ("could not create the MIDI ports \"" + juce::String (portName) + "\".");
    }

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    std::printf ("q5v-emulator: ready as \"%s\"; choose it as input and output in the updater.\n", portName.c_str());
    std::fflush (stdout);

    const auto started = std::chrono::steady_clock::now();
    int status = exitMatched;
    bool reported = false;

    while (! stopRequested)
    {
        if (device->sawBadPacket())
        {
            status = exitBadPacket;
            break;
        }

        if (device->finished() && ! options.keepRunning)
            break;

        if (device->finished() && options.keepRunning && ! reported && ! expected.empty())
        {
            // Kept running for the user: say at once how the update ended.
            std::printf ("q5v-emulator: update finished; flash %s %s\n",
                         device->device().flashEquals (expected.data(), expected.size()) ? "EQUALS" : "DIFFERS FROM",
                         options.expectPath.c_str());
            std::fflush (stdout);
            reported = true;
        }

        if (options.timeoutSeconds > 0.0
            && std::chrono::steady_clock::now() - started > std::chrono::duration<double> (options.timeoutSeconds))
        {
            std::printf ("q5v-emulator: no update finished within %g s\n", options.timeoutSeconds);
            status = exitTimeOut;
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // Let the last answers leave before the ports close.
    for (int i = 0; i < 200 && ! device->answersSent(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    device->close();

    std::printf ("q5v-emulator: %d of 80 packets accepted%s\n", device->device().packetsAccepted(),
                 device->device().processedReceived() ? ", update finished" : "");

    if (status == exitMatched && ! expected.empty())
    {
        const bool matches = device->device().flashEquals (expected.data(), expected.size());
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
        const auto arguments = argumentsOf (argc, argv);

        if (asksForHelp (arguments))
        {
            std::fputs (usage, stdout);
            return static_cast<int> (exitMatched);
        }

        return runDevice (parseOptions (arguments));
    });
}
