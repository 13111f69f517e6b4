// SPDX-License-Identifier: GPL-3.0-or-later
// The packet builder lives with the message set; it is a panel member only because it
// writes into the panel's send buffer with the panel's identified model.
#include "../updater/MainComponent.h"

#include "UpdateMessages.h"

int MainComponent::createCodePacketMessage (unsigned int address, int size)
{
    return BuildCodePacketBody (sendBuffer.get(), DeviceFirmData::orbekap_bin,
                                static_cast<std::uint32_t> (firmData->getRomDataAddress()),
                                address, size, deviceId.load());
}
