#pragma once

#include <cstdint>
#include <string>

namespace veltrona {

// What the link could not do, as a code and the detail its wording needs; the interface
// words it (the link itself shows no text).
enum class LinkFaultCode : std::uint8_t {
    kNone,
    kThreadNotStarted,  // the worker's thread could not be started
    kSystem,            // a call on the device failed: errno in error
    kBadAddress,        // the network path names no endpoint
    kAddressLookup,     // the name did not resolve: the resolver's code in error
    kConnect,           // the connection failed: errno in error
};

struct [[nodiscard]] LinkFault {
    LinkFaultCode code = LinkFaultCode::kNone;
    int error = 0;
    // The path asked for, where the wording names it.
    std::string path;

    [[nodiscard]] bool failed() const { return code != LinkFaultCode::kNone; }
};

}  // namespace veltrona
