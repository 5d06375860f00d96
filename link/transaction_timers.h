#pragma once

#include <algorithm>
#include <cstdint>

namespace veltrona {

// One thing the worker waits for: armed at a moment, due once its length has passed. The
// caller's clock (link microseconds) is passed in, so a test can run it without waiting.
struct Wait {
    bool armed = false;
    std::int64_t since = 0;
    std::int64_t length = 0;

    void Arm(std::int64_t now, std::int64_t micros) {
        armed = true;
        since = now;
        length = micros;
    }
    // Counts again from now, as long as before.
    void Restart(std::int64_t now) {
        armed = true;
        since = now;
    }
    void Disarm() { armed = false; }
    [[nodiscard]] bool Due(std::int64_t now) const { return armed && now - since > length; }
    // The budget cut to the first moment the wait is due; an unarmed wait leaves it.
    [[nodiscard]] std::int64_t Within(std::int64_t now, std::int64_t budget) const {
        return armed ? std::min(budget, since + length + 1 - now) : budget;
    }
};

// Where the transaction under way stands: what the line awaits and until when. A request out
// awaits its reply (TimeWait); after a transaction the line rests (TimeRest); after a time-out,
// or a loader reply that owes the line a quiet, no byte may come for a while before the next
// request. Only a free line takes the next request.
struct TransactionTimers {
    bool line_free = false;
    // The request out has ended unanswered (a time-out, a gateway's word, a lost line): its
    // time-out runs on this pass.
    bool ended = false;
    Wait reply;
    Wait rest;
    Wait quiet;

    [[nodiscard]] std::int64_t Within(std::int64_t now, std::int64_t budget) const {
        return quiet.Within(now, rest.Within(now, reply.Within(now, budget)));
    }
};

}  // namespace veltrona
