#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrona {

// One retained discovery message: where it goes and what it says.
struct DiscoveryConfig {
    std::string topic;
    std::string payload;
};

// Where home automation looks for configs, and the prefix of the poller's own topics.
struct DiscoveryPrefixes {
    std::string_view discovery;
    std::string_view topics;
};

// The configs of device `device` at `address`: a sensor for every named value of its live
// block, and a problem sensor for each BMS alarm flag. Identifiers stay the same from run to
// run: they come from the key, the address and the register.
[[nodiscard]] std::vector<DiscoveryConfig> DeviceDiscoveryConfigs(const DiscoveryPrefixes& prefixes,
                                                                  std::size_t device,
                                                                  unsigned address);

// The poller's own connectivity sensor: the device that every bus device comes through.
[[nodiscard]] DiscoveryConfig PollerDiscoveryConfig(const DiscoveryPrefixes& prefixes);

}  // namespace veltrona
