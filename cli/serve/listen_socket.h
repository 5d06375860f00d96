#pragma once

#include <cstdint>
#include <string>

namespace veltrona {

// A non-blocking socket listening on HOST:PORT (a free port for port 0), or -1 with the reason.
[[nodiscard]] int ListenOn(const std::string& host, std::uint16_t port, std::string& reason);

// The port a listening socket was bound to.
[[nodiscard]] std::uint16_t BoundPort(int fd);

}  // namespace veltrona
