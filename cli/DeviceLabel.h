// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "IdentityFinder.h"

/** How --all names a device in its lines and events: its input's and its output's address,
    "128:0/128:1". The addresses, not the names, since two interfaces of one model give
    their ports the same names. */
inline juce::String DeviceLabel (const FoundDevice& device)
{
    return device.inputAddress + "/" + device.outputAddress;
}

/** The label and the ports' names, as a live line begins: 128:0/128:1 "Q5v Emulator". */
inline juce::String DeviceLabelAndName (const FoundDevice& device)
{
    const auto names = device.inputName == device.outputName ? device.inputName.quoted()
                                                             : device.inputName.quoted() + " / " + device.outputName.quoted();
    return DeviceLabel (device) + " " + names;
}
