#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/serve/metrics/device_metrics.h"

namespace veltrona {

// The Prometheus text format's content type.
inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The devices in the Prometheus text format: every family with its HELP and TYPE lines.
[[nodiscard]] std::string MetricsText(std::span<const DeviceMetrics> devices);

}  // namespace veltrona
