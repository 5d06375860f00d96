#pragma once

#include "link/device_model.h"
#include "link/transaction_outcome.h"

namespace veltrona {

// After every transaction: a read of the model's watched word that shows a new flag sends the
// block it names back to be read once more, from its first request, as its first read went.
void FollowRereadWatch(DeviceModel& model, TransactionOutcome outcome);

}  // namespace veltrona
