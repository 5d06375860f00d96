#pragma once

#include "link/device_model.h"

namespace veltrona {

// Each returns true when it has set up a request in the model's transaction record.

// Device choice; both set list.current. A null model counts as not enabled.
[[nodiscard]] bool FirstEnabledDevice(DeviceList& list);
[[nodiscard]] bool NextEnabledDevice(DeviceList& list);

[[nodiscard]] bool FirstReadBlock(DeviceModel& model);
[[nodiscard]] bool NextReadBlock(DeviceModel& model);
[[nodiscard]] bool FirstReadRequest(DeviceModel& model);
[[nodiscard]] bool NextReadRequest(DeviceModel& model);

[[nodiscard]] bool FirstWriteBlock(DeviceModel& model);
// Keeps the write-once bit of a block that still has write-request bits (a chunk whose
// reply was dropped), so the chunk goes out again at the device's next turn.
[[nodiscard]] bool NextWriteBlock(DeviceModel& model);
[[nodiscard]] bool FirstWriteRequest(DeviceModel& model);
[[nodiscard]] bool NextWriteRequest(DeviceModel& model);

[[nodiscard]] bool FirstBootOperation(DeviceModel& model);
// Information reads are limited to 125 registers like every other read.
[[nodiscard]] bool BootOperationRequest(DeviceModel& model);
[[nodiscard]] bool NextBootRequest(DeviceModel& model);
// At send time: a loader request whose operation was cancelled while it waited in the queue
// is set up anew from what is still asked (the close that cancelled it), or left without an
// operation so that no frame is built. True when the record was changed.
bool RenewCancelledBootRequest(DeviceModel& model);

}  // namespace veltrona
