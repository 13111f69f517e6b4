// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortChoice.h"

namespace
{
juce::Array<int> indicesWhere (const juce::StringArray& names, const std::function<bool (const juce::String&)>& matches)
{
    juce::Array<int> found;

    for (int i = 0; i < names.size(); ++i)
        if (matches (names[i]))
            found.add (i);

    return found;
}

juce::StringArray namesAt (const juce::StringArray& names, const juce::Array<int>& indices)
{
    juce::StringArray chosen;

    for (const auto index : indices)
        chosen.add (names[index]);

    return chosen;
}

juce::String thePorts (const juce::StringArray& names, const juce::String& kind)
{
    return names.isEmpty() ? "there are no " + kind + " ports"
                           : "the " + kind + " ports are: " + QuotedNames (names);
}
}

juce::String QuotedNames (const juce::StringArray& names)
{
    if (names.isEmpty())
        return "none";

    juce::StringArray quoted;

    for (const auto& name : names)
        quoted.add (name.quoted());

    return quoted.joinIntoString (", ");
}

PortChoice ChoosePort (const juce::StringArray& names, const juce::String& wanted, const juce::String& kind)
{
    auto found = indicesWhere (names, [&] (const juce::String& name) { return name == wanted; });

    if (found.isEmpty())
        found = indicesWhere (names, [&] (const juce::String& name) { return name.containsIgnoreCase (wanted); });

    if (found.size() == 1)
        return { found.getFirst(), {} };

    if (found.isEmpty())
        return { -1, "no " + kind + " port matches " + wanted.quoted() + "; " + thePorts (names, kind) };

    return { -1, wanted.quoted() + " matches " + juce::String (found.size()) + " " + kind + " ports ("
                     + QuotedNames (namesAt (names, found)) + "); give more of the name; " + thePorts (names, kind) };
}
