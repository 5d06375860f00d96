#include "link/port_worker.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "link/monotonic_clock.h"

// The reconnect of the port worker: a failed event wait that says the adapter is gone, the
// search for it while the port stays open for the user, and its return.
namespace veltrona {
namespace {

// Looked for again once a second while the line is lost.
constexpr std::int64_t kReconnectMicros = 1'000'000;

// What the event wait reports when the adapter is gone (unplugged, or the line hung up).
bool IsLineLost(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

}  // namespace

void TThreadSyncComPort::TakeWaitError(int error) {
    if (error != last_wait_error_) {
        last_wait_error_ = error;
        const auto when = WallClock::now();
        Notify([this, error, when] { client_.OnWaitError(error, when); });
    }
    if (IsLineLost(error)) LoseLine();
}

// The port stays open for the user; the device is looked for again once a second. Nothing
// can answer meanwhile, so every enabled device is shown unreachable at once rather than
// after five time-outs of each; a reply after the reconnect clears its mark as usual.
void TThreadSyncComPort::LoseLine() {
    line_->Close();
    line_lost_ = true;
    reconnect_.Arm(MonotonicMicros(), kReconnectMicros);
    // Nothing heard before the loss counts after it: the frame under way and the replies not
    // yet shown clean go, and the request out ends unanswered.
    receiver_.Clear();
    if (timers_.reply.armed) {
        timers_.reply.Disarm();
        timers_.ended = true;
    }
    const auto when = WallClock::now();
    DiscardHeld(std::nullopt);
    for (const auto& model : devices_.models) {
        if (model != nullptr && IsEnabled(*model)) model->transaction.state |= kStateUnreachable;
    }
    if (!reports_.empty()) reports_.PushLineLost();
    Notify([this, when] { client_.OnLineLost(when); });
}

// Nothing to wait on: the timers alone run, and the device is looked for again.
void TThreadSyncComPort::RetryLostLine() {
    std::this_thread::sleep_for(std::chrono::microseconds(WaitBudget()));
    if (reconnect_.Due(MonotonicMicros())) Reconnect();
}

void TThreadSyncComPort::Reconnect() {
    if (line_->Open(settings_, reconnect_path_).failed()) {
        line_->Close();
        reconnect_.Restart(MonotonicMicros());
        return;
    }
    line_lost_ = false;
    const int reported = last_wait_error_;
    InitialiseAfterOpen();
    last_wait_error_ = reported;  // the same failure again is no news
    queue_.Clear();
    // A stop asked meanwhile closes the port on the next pass: no reopen is reported first.
    if (!run_.load()) return;
    cycle_.StartCycle();
    NotifyOpened(WallClock::now());
}

}  // namespace veltrona
