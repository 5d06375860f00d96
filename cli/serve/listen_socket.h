#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace veltrona {

// A non-blocking socket listening on HOST:PORT (a free port for port 0), or why there is none.
Result<int> ListenOn(const std::string& host, std::uint16_t port);

// The port a listening socket was bound to.
[[nodiscard]] std::uint16_t BoundPort(int fd);

}  // namespace veltrona
