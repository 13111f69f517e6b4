#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Regenerates firmware-image/placeholder.bin, byte for byte the same every time.

The placeholder stands in for the device's real firmware, which the project does
not have. It is NOT firmware: flashing it to a device would leave it unusable.
Its content is chosen to exercise the packet encoder:
  * a readable marker at the start, so a dump shows what it is;
  * the 256 byte values in order, so every value appears and a byte with bit 7
    set sits at every position of a 7-byte packing group;
  * then a fixed xorshift32 stream up to 327680 bytes.
"""
import pathlib
import sys

IMAGE_SIZE = 0x50000
MARKER = b"Q5V PLACEHOLDER IMAGE - NOT DEVICE FIRMWARE - DO NOT FLASH\n"


def placeholder_bytes() -> bytes:
    out = bytearray(MARKER)
    out.extend(range(256))
    state = 0x2545F491
    while len(out) < IMAGE_SIZE:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(state & 0xFF)
    return bytes(out[:IMAGE_SIZE])


if __name__ == "__main__":
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).with_name("placeholder.bin")
    target.write_bytes(placeholder_bytes())
    print(f"wrote {target} ({IMAGE_SIZE} bytes)")
