// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliOptions.h"

namespace
{
/** Collects the options in the order given, and the first problem met. */
class OptionReader final
{
public:
    explicit OptionReader (const juce::ArgumentList& argumentsToRead) : arguments (argumentsToRead) {}

    ParsedCommandLine read()
    {
        for (int i = 0; i < arguments.size() && result.problem.isEmpty(); ++i)
            i = readOne (i);

        if (result.problem.isEmpty())
            chooseAction();

        result.ok = result.problem.isEmpty();
        return result;
    }

private:
    int readOne (int index)
    {
        const auto& argument = arguments[index];
        const auto name = LongOptionFor (argument.text.upToFirstOccurrenceOf ("=", false, false));

        if (name == "--in" || name == "--out" || name == "--port")
            return readValue (index, name);

        auto& options = result.options;
        auto* flag = name == "--list" ? &list : name == "--find" ? &find : name == "--auto" ? &autoChoose
                   : name == "--all" ? &allDevices
                   : name == "--verbose" ? &options.verbose : name == "--quiet" ? &options.quiet
                   : name == "--json" ? &options.json : nullptr;
        const bool repeatable = flag == &options.verbose || flag == &options.quiet || flag == &options.json;

        if (flag != nullptr && argument.text.containsChar ('='))
            fail (name + " takes no value");
        else if (repeatable)
            *flag = true;
        else if (flag != nullptr)
            setFlag (*flag, name);
        else if (argument.isOption())
            fail ("unknown option " + argument.text);
        else
            fail ("unexpected argument " + argument.text.quoted() + "; port names follow --in, --out or --port");

        return index;
    }

    // `--in NAME` or `--in=NAME`. A following option is not taken for a name: `--in --out X`
    // lacks the input's name rather than naming an input "--out".
    int readValue (int index, const juce::String& name)
    {
        const auto& argument = arguments[index];
        juce::String value;

        if (argument.text.containsChar ('='))
        {
            value = argument.text.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (index + 1 < arguments.size() && ! arguments[index + 1].text.startsWith ("-"))
        {
            value = arguments[index + 1].text;
            ++index;
        }

        if (value.isEmpty())
            return fail (name + " needs a port name");

        auto& slot = name == "--in" ? inName : name == "--out" ? outName : portName;

        if (slot.isNotEmpty())
            return fail (name + " is given twice");

        slot = value;
        return index;
    }

    void setFlag (bool& flag, const juce::String& name)
    {
        if (flag)
            fail (name + " is given twice");

        flag = true;
    }

    void chooseAction()
    {
        const bool named = inName.isNotEmpty() || outName.isNotEmpty() || portName.isNotEmpty();
        const int actions = (list ? 1 : 0) + (find ? 1 : 0) + (autoChoose ? 1 : 0) + (allDevices ? 1 : 0) + (named ? 1 : 0);

        if (actions == 0)
        {
            fail ("nothing to do: give --port NAME, --in NAME --out NAME, --auto, --all, --find or --list");
            return;
        }

        if (actions > 1)
        {
            fail ("give only one of --list, --find, --auto, --all and the port names");
            return;
        }

        auto& options = result.options;

        if (options.verbose && options.quiet)
        {
            fail ("give only one of --verbose and --quiet");
            return;
        }

        if (list)
        {
            options.action = CliOptions::Action::List;
        }
        else if (find)
        {
            options.action = CliOptions::Action::Find;
        }
        else if (autoChoose)
        {
            options.action = CliOptions::Action::Update;
            options.autoChoose = true;
        }
        else if (allDevices)
        {
            options.action = CliOptions::Action::Update;
            options.allDevices = true;
        }
        else if (portName.isNotEmpty() && (inName.isNotEmpty() || outName.isNotEmpty()))
        {
            fail ("--port names both ports: give either --port or --in and --out");
        }
        else if (portName.isEmpty() && (inName.isEmpty() || outName.isEmpty()))
        {
            fail (inName.isEmpty() ? "--out needs --in too (or --port NAME for both)"
                                   : "--in needs --out too (or --port NAME for both)");
        }
        else
        {
            options.action = CliOptions::Action::Update;
            options.inputName = portName.isNotEmpty() ? portName : inName;
            options.outputName = portName.isNotEmpty() ? portName : outName;
        }
    }

    int fail (const juce::String& problem)
    {
        if (result.problem.isEmpty())
            result.problem = problem;

        return arguments.size();
    }

    const juce::ArgumentList& arguments;
    ParsedCommandLine result;
    juce::String inName, outName, portName;
    bool list = false, find = false, autoChoose = false, allDevices = false;
};

bool anyArgumentIs (const juce::ArgumentList& arguments, const char* text)
{
    for (const auto& argument : arguments.arguments)
        if (argument.text == text)
            return true;

    return false;
}
}

juce::ArgumentList ArgumentsOf (int argc, const char* const* argv)
{
    juce::ArgumentList arguments (juce::String::fromUTF8 (argc > 0 ? argv[0] : "q5v-update"), juce::StringArray());

    for (int i = 1; i < argc; ++i)
        arguments.arguments.add ({ juce::String::fromUTF8 (argv[i]) });

    return arguments;
}

juce::String LongOptionFor (const juce::String& option)
{
    static const std::pair<const char*, const char*> shortOptions[] = {
        { "-l", "--list" }, { "-f", "--find" }, { "-a", "--auto" }, { "-p", "--port" }, { "-i", "--in" },
        { "-o", "--out" }, { "-v", "--verbose" }, { "-q", "--quiet" }, { "-V", "--version" }, { "-h", "--help" },
    };

    for (const auto& [shortName, longName] : shortOptions)
        if (option == shortName)
            return longName;

    return option;
}

bool AsksForJson (const juce::ArgumentList& arguments)
{
    return anyArgumentIs (arguments, "--json");
}

ParsedCommandLine ParseCommandLine (const juce::ArgumentList& arguments)
{
    // Asked what the program is, it answers that whatever else the line holds.
    const bool help = anyArgumentIs (arguments, "--help") || anyArgumentIs (arguments, "-h");

    if (help || anyArgumentIs (arguments, "--version") || anyArgumentIs (arguments, "-V"))
    {
        ParsedCommandLine about;
        about.ok = true;
        about.options.action = help ? CliOptions::Action::Help : CliOptions::Action::Version;
        about.options.json = AsksForJson (arguments);
        return about;
    }

    return OptionReader (arguments).read();
}
