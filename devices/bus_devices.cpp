/*
 * Builds the bus device list with one model per device kind, from that kind's block layout and its
 * configured address and enabled flag.
 */
#include "devices/bus_devices.h"

namespace veltrona {

DeviceList BuildBusDevices(const BusDeviceSettings& settings) {
    DeviceList list = CreateDeviceList(kDeviceKindCount);
    for (std::size_t device = 0; device < kDeviceKindCount; ++device) {
        list.models[device] = BuildDeviceModel(*DeviceDescriptions()[device].layout,
                                               settings.address[device], settings.enabled[device]);
    }
    return list;
}

}  // namespace veltrona
