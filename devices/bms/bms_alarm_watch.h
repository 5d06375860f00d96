#pragma once

#include <cstdint>
#include <optional>

#include "link/device_model.h"
#include "link/transaction_outcome.h"

namespace veltrona {

// Reads the alarm journal again when the BMS shows a new alarm: a SafetyStatus flag that was
// clear comes on, and the unit logs a record with it. The journal is otherwise read once a run,
// so a new record would wait for the next start. The read goes as the first one does, a few
// requests a turn while other devices share the bus.
class BmsAlarmWatch {
  public:
    // After every transaction of a device; only the BMS's answered status reads count.
    void AfterRead(DeviceModel& model, TransactionOutcome outcome);

  private:
    std::optional<std::uint32_t> flags_;
};

}  // namespace veltrona
