/*
 * Parses and checks the poller's MQTT command-line options. A broker URL becomes an MqttTarget
 * with scheme, optional user, host, optional port and optional topic prefix. The password and CA
 * file options are stored as paths, and the discovery prefix is checked with the same topic-prefix
 * rule as the URL's. ParseMqttOption and ParseMqttDiscovery fill one MqttOptions option by option,
 * and CheckMqttOptions only makes sense once all of them are in. ReadMqttPassword reads the
 * password itself later.
 */
#include "cli/poll/mqtt/mqtt_options.h"

#include <fstream>
#include <utility>

namespace veltrona {
namespace {

// A wildcard or an empty level would make topics nobody can subscribe to one by one, and
// brokers keep topics that start with '$' for themselves.
bool BadTopicPrefix(const std::string& prefix) {
    // Rejects '#' or '+' anywhere, a leading '$', a leading or trailing '/', and any "//": "site/"
    // fails, "site/a" passes. An empty prefix passes here, and each caller decides what empty
    // means.
    return prefix.find_first_of("#+") != std::string::npos || prefix.starts_with('$') ||
           (!prefix.empty() && (prefix.front() == '/' || prefix.back() == '/')) ||
           prefix.find("//") != std::string::npos;
}

}  // namespace

Result<MqttTarget> ParseMqttUrl(const std::string& url) {
    MqttTarget target;
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        rest = url.substr(8);
        target.tls = true;
        // Only a default: a port written in the URL replaces it further down.
        target.port = 8883;
    } else {
        return Failure{.text = "--mqtt wants mqtt:// or mqtts://: " + url};
    }
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        // Everything after the first slash, so "h/a/b" keeps "a/b" as two levels. "h/" leaves the
        // prefix empty and the default stays.
        const std::string prefix = rest.substr(slash + 1);
        rest.resize(slash);
        if (BadTopicPrefix(prefix)) {
            return Failure{.text = "bad topic prefix in --mqtt: " + url};
        }
        if (!prefix.empty()) target.prefix = prefix;
    }
    // The last '@' splits, so all text before it, colons included, becomes the user name.
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
        target.user = rest.substr(0, at);
        rest.erase(0, at + 1);
        if (target.user.empty()) {
            return Failure{.text = "empty user in --mqtt: " + url};
        }
    }
    // An IPv6 address comes in brackets, so that its colons are not taken for the port's.
    std::size_t colon = rest.rfind(':');
    // With brackets, the port colon must come right after ']'. For "[::1]x", both indexes are
    // cleared, the host stays empty and the URL fails. For "[::1]", there is no port and the host
    // is "::1". A missing ']' also leaves the host empty.
    if (!rest.empty() && rest.front() == '[') {
        std::size_t close = rest.find(']');
        colon = close == std::string::npos ? close : close + 1;
        if (colon < rest.size() && rest[colon] != ':') colon = close = std::string::npos;
        if (colon >= rest.size()) colon = std::string::npos;
        if (close != std::string::npos) target.host = rest.substr(1, close - 1);
    } else {
        // With no ':', the substring runs to the end, so the whole text is the host.
        target.host = rest.substr(0, colon);
    }
    if (colon != std::string::npos) {
        std::int64_t port = 0;
        // The bounds of 1 to 65535 are what make the cast below lossless.
        if (!ParseBounded(rest.substr(colon + 1), 1, 65535, port)) {
            return Failure{.text = "bad port in --mqtt: " + url};
        }
        target.port = static_cast<std::uint16_t>(port);
    }
    if (target.host.empty()) {
        return Failure{.text = "no host in --mqtt: " + url};
    }
    return target;
}

Result<OptionMatch> ParseMqttOption(const std::string& name, const std::string& value,
                                    MqttOptions& options) {
    if (name == "--mqtt") {
        Result<MqttTarget> target = ParseMqttUrl(value);
        if (!target) return target.failure();
        options.target = std::move(*target);
        return OptionMatch::kTaken;
    }
    if (name == "--mqtt-password-file" || name == "--mqtt-cafile") {
        (name == "--mqtt-cafile" ? options.cafile : options.password_file) = value;
        return OptionMatch::kTaken;
    }
    return OptionMatch::kOther;
}

Result<void> ParseMqttDiscovery(const std::string& prefix, MqttOptions& options) {
    // Unlike the URL's prefix, an empty discovery prefix is an error, since there is no default to
    // fall back to here.
    if (prefix.empty() || BadTopicPrefix(prefix)) {
        return Failure{.text = "bad prefix for --mqtt-discovery: " + prefix};
    }
    options.discovery_prefix = prefix;
    return {};
}

Result<void> CheckMqttOptions(const MqttOptions& options) {
    // Without a broker, each of the other options is refused rather than silently ignored.
    if (!options.target) {
        if (options.discovery_prefix) return Failure{.text = "--mqtt-discovery needs --mqtt"};
        if (!options.password_file.empty()) {
            return Failure{.text = "--mqtt-password-file needs --mqtt"};
        }
        if (!options.cafile.empty()) return Failure{.text = "--mqtt-cafile needs --mqtt"};
        return {};
    }
    if (!options.cafile.empty() && !options.target->tls) {
        return Failure{.text = "--mqtt-cafile needs mqtts://"};
    }
    // The publisher sends a password only together with a user name, so a password without one
    // would never reach the broker.
    if (!options.password_file.empty() && options.target->user.empty()) {
        return Failure{.text = "--mqtt-password-file needs a user in the --mqtt URL"};
    }
    return {};
}

Result<std::string> ReadMqttPassword(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return Failure{.text = "cannot read " + path};
    }
    std::string line;
    std::getline(in, line);
    // Only the first line counts; a trailing carriage return from a CRLF file is dropped so it
    // does not become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        return Failure{.text = "the password file is empty: " + path};
    }
    return line;
}

const char* const kMqttOptionsUsage =
    "  --mqtt URL             publishes every device's turn to an MQTT broker as well:\n"
    "                         mqtt://[USER@]HOST[:PORT][/PREFIX] (port 1883, prefix\n"
    "                         veltrona), mqtts://... for TLS (port 8883); topics\n"
    "                         PREFIX/KEY-ADDR/state, .../availability, .../journal and\n"
    "                         PREFIX/status, retained, QoS 1\n"
    "  --mqtt-discovery [PREFIX]  announces the devices' values for home automation under\n"
    "                         PREFIX/sensor/... (prefix homeassistant), retained\n"
    "  --mqtt-password-file FILE  the broker password: the file's first line\n"
    "  --mqtt-cafile FILE     the CA certificates that sign the broker's (default: the\n"
    "                         system's)\n";

}  // namespace veltrona
