// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortList.h"

// Pairs one direction's port names with their addresses and formats them for messages. inputsOf()
// and outputsOf() take a snapshot from the MidiPortService, and the describe methods build on one
// another down to DescribePort(). A name and its address belong together by index alone, so
// neither array may be sorted or filtered by itself.
juce::String DescribePort (const juce::String& name, const juce::String& address)
{
    return address.isEmpty() ? name.quoted() : address + " " + name.quoted();
}

PortList::PortList (juce::StringArray namesToUse, juce::StringArray addressesToUse)
    : names (std::move (namesToUse)), addresses (std::move (addressesToUse))
{
}

// The names first: a service's addresses are those of the list it read last.
PortList PortList::inputsOf (MidiPortService& ports)
{
    auto listed = ports.readInputNames();
    return { std::move (listed), ports.inputAddresses() };
}

PortList PortList::outputsOf (MidiPortService& ports)
{
    auto listed = ports.readOutputNames();
    return { std::move (listed), ports.outputAddresses() };
}

juce::String PortList::describe (int index) const
{
    // StringArray gives an empty string for an index past its end, so a missing address leaves
    // just the quoted name.
    return DescribePort (name (index), address (index));
}

juce::String PortList::describe (const juce::Array<int>& indices) const
{
    if (indices.isEmpty())
        return "none";

    juce::StringArray described;

    for (const auto index : indices)
        described.add (describe (index));

    return described.joinIntoString (", ");
}

juce::String PortList::describeAll() const
{
    juce::Array<int> all;

    for (int i = 0; i < size(); ++i)
        all.add (i);

    return describe (all);
}
