#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/bms/bms_flags.h"
#include "devices/register_units.h"
#include "link/bus_scan.h"
#include "link/catalogue.h"
#include "link/device_model.h"

namespace veltrona {

// Device-list indices, for code about one device's own blocks and views.
inline constexpr std::size_t kChargerIndex = 0;
inline constexpr std::size_t kInverterIndex = 1;
inline constexpr std::size_t kBmsIndex = 2;

// What the program knows of one device of the bus; the table holds them in device-list order.
struct DeviceDescription {
    // Names the device in the settings file, CSV rows, MQTT topics, options and scan finds.
    std::string_view key;
    // The name the user reads.
    std::string_view name;
    std::uint8_t default_address;
    const DeviceLayout* layout;
    // The block whose first register only this device answers normally: how a scan tells it.
    std::uint16_t probe_block;
    // Null past the map.
    const RegisterDescriptor* (*descriptor)(std::size_t block, std::size_t index);
    std::string (*register_name)(std::size_t block, std::size_t index);
    // None where the device's tables give none.
    RegisterUnit (*register_unit)(std::size_t block, std::size_t index);
    // The block of the values the device measures.
    std::uint16_t live_block;
    // Status words of the live block whose bits are flags, each flag with its kind.
    std::span<const BmsFlagWord> flag_words;
    // The alarm journal, published apart from the state.
    std::optional<std::uint16_t> journal_block;
    // The RS-485 settings block the program writes; none where the device only shows them.
    std::optional<std::uint16_t> link_block;
    // Only a device with a loader takes new firmware.
    bool has_loader;
    // The settings window and the toolbar offer it in extended mode only.
    bool extended_only;
    // Its settings file can be read from the device, never written to it.
    bool settings_read_only;
};

[[nodiscard]] std::span<const DeviceDescription, kDeviceKindCount> DeviceDescriptions();
// Null past the list.
[[nodiscard]] const DeviceDescription* FindDescription(std::size_t device);
[[nodiscard]] std::optional<std::size_t> DeviceOfKey(std::string_view key);
[[nodiscard]] std::size_t LoaderDevice();
[[nodiscard]] std::array<std::uint8_t, kDeviceKindCount> DefaultAddresses();
// How a scan tells each device: its key and the first register of its probe block.
[[nodiscard]] std::vector<ScanProbe> ScanProbes();

// Empty past the list.
[[nodiscard]] std::string_view DeviceKindKey(std::size_t device);
[[nodiscard]] std::string_view DeviceKindName(std::size_t device);

}  // namespace veltrona
