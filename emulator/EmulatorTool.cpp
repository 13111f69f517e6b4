// q5v-emulator: the emulated device on the system's MIDI service, for trying the
// updater on a computer without the device, and for testing it over real OS MIDI.
#include "DeviceEmulator.h"
#include "FaultScriptParser.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#if JUCE_LINUX
 #include <unistd.h>
#endif

namespace
{
constexpr const char* defaultPortName = "Q5v Emulator";

enum ExitCode { exitMatched = 0, exitMismatch = 1, exitBadPacket = 2, exitUsage = 3, exitNoMidi = 4, exitTimeOut = 5 };

const char* const usage =
    "Usage: q5v-emulator [options]\n"
    "Acts as a Q5v device on a MIDI input and output port pair named \"Q5v Emulator\".\n"
    "\n"
    "  --expect FILE          compare the flash with FILE after the update (exit 1 if it differs)\n"
    "  --name NAME            port name instead of \"Q5v Emulator\"\n"
    "  --timeout SECONDS      give up (exit 5) when no update has finished by then\n"
    "  --keep-running         do not exit when an update has finished\n"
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
    "Exit status: 0 flash equals the expected image (or nothing to compare), 1 it differs,\n"
    "2 a malformed or truncated packet arrived, 3 bad usage, 4 no MIDI service, 5 time-out.\n";

std::atomic<bool> stopRequested { false };

extern "C" void requestStop (int) { stopRequested = true; }

/** Sends the emulator's answers at their due times, in order, from a thread of its own. */
class AnswerSender final
{
public:
    explicit AnswerSender (juce::MidiOutput& outputToUse) : output (outputToUse), thread ([this] { loop(); }) {}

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
            output.sendMessageNow (juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size())));
            guard.lock();
        }
    }

    juce::MidiOutput& output;
    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::vector<std::uint8_t>> queue;
    std::uint64_t sequence = 0;
    bool quitting = false;
    std::thread thread;
};

/** The device: takes the updater's messages from the input, answers on the output. */
class EmulatedDevice final : private juce::MidiInputCallback
{
public:
    explicit EmulatedDevice (FaultScript script) : emulator (std::move (script)) {}

    bool open (const juce::String& name)
    {
        output = juce::MidiOutput::createNewDevice (name);
        input = juce::MidiInput::createNewDevice (name, this);

        if (output == nullptr || input == nullptr)
            return false;

        sender = std::make_unique<AnswerSender> (*output);
        input->start();
        return true;
    }

    void close()
    {
        if (input != nullptr)
            input->stop();

        sender.reset();
        input.reset();
        output.reset();
    }

    bool finished() const noexcept     { return processedAnswered.load(); }
    bool sawBadPacket() const noexcept { return badPacket.load(); }
    bool answersSent() const           { return sender == nullptr || sender->idle(); }
    const DeviceEmulator& device() const noexcept { return emulator; }

private:
    // Called on the MIDI service's input thread, once per complete message.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const auto received = std::chrono::steady_clock::now();
        const auto before = emulator.packets().size();
        const auto outputs = emulator.receive (message.getRawData(), static_cast<std::size_t> (message.getRawDataSize()));
        report (before);
        sender->send (outputs, received);

        if (emulator.processedReceived())
            processedAnswered = true;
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

    DeviceEmulator emulator;
    std::unique_ptr<juce::MidiOutput> output;
    std::unique_ptr<juce::MidiInput> input;
    std::unique_ptr<AnswerSender> sender;
    std::atomic<bool> processedAnswered { false }, badPacket { false };
};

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
}

int main (int argc, char* argv[])
{
    FaultScript script;
    std::string expectPath, portName = defaultPortName;
    double timeoutSeconds = 0.0;
    bool keepRunning = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = FaultScriptParser::takesValue (option) || option == "--expect" || option == "--name" || option == "--timeout";

        if (option == "--help" || option == "-h")
        {
            std::fputs (usage, stdout);
            return exitMatched;
        }

        if (hasValue && i + 1 >= argc)
        {
            std::fprintf (stderr, "q5v-emulator: %s needs a value (see --help)\n", option.c_str());
            return exitUsage;
        }

        const std::string value = hasValue ? argv[++i] : "";

        if (option == "--expect")            expectPath = value;
        else if (option == "--name")         portName = value;
        else if (option == "--timeout")      timeoutSeconds = std::atof (value.c_str());
        else if (option == "--keep-running") keepRunning = true;
        else if (FaultScriptParser::knows (option))
        {
            if (const auto problem = FaultScriptParser::apply (script, option, value); ! problem.empty())
            {
                std::fprintf (stderr, "q5v-emulator: %s (see --help)\n", problem.c_str());
                return exitUsage;
            }
        }
        else
        {
            std::fprintf (stderr, "q5v-emulator: unknown option %s (see --help)\n", option.c_str());
            return exitUsage;
        }
    }

    std::vector<std::uint8_t> expected;

    if (! expectPath.empty() && ! readImage (expectPath, expected))
    {
        std::fprintf (stderr, "q5v-emulator: cannot read the image %s\n", expectPath.c_str());
        return exitUsage;
    }

    if (! midiServiceAvailable())
    {
        std::fprintf (stderr, "q5v-emulator: this computer has no MIDI service (no ALSA sequencer at /dev/snd/seq).\n");
        return exitNoMidi;
    }

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    EmulatedDevice device (script);

    if (! device.open (portName))
    {
        std::fprintf (stderr, "q5v-emulator: could not create the MIDI ports \"%s\".\n", portName.c_str());
        return exitNoMidi;
    }

    std::printf ("q5v-emulator: ready as \"%s\"; choose it as input and output in the updater.\n", portName.c_str());
    std::fflush (stdout);

    const auto started = std::chrono::steady_clock::now();
    int status = exitMatched;

    while (! stopRequested)
    {
        if (device.sawBadPacket())
        {
            status = exitBadPacket;
            break;
        }

        if (device.finished() && ! keepRunning)
            break;

        if (timeoutSeconds > 0.0 && std::chrono::steady_clock::now() - started > std::chrono::duration<double> (timeoutSeconds))
        {
            std::printf ("q5v-emulator: no update finished within %g s\n", timeoutSeconds);
            status = exitTimeOut;
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // Let the last answers leave before the ports close.
    for (int i = 0; i < 200 && ! device.answersSent(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    device.close();

    std::printf ("q5v-emulator: %d of 80 packets accepted%s\n", device.device().packetsAccepted(),
                 device.device().processedReceived() ? ", update finished" : "");

    if (status == exitMatched && ! expected.empty())
    {
        const bool matches = device.device().flashEquals (expected.data(), expected.size());
        std::printf ("q5v-emulator: flash %s %s\n", matches ? "EQUALS" : "DIFFERS FROM", expectPath.c_str());
        status = matches ? exitMatched : exitMismatch;
    }

    return status;
}
