#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "cli/serve/metrics/device_metrics.h"
#include "devices/bus_devices.h"
#include "link/transaction_report.h"

namespace veltrona {

// What the metrics page shows of every enabled device, kept from the worker's reports for
// scrapes on other threads: the values of the poll's answered reads (the journal block aside),
// the unreachable mark, the last reply and the turn period. The lock is held to store one
// reply's formatted values or to copy them out, never to format.
class MetricsSink final : public ReportSink {
  public:
    using Clock = std::chrono::system_clock;

    MetricsSink(const DeviceList& devices, const BusDeviceSettings& settings);

    void OnReport(const TransactionReport& report) override;
    void OnLineLost() override;

    // Every enabled device as it stands at `now`; the traffic figures are the worker's to add.
    [[nodiscard]] std::vector<DeviceMetrics> Snapshot(Clock::time_point now) const;

  private:
    struct Device {
        DeviceMetrics metrics;
        std::optional<Clock::time_point> last_reply;
        std::optional<Clock::time_point> turn_start;
    };

    mutable std::mutex mutex_;
    std::vector<Device> devices_;
};

}  // namespace veltrona
