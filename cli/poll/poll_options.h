#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/line_options.h"
#include "cli/poll/mqtt/mqtt_options.h"
#include "cli/serve/metrics/metrics_server.h"
#include "link/bus_scan.h"
#include "link/network_endpoint.h"

namespace veltrona {

struct PollOptions {
    LineOptions line;
    std::uint32_t rounds = 0;   // 0: not bounded by rounds
    std::uint32_t seconds = 0;  // 0: not bounded by time
    bool changes_only = false;
    // --scan: looks for devices instead of polling them.
    bool scan = false;
    ScanPlan scan_plan;
    // --mqtt and its companions: publishing to a broker besides the CSV.
    MqttOptions mqtt;
    bool help = false;
    // --serve, once per scheme: the latest values as a Modbus TCP server, and as metrics.
    std::optional<NetworkEndpoint> serve;
    std::optional<HttpEndpoint> metrics;
    // --csv: empty for standard output, "none", or a file.
    std::string csv;
    // --csv-every: one row per register per interval of this many seconds; 0 for every read.
    std::uint32_t csv_every = 0;
    // --csv-daily: a file a day in this folder instead; --csv-keep-days: the days of them kept
    // (0: all).
    std::string csv_daily;
    std::uint32_t csv_keep_days = 0;
};

// Parses the command line (without the program name); a failure on a bad option.
Result<PollOptions> ParsePollOptions(const std::vector<std::string>& args);

std::string PollUsage();

}  // namespace veltrona
