// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortChoice.h"

namespace
{
bool isNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

juce::Array<int> indicesWhere (const PortList& ports, const std::function<bool (int)>& matches)
{
    juce::Array<int> found;

    for (int i = 0; i < ports.size(); ++i)
        if (matches (i))
            found.add (i);

    return found;
}

juce::String thePorts (const PortList& ports, const juce::String& kind)
{
    return ports.isEmpty() ? "there are no " + kind + " ports"
                           : "the " + kind + " ports are: " + ports.describeAll();
}

// "128:0 and 129:0", "128:0, 129:0 and 130:0".
juce::String addressesOf (const PortList& ports, const juce::Array<int>& indices)
{
    juce::StringArray addresses;

    for (const auto index : indices)
        addresses.add (ports.address (index));

    const auto last = addresses[addresses.size() - 1];
    addresses.remove (addresses.size() - 1);
    return addresses.joinIntoString (", ") + " and " + last;
}

bool allNamed (const PortList& ports, const juce::Array<int>& indices, const juce::String& name)
{
    for (const auto index : indices)
        if (ports.name (index) != name || ports.address (index).isEmpty())
            return false;

    return true;
}

PortChoice chooseByAddress (const PortList& ports, const juce::String& wanted, const juce::String& kind)
{
    auto found = indicesWhere (ports, [&] (int i) { return ports.address (i) == wanted; });

    // A bare number is a client on the sequencer: its port, if it has one this way.
    if (found.isEmpty() && isNumber (wanted))
        found = indicesWhere (ports, [&] (int i) { return ports.address (i).startsWith (wanted + ":"); });

    if (found.size() == 1)
        return { found.getFirst(), {} };

    if (found.isEmpty())
        return { -1, "no " + kind + " port is at " + wanted + "; " + thePorts (ports, kind) };

    return { -1, "client " + wanted + " has " + juce::String (found.size()) + " " + kind + " ports ("
                     + ports.describe (found) + "); give the port too, as " + ports.address (found.getFirst()) };
}

PortChoice chooseByName (const PortList& ports, const juce::String& wanted, const juce::String& kind)
{
    auto found = indicesWhere (ports, [&] (int i) { return ports.name (i) == wanted; });

    if (found.isEmpty())
        found = indicesWhere (ports, [&] (int i) { return ports.name (i).containsIgnoreCase (wanted); });

    if (found.size() == 1)
        return { found.getFirst(), {} };

    if (found.isEmpty())
        return { -1, "no " + kind + " port matches " + wanted.quoted() + "; " + thePorts (ports, kind) };

    const auto count = wanted.quoted() + " matches " + juce::String (found.size()) + " " + kind + " ports";

    // Identical interfaces: there is no more of the name to give, only the address.
    const auto shared = ports.name (found.getFirst());

    if (allNamed (ports, found, shared))
        return { -1, count + " named " + shared.quoted() + ", at " + addressesOf (ports, found)
                         + "; give the address of the one you mean" };

    return { -1, count + " (" + ports.describe (found) + "); give more of the name, or the address" };
}
}

bool IsPortAddress (const juce::String& wanted)
{
    if (isNumber (wanted))
        return true;

    return isNumber (wanted.upToFirstOccurrenceOf (":", false, false))
        && isNumber (wanted.fromFirstOccurrenceOf (":", false, false));
}

PortChoice ChoosePort (const PortList& ports, const juce::String& wanted, const juce::String& kind)
{
    return IsPortAddress (wanted) ? chooseByAddress (ports, wanted, kind) : chooseByName (ports, wanted, kind);
}
