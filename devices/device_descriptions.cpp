/*
 * Holds the constant table of the three bus devices and answers lookups over it: by index, by key,
 * the one device with a loader, the default addresses and the scan probes. The two templates adapt
 * maps whose name or unit functions return a plain string_view, so they fit the table's
 * function-pointer fields. Lookups by index return null or an empty view past the list instead of
 * failing. The order of the table is the device-list order, so it must agree with kChargerIndex,
 * kInverterIndex and kBmsIndex.
 */
#include "devices/device_descriptions.h"

#include <algorithm>

#include "devices/bms/bms_map.h"
#include "devices/bms/bms_units.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_units.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_texts.h"

namespace veltrona {
namespace {

// A map that keeps its names as constant texts.
template <std::string_view (*Name)(std::size_t, std::size_t)>
std::string NameText(std::size_t block, std::size_t index) {
    // Copies the view into an owned string, since the register_name field returns std::string.
    return std::string(Name(block, index));
}

// A map whose units are plain texts, none of them a state of charge.
template <std::string_view (*Unit)(std::size_t, std::size_t)>
RegisterUnit UnitText(std::size_t block, std::size_t index) {
    // Builds the unit from its text alone; any other member of RegisterUnit is value-initialized.
    return {Unit(block, index)};
}

// Entry i must be the device of index i: charger 0, inverter 1, BMS 2. The inverter and the BMS
// both default to address 3.
constexpr std::array<DeviceDescription, kDeviceKindCount> kDescriptions{{
    {
        .key = "TARVOLEN",
        .name = "Тарволен",
        .default_address = 1,
        .layout = &kChargerLayout,
        .probe_block = kChargerBlockLive,
        .descriptor = ChargerDescriptor,
        .register_name = NameText<ChargerRegisterName>,
        .register_unit = ChargerRegisterUnit,
        .live_block = kChargerBlockLive,
        .flag_words = {},
        .journal_block = std::nullopt,
        .link_block = kChargerBlockLink,
        .has_loader = false,
        .extended_only = false,
        .settings_read_only = false,
    },
    {
        .key = "TL_7150",
        .name = "ТЛ-7150",
        .default_address = 3,
        .layout = &kInverterLayout,
        .probe_block = kInverterBlockSettings,
        .descriptor = InverterDescriptor,
        .register_name = NameText<InverterRegisterName>,
        .register_unit = UnitText<InverterRegisterUnit>,
        .live_block = kInverterBlockLive,
        .flag_words = {},
        .journal_block = std::nullopt,
        .link_block = kInverterBlockLink,
        .has_loader = true,
        .extended_only = false,
        .settings_read_only = false,
    },
    {
        .key = "BMS",
        .name = "СКУ",
        .default_address = 3,
        .layout = &kBmsLayout,
        .probe_block = kBmsBlockLink,
        .descriptor = BmsDescriptor,
        .register_name = BmsRegisterName,
        .register_unit = BmsRegisterUnit,
        .live_block = kBmsBlockStatus,
        .flag_words = kBmsStatusFlagWords,
        .journal_block = kBmsBlockJournal,
        .link_block = std::nullopt,
        .has_loader = false,
        .extended_only = true,
        .settings_read_only = true,
    },
}};

// LoaderDevice turns the first has_loader entry into an index. This check makes sure exactly one
// exists, so the index it returns is never past the end.
static_assert(std::ranges::count_if(kDescriptions, &DeviceDescription::has_loader) == 1);

}  // namespace

std::span<const DeviceDescription, kDeviceKindCount> DeviceDescriptions() {
    return kDescriptions;
}

const DeviceDescription* FindDescription(std::size_t device) {
    return device < kDescriptions.size() ? &kDescriptions[device] : nullptr;
}

std::optional<std::size_t> DeviceOfKey(std::string_view key) {
    for (std::size_t device = 0; device < kDescriptions.size(); ++device) {
        // The comparison is exact and case-sensitive, and the first match wins. An unknown key
        // gives nullopt.
        if (kDescriptions[device].key == key) return device;
    }
    return std::nullopt;
}

std::size_t LoaderDevice() {
    return static_cast<std::size_t>(
        std::ranges::find_if(kDescriptions, &DeviceDescription::has_loader) -
        kDescriptions.begin());
}

std::array<std::uint8_t, kDeviceKindCount> DefaultAddresses() {
    std::array<std::uint8_t, kDeviceKindCount> addresses{};
    // Each entry's default_address is projected in table order, so addresses[i] belongs to device
    // i: {1, 3, 3} for this table.
    std::ranges::transform(kDescriptions, addresses.begin(), &DeviceDescription::default_address);
    return addresses;
}

std::string_view DeviceKindKey(std::size_t device) {
    const DeviceDescription* description = FindDescription(device);
    return description != nullptr ? description->key : std::string_view{};
}

std::string_view DeviceKindName(std::size_t device) {
    const DeviceDescription* description = FindDescription(device);
    return description != nullptr ? description->name : std::string_view{};
}

std::vector<ScanProbe> ScanProbes() {
    std::vector<ScanProbe> probes;
    for (const DeviceDescription& d : DeviceDescriptions()) {
        // The probe register is the base of the device's probe block in its own layout. For the
        // inverter that is block kInverterBlockSettings, whose base is 0x3600.
        probes.push_back({std::string(d.key), d.layout->blocks[d.probe_block].base});
    }
    return probes;
}

}  // namespace veltrona
