#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "link/device_model.h"
#include "link/frame_receiver.h"
#include "link/frame_slot.h"
#include "link/frames.h"
#include "link/serial_line.h"
#include "link/transaction_outcome.h"

namespace veltrona {

// One transaction on a line, in the steps the port worker takes over its passes (between them
// it runs the inbox, the ticks, the held replies and the reconnect) and the bus scan takes in
// one go for each probe.

// Writes the request built into the slot and stamps it; true when the line took it. Through
// an adapter that sends it back, its bytes are then owed ahead of the reply.
[[nodiscard]] bool SendRequest(SerialLine& line, FrameReceiver& receiver, FrameSlot& request,
                               bool echo);

// Reads what the line holds into the receiver; true when a byte past the echo went into a
// frame.
[[nodiscard]] bool ReceiveBytes(SerialLine& line, FrameReceiver& receiver,
                                std::span<std::uint8_t> buffer, const FrameSlot& request);

// What a frame heard while the model's request is out makes of it: its one outcome, or none
// when the parser refused it (the request stays out, its exception code as before). A
// gateway's word that the device did not answer ends it unanswered.
[[nodiscard]] std::optional<TransactionOutcome> JudgeReply(DeviceModel& model,
                                                           const FrameSlot& slot,
                                                           ReadValues values);

// Runs the transaction whose request BuildRequest put into the slot on a line nothing else
// reads: sends it, then judges each frame until one ends it or TimeWait (wait_us) runs out. A
// request the line did not take ends at once.
[[nodiscard]] TransactionOutcome RunTransaction(SerialLine& line, FrameReceiver& receiver,
                                                DeviceModel& model, FrameSlot& request,
                                                std::int64_t wait_us, bool echo);

}  // namespace veltrona
