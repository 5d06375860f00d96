#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/register_csv.h"
#include "link/traffic_counters.h"

namespace veltrona {

// One enabled device at the moment of a scrape: what the metrics page shows of it.
struct DeviceMetrics {
    std::size_t index = 0;  // the device kind
    std::string key;
    std::uint8_t address = 0;
    std::vector<RegisterValue> registers;  // by address
    TrafficFigures traffic;
    bool reachable = false;
    std::optional<double> last_reply_age;  // seconds; none before the first reply
    std::optional<double> turn_period;     // seconds; none before the second turn
};

}  // namespace veltrona
