/*
 * Queues read replies that were taken but are not yet handed on, and later hands each one on with
 * the model set back to the request it answered. Hold saves the frame together with a snapshot of
 * the model's request context. Release and ReleaseOtherShapes take entries from the front, oldest
 * first, and DeliverAsTaken sets that context back, stores the held values, calls the deliver
 * callback and then restores the live context. Discard instead marks the block to be read again
 * and delivers kNoReply without storing anything.
 */
#include "link/held_replies.h"

#include <algorithm>

#include "link/frames.h"

namespace veltrona {
namespace {

// A read-every block is read again at the device's next turn anyway; a read-once block is
// marked again, a long one from the request that went unanswered.
void AskAgain(DeviceModel& model, std::uint16_t block, std::uint16_t request) {
    // A block index outside the model's blocks is ignored.
    if (block >= model.blocks.size()) return;
    RegisterBlock& b = model.blocks[block];
    if ((b.poll_mode & kPollReadEvery) != 0) return;
    if (b.reads_per_turn != 0) {
        const bool reading = (b.poll_mode & kPollReadOnce) != 0;
        // If the block is already marked read-once, the earlier of its pending resume point and
        // this request wins, so no request is skipped. For example, resume 4 and request 2 gives
        // 2; otherwise the block resumes at this request.
        b.resume_request = reading ? std::min(b.resume_request, request) : request;
    }
    b.poll_mode |= kPollReadOnce;
}

}  // namespace

// The block's current request is taken only when the index is in range; otherwise 0 is saved.
HeldReplies::RequestContext HeldReplies::ContextOf(const DeviceModel& model, std::uint16_t block) {
    const std::uint16_t request =
        block < model.blocks.size() ? model.blocks[block].current_request : 0;
    return {model.transaction, model.current_block, model.phase, block, request};
}

void HeldReplies::SetContext(DeviceModel& model, const RequestContext& c) {
    const std::uint8_t state = model.transaction.state;
    model.transaction = c.transaction;
    // The state bits are kept from the live record, so the device's enabled, unreachable and
    // awaiting bits are never rolled back.
    model.transaction.state = state;
    model.current_block = c.current_block;
    model.phase = c.phase;
    if (c.block < model.blocks.size()) model.blocks[c.block].current_request = c.request;
}

void HeldReplies::Hold(std::size_t device, DeviceModel& model, const FrameSlot& frame,
                       TransactionOutcome outcome, std::int64_t taken_at) {
    held_.push_back(
        {device, &model, ContextOf(model, model.current_block), frame, outcome, taken_at});
}

void HeldReplies::DeliverAsTaken(const Held& held, TransactionOutcome outcome, bool store,
                                 const Deliver& deliver) {
    DeviceModel& model = *held.model;
    // The live context is captured for the held reply's block, so that block's current request is
    // restored after delivery.
    const RequestContext live = ContextOf(model, held.context.block);
    SetContext(model, held.context);
    // Only ReleaseWhile passes true; Discard passes false, so the values of an unclean reply never
    // reach the registers.
    if (store) StoreReadValues(model, held.frame);
    deliver(held.device, model, outcome);
    SetContext(model, live);
}

void HeldReplies::ReleaseWhile(const std::function<bool(const Held&)>& more,
                               const Deliver& deliver) {
    while (!held_.empty() && more(held_.front())) {
        // The entry is copied before the pop destroys the front element.
        const Held held = held_.front();
        held_.pop_front();
        DeliverAsTaken(held, held.outcome, true, deliver);
    }
}

void HeldReplies::Release(std::int64_t until, const Deliver& deliver) {
    ReleaseWhile([until](const Held& held) { return held.taken_at <= until; }, deliver);
}

void HeldReplies::ReleaseOtherShapes(const DeviceModel& model, const Deliver& deliver) {
    const TransactionRecord& t = model.transaction;
    ReleaseWhile(
        [&](const Held& held) {
            // Release stops at the first held reply that has the model's address, operation and
            // count, because the reply just taken might belong to that request.
            return held.model->address != model.address ||
                   held.context.transaction.operation != t.operation ||
                   held.context.transaction.count != t.count;
        },
        deliver);
}

void HeldReplies::Discard(std::optional<std::uint8_t> address, const Deliver& deliver) {
    std::deque<Held> kept;
    std::deque<Held> dropped;
    for (Held& held : held_)
        (!address || held.model->address == *address ? dropped : kept).push_back(held);
    // The queue is rebuilt before any callback runs, so it already holds only the kept replies
    // during delivery.
    held_ = std::move(kept);
    for (const Held& held : dropped) {
        AskAgain(*held.model, held.context.block, held.context.request);
        DeliverAsTaken(held, TransactionOutcome::kNoReply, false, deliver);
    }
}

}  // namespace veltrona
