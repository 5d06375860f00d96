#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "link/device_model.h"
#include "link/frame_slot.h"
#include "link/transaction_outcome.h"

namespace veltrona {

// Read replies taken but not yet handed on. RTU replies name no request: a late or repeated
// frame of the right shape is taken for the request out, the device's own reply then for the
// next request of that shape, and so on; only a frame that belongs to no request shows it,
// at the latest when a request of another shape (address, operation, count) is out. So a
// read reply's values reach the registers, and its transaction the clients, only once the
// line has shown it clean: a later transaction of another shape ended with its reply, or the
// line stayed silent for a whole wait. A frame that belongs to no request sends the replies
// of its address back as unanswered, and they are asked again.
class HeldReplies {
  public:
    // Runs with the model's transaction record, current block, phase and request set back to
    // what the held reply answered.
    using Deliver =
        std::function<void(std::size_t device, DeviceModel& model, TransactionOutcome outcome)>;

    // The model still names the request the reply was taken for.
    void Hold(std::size_t device, DeviceModel& model, const FrameSlot& frame,
              TransactionOutcome outcome, std::int64_t taken_at);
    // Stores the values of every reply taken at or before `until`, oldest first, and delivers
    // it as taken.
    void Release(std::int64_t until, const Deliver& deliver);
    // The same for the oldest replies up to the first of the model's address, operation and
    // count: a reply of the model's request has just been taken.
    void ReleaseOtherShapes(const DeviceModel& model, const Deliver& deliver);
    // Every reply held for the address (every one, without an address) is dropped unanswered:
    // a read-once block goes back to be read again, and it is delivered as kNoReply.
    void Discard(std::optional<std::uint8_t> address, const Deliver& deliver);
    void Clear() { held_.clear(); }

    [[nodiscard]] bool empty() const { return held_.empty(); }
    // When the oldest was taken; only when not empty.
    [[nodiscard]] std::int64_t oldest() const { return held_.front().taken_at; }

  private:
    // What names a request: the transaction record, the current block and phase, and the
    // current request of one block. The record's state bits (enabled, unreachable, awaiting)
    // are the device's own and are never set back.
    struct RequestContext {
        TransactionRecord transaction;
        std::uint16_t current_block;
        std::uint8_t phase;
        std::uint16_t block;
        std::uint16_t request;
    };
    struct Held {
        std::size_t device;
        DeviceModel* model;
        RequestContext context;
        FrameSlot frame;
        TransactionOutcome outcome;
        std::int64_t taken_at;
    };

    static RequestContext ContextOf(const DeviceModel& model, std::uint16_t block);
    static void SetContext(DeviceModel& model, const RequestContext& context);
    // Delivers the oldest replies as taken while `more` holds for the oldest left.
    void ReleaseWhile(const std::function<bool(const Held&)>& more, const Deliver& deliver);
    static void DeliverAsTaken(const Held& held, TransactionOutcome outcome, bool store,
                               const Deliver& deliver);

    std::deque<Held> held_;
};

}  // namespace veltrona
