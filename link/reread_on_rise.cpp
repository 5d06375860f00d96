/*
 * Compares the watched 32-bit word of each read reply with its previous value, and on a newly set
 * flag marks another block for one more read from its first request.
 */
#include "link/reread_on_rise.h"

#include "link/block_helpers.h"

namespace veltrona {

void FollowRereadWatch(DeviceModel& model, TransactionOutcome outcome) {
    if (!model.reread || outcome != TransactionOutcome::kReply || model.phase != kPhaseRead ||
        model.transaction.operation != kOpRead) {
        return;
    }
    const RereadOnRise& watch = *model.reread;
    if (model.current_block != watch.watch_block || watch.watch_index == 0 ||
        watch.reread_block >= model.blocks.size()) {
        return;
    }
    const RegisterBlock& block = model.blocks[watch.watch_block];
    const std::size_t first = TransactionFirst(model, watch.watch_block);
    const std::size_t upper = watch.watch_index;
    // The lower register at upper - 1 and the upper one must both lie within this transaction's
    // registers.
    if (upper - 1 < first || upper >= first + model.transaction.count ||
        upper >= block.values_read.size()) {
        return;
    }
    const std::uint32_t flags =
        static_cast<std::uint32_t>(block.values_read[upper]) << 16 | block.values_read[upper - 1];
    // The first reading only sets the baseline; only bits that turn on count, so 0x1 then 0x3
    // rises and 0x3 then 0x1 does not.
    const bool risen = model.watched_flags && (flags & ~*model.watched_flags) != 0;
    model.watched_flags = flags;
    if (!risen) return;
    RegisterBlock& reread = model.blocks[watch.reread_block];
    reread.poll_mode |= kPollReadOnce;
    reread.resume_request = 0;
}

}  // namespace veltrona
