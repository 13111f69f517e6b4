// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Bodies of the requests the updater sends; the framing adds F0 before and F7 after.
// In the three manufacturer templates byte 2 is where the model identifier goes.

/** Universal identity request: non-real-time, device ID 0, General Information, Identity Request. */
extern const unsigned char exd_id[4];
extern const unsigned char exd_versionup[4];
extern const unsigned char exd_packet_header[4];
extern const unsigned char exd_processed[4];

constexpr int requestBodyLength = 4;
constexpr int modelIdentifierByte = 2;

/** Copies a manufacturer template to dst with the model identifier (low 8 bits of
    deviceId) in place; returns the body length. The template itself stays as it is. */
int BuildDeviceRequest (unsigned char* dst, const unsigned char* requestTemplate, int deviceId);

/** Builds a data packet body in dst: header, address (5 groups), size (2 groups), the
    size image bytes at address - romAddress packed 8-to-7, then their CRC (5 groups).
    Returns the body length, PackedLength (size) + 16. The caller keeps the range inside
    the image, size within 0..16383 and dst large enough. */
int BuildCodePacketBody (unsigned char* dst, const unsigned char* image, std::uint32_t romAddress,
                         std::uint32_t address, int size, int deviceId);

/** Body length of a data packet carrying size image bytes. */
int CodePacketBodyLength (int size);
