// SPDX-License-Identifier: GPL-3.0-or-later
// The packet builder lives with the message set; it is an engine member only because it
// writes into the engine's send buffer with the identified model. It is built with the
// engine, since firmware/ itself knows no ports. The image offset counts from the image's
// first address on the device, the same base the update adds the byte count to.
#include "../updater/UpdateEngine.h"

#include "UpdateMessages.h"

int UpdateEngine::createCodePacketMessage (unsigned int address, int size)
{
    return BuildCodePacketBody (sendBuffer.get(), DeviceFirmData::orbekap_bin,
                                static_cast<std::uint32_t> (firmData.getRomDataAddress()),
                                address, size, shared.deviceId());
}
