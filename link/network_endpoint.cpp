#include "link/network_endpoint.h"

#include <charconv>

namespace veltrona {
namespace {

struct Scheme {
    std::string_view prefix;
    NetworkFraming framing;
};

constexpr Scheme kSchemes[] = {
    {"tcp://", NetworkFraming::kRtuOverTcp},
    {"modbus-tcp://", NetworkFraming::kModbusTcp},
};

const Scheme* SchemeOf(std::string_view path) {
    for (const Scheme& scheme : kSchemes) {
        if (path.substr(0, scheme.prefix.size()) == scheme.prefix) return &scheme;
    }
    return nullptr;
}

}  // namespace

bool IsNetworkPath(std::string_view path) {
    return SchemeOf(path) != nullptr;
}

std::optional<NetworkEndpoint> ParseNetworkEndpoint(std::string_view path) {
    const Scheme* scheme = SchemeOf(path);
    if (scheme == nullptr) return std::nullopt;
    std::string_view rest = path.substr(scheme->prefix.size());
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    const std::string_view port_text = rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt;  // an IPv6 host needs its brackets
    }
    unsigned port = 0;
    const char* end = port_text.data() + port_text.size();
    const auto [ptr, ec] = std::from_chars(port_text.data(), end, port);
    if (host.empty() || port_text.empty() || ec != std::errc{} || ptr != end || port == 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return NetworkEndpoint{scheme->framing, std::string(host), static_cast<std::uint16_t>(port)};
}

std::string NetworkPath(const NetworkEndpoint& endpoint) {
    std::string path;
    for (const Scheme& scheme : kSchemes) {
        if (scheme.framing == endpoint.framing) path = scheme.prefix;
    }
    const bool v6 = endpoint.host.find(':') != std::string::npos;
    path += v6 ? "[" + endpoint.host + "]" : endpoint.host;
    return path + ":" + std::to_string(endpoint.port);
}

}  // namespace veltrona
