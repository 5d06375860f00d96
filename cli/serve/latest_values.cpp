/*
 * Keeps a copy of each readable register of the enabled devices, filled from the poller's reports
 * and read on other threads through Serves and Read. Of builds one Device per enabled kind, with a
 * zeroed, unread Block for each readable model block, sorted by base so that Holding can search
 * them. OnReport copies an answered read into the block it came from and marks those registers
 * read, and OnLineLost clears every reachable flag. One mutex guards all of the state.
 */
#include "cli/serve/latest_values.h"

#include <algorithm>

#include "devices/device_descriptions.h"
#include "devices/register_csv.h"

namespace veltrona {

Result<std::unique_ptr<LatestValues>> LatestValues::Of(const DeviceList& devices,
                                                       const BusDeviceSettings& settings) {
    std::unique_ptr<LatestValues> latest(new LatestValues);
    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        const DeviceModel* model = devices.At(i);
        // A kind that is disabled or has no model gets no Device, so it can neither clash on an
        // address nor be served.
        if (!settings.enabled[i] || model == nullptr) continue;
        for (const Device& other : latest->devices_) {
            // Only the devices already added are checked, so the first clash ends Of with a
            // failure that names both kinds.
            if (other.unit != model->address) continue;
            return Failure{.text = std::string(DeviceKindKey(other.index)) + " and " +
                                   std::string(DeviceKindKey(i)) + " are both at address " +
                                   std::to_string(model->address)};
        }
        Device device;
        device.index = i;
        device.unit = model->address;
        for (std::size_t b = 0; b < model->blocks.size(); ++b) {
            const RegisterBlock& block = model->blocks[b];
            // Write-only and empty blocks are left out, so a read of their registers returns
            // kOutsideMap.
            if ((block.access & kAccessRead) == 0 || block.count == 0) continue;
            device.blocks.push_back({b, block.base, std::vector<std::uint16_t>(block.count),
                                     std::vector<bool>(block.count)});
        }
        // Holding's upper_bound relies on this ascending order of base.
        std::sort(device.blocks.begin(), device.blocks.end(),
                  [](const Block& a, const Block& b) { return a.base < b.base; });
        latest->devices_.push_back(std::move(device));
    }
    return latest;
}

const LatestValues::Block* LatestValues::Device::Holding(std::uint32_t address) const {
    // The last block starting at or before the address.
    auto after = std::upper_bound(blocks.begin(), blocks.end(), address,
                                  [](std::uint32_t a, const Block& b) { return a < b.base; });
    if (after == blocks.begin()) return nullptr;
    const Block& block = *std::prev(after);
    // For example, with blocks at 0x100 (4 registers) and 0x200: address 0x103 finds the 0x100
    // block, 0x104 falls in the gap and gives nullptr, and 0x0FF lies before the first block and
    // also gives nullptr.
    return address < block.base + block.values.size() ? &block : nullptr;
}

LatestValues::Device* LatestValues::ByIndex(std::size_t index) {
    for (Device& device : devices_) {
        if (device.index == index) return &device;
    }
    return nullptr;
}

void LatestValues::OnReport(const TransactionReport& report) {
    std::lock_guard lock(mutex_);
    Device* target = ByIndex(report.device);
    if (target == nullptr) return;
    // Reachability is updated from every report for the device, including exceptions and reports
    // that carry no values.
    target->reachable = report.reachable;
    // An exception reply carries no values; it still shows the device is there.
    if (!IsPollRead(report) || report.values.empty() || report.first < report.base) return;
    // The offset of the first returned register within the block. For example, base 100 and first
    // 102 give offset 2, so the values go to slots 2, 3 and so on.
    const std::size_t first = report.first - report.base;
    for (Block& block : target->blocks) {
        if (block.model_block != report.block) continue;
        // Values that would run past the block's end are dropped rather than written out of range.
        for (std::size_t k = 0; k < report.values.size() && first + k < block.values.size(); ++k) {
            block.values[first + k] = report.values[k];
            block.read[first + k] = true;
        }
    }
}

void LatestValues::OnLineLost() {
    std::lock_guard lock(mutex_);
    for (Device& device : devices_)
        device.reachable = false;
}

bool LatestValues::Serves(std::uint8_t unit) const {
    std::lock_guard lock(mutex_);
    return std::any_of(devices_.begin(), devices_.end(),
                       [&](const Device& d) { return d.unit == unit; });
}

LatestValues::Lookup LatestValues::Read(std::uint8_t unit, std::uint16_t first, std::uint16_t count,
                                        std::vector<std::uint16_t>& out) const {
    std::lock_guard lock(mutex_);
    const auto device = std::find_if(devices_.begin(), devices_.end(),
                                     [&](const Device& d) { return d.unit == unit; });
    if (device == devices_.end()) return Lookup::kNoDevice;
    out.clear();
    bool all_read = true;
    // The address is widened to 32 bits so that first + count cannot wrap. For example, first
    // 65535 and count 2 loop up to 65537 and stop at the map check instead of wrapping to 0.
    for (std::uint32_t address = first; address < std::uint32_t{first} + count; ++address) {
        const Block* block = device->Holding(address);
        // One register outside the map fails the whole request, and `out` may already hold the
        // values gathered before it.
        if (block == nullptr) return Lookup::kOutsideMap;
        const std::size_t i = address - block->base;
        all_read = all_read && block->read[i];
        out.push_back(block->values[i]);
    }
    // Checked only after every address was found in the map, so kOutsideMap outranks kUnreachable,
    // which outranks kNotRead. `out` is filled in every one of these cases.
    if (!device->reachable) return Lookup::kUnreachable;
    return all_read ? Lookup::kValues : Lookup::kNotRead;
}

}  // namespace veltrona
