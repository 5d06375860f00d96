/*
 * Keeps per-device metrics built from the worker's reports. SamplesOf turns a clean poll read into
 * formatted register values before any lock is taken. OnReport then stores them sorted by address
 * and updates reachability, the time of the last reply and the turn period. Snapshot copies every
 * device out and works out the age of each last reply at the scrape's time.
 */
#include "cli/serve/metrics/metrics_sink.h"

#include <algorithm>

#include "devices/device_descriptions.h"
#include "devices/register_csv.h"

namespace veltrona {
namespace {

using Seconds = std::chrono::duration<double>;

// The registers of a clean poll read with a value, as the CSV rows show them.
std::vector<RegisterValue> SamplesOf(const TransactionReport& report) {
    if (!IsPollRead(report) || !report.clean) return {};
    const DeviceDescription* description = FindDescription(report.device);
    // The journal block of a described device never reaches the metrics.
    if (description != nullptr && description->journal_block == report.block) return {};
    return RegisterValuesOf(report);
}

void Store(std::vector<RegisterValue>& registers, RegisterValue sample) {
    // A binary search over the address-sorted list. A sample for an address already present
    // replaces it; otherwise it is inserted in place. For example, 0x0012 goes between 0x0010 and
    // 0x0014.
    const auto at = std::lower_bound(
        registers.begin(), registers.end(), sample.address,
        [](const RegisterValue& r, std::uint16_t address) { return r.address < address; });
    if (at != registers.end() && at->address == sample.address) {
        *at = std::move(sample);
    } else {
        registers.insert(at, std::move(sample));
    }
}

}  // namespace

MetricsSink::MetricsSink(const DeviceList& devices, const BusDeviceSettings& settings) {
    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        const DeviceModel* model = devices.At(i);
        if (!settings.enabled[i] || model == nullptr) continue;
        Device device;
        device.metrics.index = i;
        device.metrics.key = DeviceKindKey(i);
        device.metrics.address = model->address;
        devices_.push_back(std::move(device));
    }
}

void MetricsSink::OnReport(const TransactionReport& report) {
    // Formatting happens before the lock is taken, so the lock covers only the store.
    std::vector<RegisterValue> samples = SamplesOf(report);
    std::lock_guard lock(mutex_);
    const auto device = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) {
        return d.metrics.index == report.device;
    });
    if (device == devices_.end()) return;
    device->metrics.reachable = report.reachable;
    // The reply time moves only for answered outcomes, while reachability follows every report.
    if (Answered(report.outcome)) device->last_reply = report.replied;
    if (IsPollRead(report) && StartsTurn(report)) {
        if (device->turn_start) {
            // The period is the gap between the request times of two turn-starting poll reads; for
            // example, starts at 10.0 s and 12.5 s give 2.5 s. The first start only records the
            // time, so the period stays absent until a second one.
            device->metrics.turn_period = Seconds(report.requested - *device->turn_start).count();
        }
        device->turn_start = report.requested;
    }
    for (RegisterValue& sample : samples)
        Store(device->metrics.registers, std::move(sample));
}

void MetricsSink::OnLineLost() {
    std::lock_guard lock(mutex_);
    for (Device& device : devices_)
        device.metrics.reachable = false;
}

std::vector<DeviceMetrics> MetricsSink::Snapshot(Clock::time_point now) const {
    std::vector<DeviceMetrics> snapshot;
    std::lock_guard lock(mutex_);
    snapshot.reserve(devices_.size());
    for (const Device& device : devices_) {
        snapshot.push_back(device.metrics);
        if (device.last_reply) {
            // For example, a reply at 100.0 s and a scrape at 103.2 s give an age of 3.2 s; a
            // device with no reply yet keeps no age.
            snapshot.back().last_reply_age = Seconds(now - *device.last_reply).count();
        }
    }
    return snapshot;
}

}  // namespace veltrona
