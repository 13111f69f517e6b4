// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../midi/MidiPortService.h"

/** One direction's ports as the service listed them last, each with its name and its
    address, in the order they are opened by. Two interfaces of one model have ports of
    one name: only the address tells them apart, so every line that names a port for the
    user to act on gives both. */
class PortList final
{
public:
    PortList() = default;
    PortList (juce::StringArray names, juce::StringArray addresses);

    static PortList inputsOf (MidiPortService& ports);
    static PortList outputsOf (MidiPortService& ports);

    int size() const noexcept       { return names.size(); }
    bool isEmpty() const noexcept   { return names.isEmpty(); }
    juce::String name (int index) const    { return names[index]; }
    juce::String address (int index) const { return addresses[index]; }

    /** The port as lines show it: 128:0 "Q5v Emulator", or only the quoted name where the
        service gives no address. */
    juce::String describe (int index) const;

    /** Each of indices described, joined with ", "; "none" for none. */
    juce::String describe (const juce::Array<int>& indices) const;

    /** Every port described; "none" for an empty list. */
    juce::String describeAll() const;

private:
    juce::StringArray names, addresses;   // addresses may be shorter: the service gave none
};

/** name at address as lines show it (see PortList::describe). */
juce::String DescribePort (const juce::String& name, const juce::String& address);
