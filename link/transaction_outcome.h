#pragma once

#include <cstdint>

namespace veltrona {

// How a transaction ended; decided by the worker alone, and the only thing clients act on.
// A frame the parser refused is no outcome: it is counted as dropped and the request stays out
// until a reply is taken or the wait runs out.
enum class TransactionOutcome : std::uint8_t {
    kReply,      // a reply the parser accepted for this request
    kException,  // an exception reply accepted for this request
    kNoReply,    // the wait ran out
};

// A reply or an exception: the device heard the request.
inline bool Answered(TransactionOutcome outcome) {
    return outcome != TransactionOutcome::kNoReply;
}

}  // namespace veltrona
