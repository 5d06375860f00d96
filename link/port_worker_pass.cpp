#include "link/port_worker.h"

#include <algorithm>
#include <optional>

#include "link/block_engine.h"
#include "link/frames.h"
#include "link/line_transaction.h"
#include "link/monotonic_clock.h"
#include "link/reread_on_rise.h"

// The running pass of the port worker: the line's events, the frames heard, and each
// transaction from its request to its one outcome.
namespace veltrona {
namespace {

constexpr std::int64_t kIdleWaitMicros = 20000;
// A device missed this many replies in a row is unreachable.
constexpr std::uint8_t kMissesToUnreachable = 5;

}  // namespace

void TThreadSyncComPort::RunningPass() {
    // A stop closes at once: nothing more is sent, taken in or reconnected.
    if (!run_.load(std::memory_order_acquire)) {
        state_.store(kWorkerClosing);
        return;
    }

    std::uint32_t status = 0;
    std::uint16_t mask = 0;
    int error = 0;
    bool event = false;
    if (line_lost_) {
        RetryLostLine();
    } else if (line_->WaitEvent(status, mask, error, WaitBudget())) {
        event = true;
        posted_->pending_events.fetch_or(mask);
    } else if (error != 0) {
        TakeWaitError(error);
    }
    if (const std::size_t refused = line_lost_ ? 0 : line_->TakeDroppedFrames()) {
        if (DeviceTraffic* traffic = TrafficOf(DeviceIndex(current_))) {
            for (std::size_t i = 0; i < refused; ++i)
                traffic->CountDropped();
        }
    }

    if (event && (mask & kEvRxChar)) ReadBytes();
    if (receiver_.arriving()) receiver_.EndBySilence(MonotonicMicros(), WallClock::now());
    if (event) NotifyLineEvents();
    if (receiver_.Front() != nullptr) CompleteFrame();
    if (timers_.reply.Due(MonotonicMicros())) {
        timers_.reply.Disarm();
        timers_.ended = true;
    }
    if (timers_.ended) TimeOut();
    if (timers_.rest.Due(MonotonicMicros())) {
        timers_.rest.Disarm();
        timers_.line_free = true;
    }
    // A frame still arriving belongs to the last request: nothing goes out over it.
    if (timers_.quiet.Due(MonotonicMicros())) {
        timers_.quiet.Disarm();
        if (settling_) DeliverHeldReply();
    }
    // Replies that no other shape follows are shown clean by a wait with no frame refused (a
    // refused one leaves them to the end of the request out).
    if (!held_.empty() && !receiver_.arriving() && !refused_) {
        const std::int64_t until = MonotonicMicros() - settings_.TimeWait;
        if (held_.oldest() <= until) held_.Release(until, Released());
    }
    if (timers_.line_free && !receiver_.arriving() && !timers_.quiet.armed) SendNext();
    if (tick_.Due(MonotonicMicros())) {
        NotifyTick();
        tick_.Restart(MonotonicMicros());
    }
    PublishState();
}

// The event wait lasts until the nearest timer is due, so the loop keeps each timer to
// within its wait without waking every millisecond for nothing; the cap bounds how late a
// close or a newly queued request is seen.
std::int64_t TThreadSyncComPort::WaitBudget() const {
    const std::int64_t now = MonotonicMicros();
    std::int64_t budget = receiver_.silence().Within(now, kIdleWaitMicros);
    budget = tick_.Within(now, timers_.Within(now, budget));
    if (line_lost_) budget = reconnect_.Within(now, budget);
    if (!held_.empty()) budget = std::min(budget, held_.oldest() + settings_.TimeWait + 1 - now);
    return std::clamp<std::int64_t>(budget, 0, kIdleWaitMicros);
}

void TThreadSyncComPort::ReadBytes() {
    if (!ReceiveBytes(*line_, receiver_, read_buffer_, transmit_)) return;
    if (timers_.quiet.armed) timers_.quiet.Restart(MonotonicMicros());
}

void TThreadSyncComPort::CompleteFrame() {
    while (const FrameSlot* slot = receiver_.Front()) {
        if (!timers_.reply.armed) {
            // A late reply or a frame nobody asked for.
            DropFrame(*slot);
        } else {
            const Heard heard = TakeReply(*slot);
            if (heard != Heard::kRefused) timers_.reply.Disarm();
            if (heard == Heard::kNoReply) timers_.ended = true;
            if (heard == Heard::kReply && !settling_) FinishTransaction();
        }
        receiver_.Pop();
    }
}

// Only a frame the parser accepts ends the transaction; a refused one is dropped and the
// request stays out, so that the device's own reply may still come within the wait. A
// gateway's word that the device did not answer ends it unanswered. A read reply is held
// until the line has shown it clean; one that owes the line a quiet is taken now and handed
// on once the quiet has been kept.
TThreadSyncComPort::Heard TThreadSyncComPort::TakeReply(const FrameSlot& slot) {
    DeviceModel* model = current_;
    const std::size_t device = DeviceIndex(model);
    const std::int64_t now = MonotonicMicros();
    Heard heard = Heard::kRefused;
    if (model != nullptr) {
        Notify([this, frame = slot] { client_.OnReceived(frame); });
        heard = TakeFrame(device, *model, slot, now);
    }
    if (heard == Heard::kRefused) {
        if (DeviceTraffic* traffic = TrafficOf(device)) traffic->CountDropped();
    }
    if (heard == Heard::kReply && loader_quiet_.after_reply) {
        settling_ = true;
        timers_.quiet.Arm(MonotonicMicros(), settings_.TimeWait);
    }
    return heard;
}

TThreadSyncComPort::Heard TThreadSyncComPort::TakeFrame(std::size_t device, DeviceModel& model,
                                                        const FrameSlot& slot, std::int64_t now) {
    const bool hold = model.transaction.operation == kOpRead;
    const std::optional<TransactionOutcome> outcome =
        JudgeReply(model, slot, hold ? ReadValues::kHold : ReadValues::kStore);
    if (!outcome) {
        refused_ = true;
        NoteStrayFrame(model);
        if (CheckCrc(slot.data, slot.length)) DiscardHeld(slot.data[0]);
        return Heard::kRefused;
    }
    if (*outcome == TransactionOutcome::kNoReply) return Heard::kNoReply;
    held_outcome_ = *outcome;
    const bool exception = *outcome == TransactionOutcome::kException;
    // Any reply displaced by one before would have been refused for this one.
    held_.ReleaseOtherShapes(model, Released());
    if (hold) {
        held_.Hold(device, model, slot, held_outcome_, now);
        cycle_.AfterReply();
        return Heard::kReply;
    }
    Confirm(device, model, exception);
    if (loader_quiet_.after_reply) return Heard::kReply;
    Report(device, model, held_outcome_, true);
    cycle_.AfterReply();
    return Heard::kReply;
}

HeldReplies::Deliver TThreadSyncComPort::Released() {
    return [this](std::size_t device, DeviceModel& model, TransactionOutcome outcome) {
        Confirm(device, model, outcome == TransactionOutcome::kException);
        Report(device, model, outcome, true);
    };
}

void TThreadSyncComPort::DiscardHeld(std::optional<std::uint8_t> address) {
    held_.Discard(address,
                  [this](std::size_t device, DeviceModel& model, TransactionOutcome outcome) {
                      CountMiss(device, model);
                      Report(device, model, outcome, false);
                  });
}

// The transaction's one outcome, to the client and then to every sink.
void TThreadSyncComPort::Report(std::size_t device, DeviceModel& model, TransactionOutcome outcome,
                                bool clean) {
    FollowRereadWatch(model, outcome);
    std::optional<BootReport> boot = FollowBootReply(model, outcome);
    TransactionReport report = ReportOf(device, model, outcome, clean);
    report.boot = std::move(boot);
    if (!reports_.empty()) reports_.Push(report);
    Notify([this, report = std::move(report)] { client_.OnTransactionReport(report); });
}

// The device answered: it is reachable again.
void TThreadSyncComPort::Confirm(std::size_t device, DeviceModel& model, bool exception) {
    model.failures = 0;
    model.transaction.state &= static_cast<std::uint8_t>(~kStateUnreachable);
    if (DeviceTraffic* traffic = TrafficOf(device)) traffic->CountReply(exception);
}

// The last of kMissesToUnreachable misses in a row marks the device unreachable.
void TThreadSyncComPort::CountMiss(std::size_t device, DeviceModel& model) {
    if (model.failures + 1 >= kMissesToUnreachable) {
        model.transaction.state |= kStateUnreachable;
    } else {
        ++model.failures;
    }
    if (DeviceTraffic* traffic = TrafficOf(device)) traffic->CountTimeout();
}

void TThreadSyncComPort::DeliverHeldReply() {
    settling_ = false;
    DeviceModel* model = current_;
    const std::size_t device = DeviceIndex(model);
    if (model != nullptr) Report(device, *model, held_outcome_, true);
    cycle_.AfterReply();
    FinishTransaction();
}

// A frame that belongs to no request may have displaced the replies held for its address.
void TThreadSyncComPort::DropFrame(const FrameSlot& slot) {
    DeviceModel* model = current_;
    if (DeviceTraffic* traffic = TrafficOf(DeviceIndex(model))) traffic->CountDropped();
    const bool whole = CheckCrc(slot.data, slot.length);
    if (model != nullptr) NoteStrayFrame(*model);
    if (whole) DiscardHeld(slot.data[0]);
}

void TThreadSyncComPort::TimeOut() {
    timers_.ended = false;
    DeviceModel* model = current_;
    const std::size_t device = DeviceIndex(model);
    // A late reply may still come within a wait: the line must be quiet that long first, so
    // that it is heard and dropped rather than taken for the next request.
    timers_.quiet.Arm(MonotonicMicros(), settings_.TimeWait);
    // A wait with no frame shows the replies before it clean; a refused frame in it may have
    // been the end of a run of displaced ones.
    if (refused_) {
        DiscardHeld(std::nullopt);
    } else {
        held_.Release(MonotonicMicros(), Released());
    }
    if (model != nullptr) {
        CountMiss(device, *model);
        Report(device, *model, TransactionOutcome::kNoReply, false);
    }
    cycle_.AfterTimeout();
    FinishTransaction();
}

void TThreadSyncComPort::FinishTransaction() {
    queue_.Finish();
    timers_.rest.Arm(MonotonicMicros(), settings_.TimeRest);
}

void TThreadSyncComPort::SendNext() {
    DeviceModel* model = queue_.Take();
    if (model == nullptr) return;
    const std::size_t device = DeviceIndex(model);
    RenewCancelledBootRequest(*model);
    BuildRequest(*model, transmit_);
    loader_quiet_ = LoaderQuietOf(*model);
    if (transmit_.length == 0) {
        // Nothing sound to send: skip the request without waiting for a reply.
        queue_.Finish();
        cycle_.AfterReply();
        return;
    }
    const TransactionReport sent = SentReportOf(device, *model);
    if (TurnBeyondLimit(device, sent)) {
        queue_.Finish();
        run_.store(false);
        return;
    }
    current_ = model;
    refused_ = false;
    // A request that could not be written (the port dropped what part of it it held) ends
    // unanswered after TimeWait like one the device ignores, so a dead line turns the devices
    // unreachable instead of retrying for ever; the quiet gap after the time-out keeps the
    // next frame apart from whatever part went out.
    if (line_lost_ || !SendRequest(*line_, receiver_, transmit_, mode_.echo)) {
        AwaitReply();
        return;
    }
    if (DeviceTraffic* traffic = TrafficOf(device)) traffic->CountRequest();
    model->transaction.requested = transmit_.stamp;
    Notify([this, device, frame = transmit_, report = sent] {
        client_.OnSent(device, frame);
        client_.OnRequestReport(report);
    });
    AwaitReply();
}

bool TThreadSyncComPort::TurnBeyondLimit(std::size_t device, const TransactionReport& sent) {
    if (first_polled_ == SIZE_MAX) first_polled_ = device;
    if (device != first_polled_ || !StartsTurn(sent)) return false;
    ++turns_started_;
    return turn_limit_ != 0 && turns_started_ > turn_limit_;
}

void TThreadSyncComPort::AwaitReply() {
    timers_.line_free = false;
    timers_.reply.Arm(MonotonicMicros(), settings_.TimeWait);
}

}  // namespace veltrona
