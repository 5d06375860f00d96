#include "cli/serve/modbus_server_answer.h"

namespace veltrona {
namespace {

constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::size_t kReadRequestPdu = 5;

// The MBAP frame of a reply given as unit id and PDU; the two bytes where an RTU frame's CRC
// would be are left off by the framing.
std::vector<std::uint8_t> Reply(std::vector<std::uint8_t> rtu, std::uint16_t transaction) {
    rtu.insert(rtu.end(), 2, 0);
    return MbapFromRtu(rtu.data(), rtu.size(), transaction);
}

std::vector<std::uint8_t> Exception(std::uint8_t unit, std::uint8_t function, std::uint8_t code,
                                    std::uint16_t transaction) {
    return Reply({unit, static_cast<std::uint8_t>(function | 0x80), code}, transaction);
}

}  // namespace

std::vector<std::uint8_t> AnswerRequest(const LatestValues& latest, const MbapFrame& request) {
    // The reader hands on a unit id, a function code and the CRC it added.
    const std::vector<std::uint8_t>& rtu = request.rtu;
    const std::uint8_t unit = rtu[0];
    const std::uint8_t function = rtu[1];
    const std::size_t pdu = rtu.size() - 3;
    const auto fail = [&](std::uint8_t code) {
        return Exception(unit, function, code, request.transaction);
    };
    // A gateway routes by unit id before it looks at what is asked.
    if (!latest.Serves(unit)) return fail(kPathUnavailable);
    if (function != kReadHolding) return fail(kIllegalFunction);
    if (pdu != kReadRequestPdu) return fail(kIllegalValue);
    const auto first = static_cast<std::uint16_t>(rtu[2] << 8 | rtu[3]);
    const auto count = static_cast<std::uint16_t>(rtu[4] << 8 | rtu[5]);
    if (count == 0 || count > kMaxServedRead) return fail(kIllegalValue);
    std::vector<std::uint16_t> values;
    switch (latest.Read(unit, first, count, values)) {
        case LatestValues::Lookup::kValues:
            break;
        case LatestValues::Lookup::kNoDevice:
            return fail(kPathUnavailable);
        case LatestValues::Lookup::kOutsideMap:
            return fail(kIllegalAddress);
        case LatestValues::Lookup::kNotRead:
        case LatestValues::Lookup::kUnreachable:
            return fail(kTargetFailed);
    }
    std::vector<std::uint8_t> reply{unit, function, static_cast<std::uint8_t>(2 * count)};
    for (const std::uint16_t value : values) {
        reply.push_back(static_cast<std::uint8_t>(value >> 8));
        reply.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return Reply(std::move(reply), request.transaction);
}

}  // namespace veltrona
