#include "cli/poll/latest_values_feed.h"

namespace veltrona {

void LatestValuesFeed::OnLineLost(WallClock::time_point when) {
    latest_.SetAllUnreachable();
    next_.OnLineLost(when);
}

void LatestValuesFeed::OnTransaction(std::size_t device, DeviceModel& model,
                                     TransactionOutcome outcome) {
    // An exception reply carries no values; it still shows the device is there.
    if (outcome == TransactionOutcome::kReply && model.phase == kPhaseRead &&
        model.transaction.operation == kOpRead) {
        latest_.StoreRead(device, model);
    }
    latest_.SetReachable(device, !IsUnreachable(model));
    next_.OnTransaction(device, model, outcome);
}

}  // namespace veltrona
