#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/line_options.h"

namespace veltrona {

// Where the poller publishes: mqtt://[USER@]HOST[:PORT][/PREFIX], or mqtts:// for TLS.
struct MqttTarget {
    bool tls = false;
    std::string user;
    std::string host;
    std::uint16_t port = 1883;
    std::string prefix = "veltrona";

    bool operator==(const MqttTarget&) const = default;
};

// Nullopt with error set when the URL is none of the forms above.
std::optional<MqttTarget> ParseMqttUrl(const std::string& url, std::string& error);

struct MqttOptions {
    std::optional<MqttTarget> target;
    std::string password_file;
    std::string cafile;
    // --mqtt-discovery: where home automation looks for device configs.
    std::optional<std::string> discovery_prefix;
};

inline constexpr const char* kDefaultDiscoveryPrefix = "homeassistant";

// --mqtt, --mqtt-password-file and --mqtt-cafile with their value: kOther for other options.
OptionMatch ParseMqttOption(const std::string& name, const std::string& value, MqttOptions& options,
                            std::string& error);
// --mqtt-discovery's prefix; false with error set when it is no valid topic prefix.
[[nodiscard]] bool ParseMqttDiscovery(const std::string& prefix, MqttOptions& options,
                                      std::string& error);
// Why the options do not go together; empty when they do.
std::string MqttOptionsError(const MqttOptions& options);

// The password file's first line, without its line break; nullopt with error set when it
// cannot be read or that line is empty.
[[nodiscard]] std::optional<std::string> ReadMqttPassword(const std::string& path,
                                                          std::string& error);

extern const char* const kMqttOptionsUsage;

}  // namespace veltrona
