#pragma once

#include <string>
#include <string_view>

struct mosquitto;

namespace veltrona {

// The cause of a TLS failure that the library has just logged as `line`, in words; empty for
// a line that tells of none.
[[nodiscard]] std::string TlsFailure(mosquitto* client, std::string_view host,
                                     std::string_view line);

// Why a connection to the broker ended or never came: `code` a library result, `error_number`
// the errno that came with it.
[[nodiscard]] std::string DownReason(int code, int error_number, bool was_connected);

}  // namespace veltrona
