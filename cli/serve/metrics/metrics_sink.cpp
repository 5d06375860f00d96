#include "cli/serve/metrics/metrics_sink.h"

#include <algorithm>

#include "devices/device_descriptions.h"
#include "devices/register_csv.h"

namespace veltrona {
namespace {

using Seconds = std::chrono::duration<double>;

// The registers of a clean poll read with a value, as the CSV rows show them.
std::vector<RegisterSample> SamplesOf(const TransactionReport& report) {
    std::vector<RegisterSample> samples;
    if (!IsPollRead(report) || !report.clean || report.values.empty()) return samples;
    const DeviceDescription* description = FindDescription(report.device);
    if (description != nullptr && description->journal_block == report.block) return samples;
    for (std::size_t k = 0; k < report.values.size(); ++k) {
        RegisterColumns columns = RegisterColumnsOf(report, k);
        if (columns.value.empty()) continue;
        samples.push_back({static_cast<std::uint16_t>(report.first + k), std::move(columns.name),
                           std::move(columns.value)});
    }
    return samples;
}

void Store(std::vector<RegisterSample>& registers, RegisterSample sample) {
    const auto at = std::lower_bound(
        registers.begin(), registers.end(), sample.address,
        [](const RegisterSample& r, std::uint16_t address) { return r.address < address; });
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
    std::vector<RegisterSample> samples = SamplesOf(report);
    std::lock_guard lock(mutex_);
    const auto device = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) {
        return d.metrics.index == report.device;
    });
    if (device == devices_.end()) return;
    device->metrics.reachable = report.reachable;
    if (Answered(report.outcome)) device->last_reply = report.replied;
    if (IsPollRead(report) && StartsTurn(report)) {
        if (device->turn_start) {
            device->metrics.turn_period = Seconds(report.requested - *device->turn_start).count();
        }
        device->turn_start = report.requested;
    }
    for (RegisterSample& sample : samples)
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
            snapshot.back().last_reply_age = Seconds(now - *device.last_reply).count();
        }
    }
    return snapshot;
}

}  // namespace veltrona
