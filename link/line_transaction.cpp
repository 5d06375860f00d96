/*
 * Carries out one Modbus RTU request and reply over a serial line. SendRequest writes and stamps
 * the request, and ReceiveBytes moves the bytes the line has queued into the FrameReceiver, which
 * splits them into frames. JudgeReply turns each frame into an outcome through the parser.
 * RunTransaction chains these steps in a blocking loop that is bounded by a single reply wait.
 */
#include "link/line_transaction.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "link/monotonic_clock.h"
#include "link/transaction_timers.h"

namespace veltrona {

bool SendRequest(SerialLine& line, FrameReceiver& receiver, FrameSlot& request, bool echo) {
    if (!line.Write(request.data, request.length)) return false;
    // The stamp is set only after the line accepted the write.
    request.stamp = std::chrono::system_clock::now();
    // The receiver is told how many echoed bytes to expect before the reply.
    if (echo) receiver.ExpectEcho(request.length);
    return true;
}

bool ReceiveBytes(SerialLine& line, FrameReceiver& receiver, std::span<std::uint8_t> buffer,
                  const FrameSlot& request) {
    const std::size_t queued = line.BytesQueued();
    std::size_t received = 0;
    // A read is tried only when the line reports queued bytes; a failed or empty read reports
    // nothing taken.
    if (queued == 0 || !line.Read(buffer.data(), queued, received, buffer.size()) ||
        received == 0) {
        return false;
    }
    return receiver.Take(buffer.data(), received, request, MonotonicMicros(),
                         std::chrono::system_clock::now());
}

std::optional<TransactionOutcome> JudgeReply(DeviceModel& model, const FrameSlot& slot,
                                             ReadValues values) {
    // The gateway check runs before ParseReply, so a gateway exception ends the transaction as
    // kNoReply rather than kException.
    if (IsGatewayFailure(model, slot)) return TransactionOutcome::kNoReply;
    const std::uint8_t before = model.transaction.exception;
    if (!ParseReply(model, slot, values)) {
        // ParseReply stores the exception code even when it refuses a frame; restoring it means a
        // refused frame changes nothing.
        model.transaction.exception = before;
        return std::nullopt;
    }
    // The reply time is the frame's own stamp, not the time it was judged.
    model.transaction.replied = slot.stamp;
    return model.transaction.exception != 0 ? TransactionOutcome::kException
                                            : TransactionOutcome::kReply;
}

TransactionOutcome RunTransaction(SerialLine& line, FrameReceiver& receiver, DeviceModel& model,
                                  FrameSlot& request, std::int64_t wait_us, bool echo) {
    if (!SendRequest(line, receiver, request, echo)) return TransactionOutcome::kNoReply;
    Wait reply;
    reply.Arm(MonotonicMicros(), wait_us);
    std::array<std::uint8_t, 512> buffer{};
    for (;;) {
        const std::int64_t now = MonotonicMicros();
        // A frame still arriving is closed once the line has stayed silent long enough; then every
        // complete frame is judged in order.
        if (receiver.arriving()) receiver.EndBySilence(now, std::chrono::system_clock::now());
        while (const FrameSlot* frame = receiver.Front()) {
            const std::optional<TransactionOutcome> outcome =
                JudgeReply(model, *frame, ReadValues::kStore);
            // Each frame is popped whether it was taken or refused, so a refused frame is dropped
            // and the wait goes on.
            receiver.Pop();
            if (outcome) return *outcome;
        }
        if (reply.Due(now)) return TransactionOutcome::kNoReply;
        std::uint32_t status = 0;
        std::uint16_t mask = 0;
        int error = 0;
        // The event wait is bounded by what the reply wait and the receiver's silence timer leave,
        // with a floor of 1.
        const std::int64_t budget = receiver.silence().Within(now, reply.Within(now, wait_us));
        if (!line.WaitEvent(status, mask, error, std::max<std::int64_t>(budget, 1))) {
            // A timeout without an error loops back to check the timers; a line error ends the
            // transaction unanswered.
            if (error != 0) return TransactionOutcome::kNoReply;
            continue;
        }
        // The result is ignored because the next pass checks the receiver's frames anyway.
        if ((mask & kEvRxChar) != 0) (void)ReceiveBytes(line, receiver, buffer, request);
    }
}

}  // namespace veltrona
