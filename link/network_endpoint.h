#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace veltrona {

// How a network line carries the bus's frames: as they are (a converter in transparent mode),
// or as Modbus TCP (a converter in gateway mode).
enum class NetworkFraming : std::uint8_t { kRtuOverTcp, kModbusTcp };

struct NetworkEndpoint {
    NetworkFraming framing = NetworkFraming::kRtuOverTcp;
    std::string host;
    std::uint16_t port = 0;
};

// True when the path names a network line ("tcp://..." or "modbus-tcp://..."), well formed
// or not.
[[nodiscard]] bool IsNetworkPath(std::string_view path);

// "tcp://HOST:PORT" or "modbus-tcp://HOST:PORT" (an IPv6 host in brackets); nullopt for any
// other text, a missing host or a port outside 1..65535, whose failure says what is wrong.
Result<NetworkEndpoint> ParseNetworkEndpoint(std::string_view path);

// The path that parses back to the endpoint.
[[nodiscard]] std::string NetworkPath(const NetworkEndpoint& endpoint);

}  // namespace veltrona
