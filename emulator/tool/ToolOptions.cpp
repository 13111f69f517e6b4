// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolOptions.h"

#include "FaultScriptParser.h"

#include <cstdlib>

const char* const toolUsage =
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
    "  --device-id HH         the MIDI device ID it answers as, two hex digits 00 to 7E\n"
    "                         (default 00): it answers identity requests to that ID or to\n"
    "                         all devices (7F), and names it in its identity reply\n"
    "  --silent               answer nothing\n"
    "  --fault STEP=ANSWERS   answer STEP otherwise: STEP is identify, versionup, packet,\n"
    "                         packet:N (0-79) or processed; ANSWERS is none, or result codes in\n"
    "                         hex (00, FF, 0B), or for identify MAKER/MODEL (52/4C), each with an\n"
    "                         optional @MS delay, *N (the answer N times, each @MS after the one\n"
    "                         before) and +notes:N (N note messages at full speed just before\n"
    "                         it), comma-separated. Examples: --fault versionup=0B,\n"
    "                         --fault 'identify=52/4C@0.2*100000'\n"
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

namespace
{
[[noreturn]] void failUsage (const juce::String& problem)
{
    FailWith (exitUsage, problem + " (see --help)");
}

bool isToolValueOption (const std::string& name)
{
    return name == "--expect" || name == "--name" || name == "--rawmidi" || name == "--timeout";
}

bool isToolFlag (const std::string& name)
{
    return name == "--keep-running" || name == "--full-speed";
}

double parseSeconds (const std::string& text)
{
    char* end = nullptr;
    const double seconds = std::strtod (text.c_str(), &end);

    if (*end != '\0' || ! (seconds >= 0.0))
        failUsage ("bad seconds: " + juce::String (text));

    return seconds;
}
}

void FailWith (ExitCode status, const juce::String& problem)
{
    juce::ConsoleApplication::fail ("q5v-emulator: " + problem, status);
    std::abort(); // not reached: fail() throws
}

juce::ArgumentList ArgumentsOf (int argc, char* argv[])
{
    juce::ArgumentList arguments (juce::String::fromUTF8 (argv[0]), juce::StringArray());

    for (int i = 1; i < argc; ++i)
        arguments.arguments.add ({ juce::String::fromUTF8 (argv[i]) });

    return arguments;
}

// Not containsOption ("--help|-h"): JUCE 7 turns the 'h' into the text "104" and then takes
// any short option holding a 1, such as the value of `--timeout -1`, for -h.
bool AsksForHelp (const juce::ArgumentList& arguments)
{
    for (const auto& argument : arguments.arguments)
        if (argument.text == "-h" || argument.isLongOption ("--help"))
            return true;

    return false;
}

// Options come as `--name VALUE` or `--name=VALUE`, in any order; a later one overrides an
// earlier one, and the fault options add up as FaultScriptParser says.
ToolOptions ParseToolOptions (const juce::ArgumentList& arguments)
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

        if (! hasValue && ! FaultScriptParser::knows (name) && ! isToolFlag (name))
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
