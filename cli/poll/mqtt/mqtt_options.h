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

// A failure when the URL is none of the forms above.
Result<MqttTarget> ParseMqttUrl(const std::string& url);

struct MqttOptions {
    std::optional<MqttTarget> target;
    std::string password_file;
    std::string cafile;
    // --mqtt-discovery: where home automation looks for device configs.
    std::optional<std::string> discovery_prefix;
};

inline constexpr const char* kDefaultDiscoveryPrefix = "homeassistant";

// --mqtt, --mqtt-password-file and --mqtt-cafile with their value: kOther for other options.
Result<OptionMatch> ParseMqttOption(const std::string& name, const std::string& value,
                                    MqttOptions& options);
// --mqtt-discovery's prefix; a failure when it is no valid topic prefix.
Result<void> ParseMqttDiscovery(const std::string& prefix, MqttOptions& options);
// A failure saying why the options do not go together.
Result<void> CheckMqttOptions(const MqttOptions& options);

// The password file's first line, without its line break; a failure when it cannot be read or
// that line is empty.
Result<std::string> ReadMqttPassword(const std::string& path);

extern const char* const kMqttOptionsUsage;

}  // namespace veltrona
