/*
 * Watches the BMS's answered status reads and, when a SafetyStatus flag that was clear at the
 * previous read is now set, marks the journal block to be read once more from its first request.
 * The first answered read only records the flags, so nothing is raised at start-up.
 */
#include "devices/bms/bms_alarm_watch.h"

#include "devices/bms/bms_blocks.h"
#include "devices/bms/bms_map.h"
#include "link/block_helpers.h"

namespace veltrona {

void BmsAlarmWatch::AfterRead(DeviceModel& model, TransactionOutcome outcome) {
    if (model.kind != kKindBms || model.phase != kPhaseRead ||
        model.current_block != kBmsBlockStatus || outcome != TransactionOutcome::kReply ||
        model.blocks.size() <= kBmsBlockJournal) {
        return;
    }
    const RegisterBlock& status = model.blocks[kBmsBlockStatus];
    // The pair by its upper register, the low half in the one before.
    const std::size_t upper = BmsRegisterIndex(kBmsBlockStatus, "SafetyStatus");
    const std::size_t first = TransactionFirst(model, kBmsBlockStatus);
    // The pair's upper register and its low half both have to fall inside the transaction just
    // answered; otherwise the words may be from an older pass.
    if (upper == 0 || upper - 1 < first || upper >= first + model.transaction.count ||
        upper >= status.values_read.size()) {
        return;
    }
    // The upper register gives the high 16 bits. For example, 0x0001 over 0x0004 makes 0x00010004.
    const std::uint32_t flags =
        static_cast<std::uint32_t>(status.values_read[upper]) << 16 | status.values_read[upper - 1];
    // Only bits that are set now and were clear before count. For example, 0x4 before and 0x5 now
    // leaves 0x1, so the journal is read. A flag clearing on its own does nothing.
    const bool risen = flags_.has_value() && (flags & ~*flags_) != 0;
    flags_ = flags;
    if (!risen) return;
    RegisterBlock& journal = model.blocks[kBmsBlockJournal];
    journal.poll_mode |= kPollReadOnce;
    // Zero restarts the journal read at its first request, not where an earlier read stopped.
    journal.resume_request = 0;
}

}  // namespace veltrona
