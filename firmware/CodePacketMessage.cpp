// SPDX-License-Identifier: GPL-3.0-or-later
// The packet builder lives with the message set; it is a panel member only because it
// writes into the panel's send buffer with the panel's identified model. It is built with
// the panel (q5v_updater), since firmware/ itself knows no GUI. The image offset counts
// from romAddress, the same base the procedure adds sentBytes to.
#include "../updater/MainComponent.h"

#include "UpdateMessages.h"

int MainComponent::createCodePacketMessage (unsigned int address, int size)
{
    return BuildCodePacketBody (sendBuffer.get(), DeviceFirmData::orbekap_bin,
                                static_cast<std::uint32_t> (romAddress),
                                address, size, deviceId.load());
}
