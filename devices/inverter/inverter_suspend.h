#pragma once

#include "link/device_model.h"

namespace veltrona {

// While the firmware update holds the inverter, none of its blocks is polled and it cannot
// take a command: other windows refuse theirs with "Устройство не доступно".
bool InverterPollingSuspended(const DeviceList& devices);

}  // namespace veltrona
