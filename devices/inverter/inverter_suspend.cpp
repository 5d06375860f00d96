/*
 * Tells whether the inverter model exists with polling suspended; without a model it answers
 * false.
 */
#include "devices/inverter/inverter_suspend.h"

#include "devices/bus_devices.h"
#include "link/boot_sequence.h"

namespace veltrona {

bool InverterPollingSuspended(const DeviceList& devices) {
    const DeviceModel* model = devices.At(kInverterIndex);
    return model != nullptr && PollingSuspended(*model);
}

}  // namespace veltrona
