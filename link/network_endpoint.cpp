/*
 * Parses and formats network line paths, the scheme prefix choosing the framing.
 * ParseNetworkEndpoint strips the prefix and one trailing slash, splits the host from the port at
 * the last colon, unwraps a bracketed IPv6 host and checks the port; NetworkPath rebuilds the
 * text, bracketing any host that contains a colon.
 */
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
        // substr clips to the path's length, so a path shorter than the prefix simply fails to
        // match.
        if (path.substr(0, scheme.prefix.size()) == scheme.prefix) return &scheme;
    }
    return nullptr;
}

}  // namespace

bool IsNetworkPath(std::string_view path) {
    return SchemeOf(path) != nullptr;
}

Result<NetworkEndpoint> ParseNetworkEndpoint(std::string_view path) {
    const Scheme* scheme = SchemeOf(path);
    if (scheme == nullptr) {
        return Failure{.text = "not tcp://HOST:PORT or modbus-tcp://HOST:PORT"};
    }
    std::string_view rest = path.substr(scheme->prefix.size());
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // "[::1]" ends in its host: no port follows.
    const std::size_t colon =
        !rest.empty() && rest.back() == ']' ? std::string_view::npos : rest.rfind(':');
    std::string_view host = rest.substr(0, colon);
    const std::string_view port_text =
        colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return Failure{.text = "an IPv6 host goes in brackets, as in tcp://[::1]:502"};
    }
    unsigned port = 0;
    const char* end = port_text.data() + port_text.size();
    // An empty port text gives invalid_argument, but the empty checks below come first so their
    // messages win.
    const auto [ptr, ec] = std::from_chars(port_text.data(), end, port);
    if (host.empty()) return Failure{.text = "no host"};
    if (port_text.empty()) return Failure{.text = "no port after the host (HOST:PORT)"};
    // Out-of-range passes this test so that "99999999999" gets the range message, not the number
    // one.
    if ((ec != std::errc{} && ec != std::errc::result_out_of_range) || ptr != end) {
        return Failure{.text = "the port is not a number: " + std::string(port_text)};
    }
    // "70000" parses but lies above 65535; "0" is refused too.
    if (ec != std::errc{} || port == 0 || port > 65535) {
        return Failure{.text = "the port is not within 1 to 65535: " + std::string(port_text)};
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
