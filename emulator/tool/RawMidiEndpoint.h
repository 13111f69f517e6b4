// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceEndpoint.h"
#include "../../midi/MidiByteParser.h"

#include <thread>

/** The device at the far end of a raw MIDI device file (a kernel virtual raw MIDI port, or
    a USB gadget's MIDI function); Linux only. By default it reads as slowly as a 5-pin DIN
    wire delivers, so that whatever the computer sends faster than that piles up in the
    kernel's buffer in front of it, as in front of a real device on a DIN cable. */
class RawMidiEndpoint final : public DeviceEndpoint
{
public:
    RawMidiEndpoint (FaultScript script, bool readAtFullSpeed);

    /** Opens the device file at path. */
    bool open (const std::string& path) override;
    void close() override;

private:
    void readLoop();
    void writeAll (const Bytes& bytes);

    const bool fullSpeed;
    int fd = -1;
    std::atomic<bool> quitting { false };
    MidiByteParser parser;   // reader thread only
    std::thread reader;
};
