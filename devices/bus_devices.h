#pragma once

#include <array>
#include <cstdint>

#include "devices/device_descriptions.h"
#include "link/device_model.h"

namespace veltrona {

struct BusDeviceSettings {
    std::array<bool, kDeviceKindCount> enabled{true, true, true};
    std::array<std::uint8_t, kDeviceKindCount> address = DefaultAddresses();
};

// The device list of the bus: a model of every described device, built from its block table.
// A model that cannot be built stays null and the program works without it.
[[nodiscard]] DeviceList BuildBusDevices(const BusDeviceSettings& settings);

}  // namespace veltrona
