#include "link/port_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "link/block_engine.h"
#include "link/frames.h"
#include "link/monotonic_clock.h"
#include "link/reread_on_rise.h"

namespace veltrona {
namespace {

// Worker flags, one bit per pending step of the running pass.
constexpr std::uint32_t kLineFree = 0x0002;
constexpr std::uint32_t kShowEvent = 0x0010;
constexpr std::uint32_t kBytesArrived = 0x0020;
constexpr std::uint32_t kReceiving = 0x0040;
constexpr std::uint32_t kFrameComplete = 0x0080;
constexpr std::uint32_t kRequestOut = 0x0200;
constexpr std::uint32_t kTransactionEnded = 0x0800;
constexpr std::uint32_t kResting = 0x1000;

constexpr std::int64_t kTickMicros = 1000;
constexpr std::int64_t kIdleWaitMicros = 20000;
constexpr std::size_t kReadCapacity = 4096;
// Above normal, as the line's timing needs, without starving the rest of the system.
constexpr int kWorkerNice = -10;

// A device missed this many replies in a row is unreachable.
constexpr std::uint8_t kMissesToUnreachable = 5;

// The index of no device: a frame that arrives before any request was sent.
constexpr std::size_t kNoDevice = static_cast<std::size_t>(-1);

std::thread LaunchThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

// Looked for again once a second while the line is lost.
constexpr std::int64_t kReconnectMicros = 1'000'000;

// What the event wait reports when the adapter is gone (unplugged, or the line hung up).
bool IsLineLost(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

// Best effort: an unprivileged user may not raise it, and the link still works.
void RaiseThreadPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
}

}  // namespace

void TThreadSyncComPort::Timer::Start() {
    start = MonotonicMicros();
    running = true;
}

bool TThreadSyncComPort::Timer::Exceeded(std::int64_t micros) const {
    return running && MonotonicMicros() - start > micros;
}

TThreadSyncComPort::TThreadSyncComPort(DeviceList& devices, WorkerHost& host, LinkClient& client,
                                       std::unique_ptr<SerialLine> line)
    : devices_(devices),
      host_(host),
      client_(client),
      line_(std::move(line)),
      cycle_(devices, queue_),
      launcher_(LaunchThread) {}

// The worker never waits for this thread, so it ends within a pass of its loop; what it
// posted and has not yet reached the client is dropped.
TThreadSyncComPort::~TThreadSyncComPort() {
    StopPort();
    if (thread_.joinable()) thread_.join();
    posted_->alive.store(false);
    if (inbox_ != nullptr) inbox_->SetRoute(nullptr);
}

void TThreadSyncComPort::AttachInbox(LinkInbox& inbox) {
    inbox_ = &inbox;
    inbox.SetRoute(this);
}

// Only an active worker takes work, and it runs all it took before it turns inactive.
bool TThreadSyncComPort::Take(std::function<void()> work) {
    std::lock_guard lock(control_);
    if (!active_.load()) return false;
    work_.push_back(std::move(work));
    return true;
}

void TThreadSyncComPort::RunInbox() {
    std::deque<std::function<void()>> taken;
    {
        std::lock_guard lock(control_);
        taken.swap(work_);
    }
    for (auto& work : taken)
        work();
}

bool TThreadSyncComPort::StartPort(const PortSettings& settings, const std::string& path,
                                   LineMode mode) {
    const bool wants_ticks = client_.WantsTicks();
    {
        std::lock_guard lock(control_);
        if (active_.load()) {
            // Only a worker told to stop takes a new start, once it has closed.
            if (run_.load() || start_waiting_) return false;
            next_settings_ = settings;
            next_path_ = path;
            next_mode_ = mode;
            next_wants_ticks_ = wants_ticks;
            start_waiting_ = true;
            return true;
        }
    }
    // No worker is active, and only this thread makes one: the old one is returning.
    Reap();
    Arm(settings, path, mode, wants_ticks);
    active_.store(true);
    ++starts_;
    try {
        thread_ = launcher_([this] { Run(); });
    } catch (const std::system_error&) {
        active_.store(false);
        --starts_;
        run_.store(false);
        state_.store(kWorkerEnded);
        client_.ShowMessage("Ошибка создания потока", "Предупреждение");
        return false;
    }
    return true;
}

void TThreadSyncComPort::StopPort() {
    std::lock_guard lock(control_);
    run_.store(false);
    start_waiting_ = false;
}

// The worker, at its end: a start asked while it was closing becomes its next run; without
// one it is inactive from here on and only returns, so a join never waits for more.
bool TThreadSyncComPort::TakeRestart() {
    std::unique_lock lock(control_);
    while (!work_.empty()) {
        lock.unlock();
        RunInbox();
        lock.lock();
    }
    if (start_waiting_) {
        start_waiting_ = false;
        Arm(next_settings_, next_path_, next_mode_, next_wants_ticks_);
        return true;
    }
    active_.store(false);
    // Posted last: once it has run, the client has heard all the worker told.
    Notify([this] { ++ends_told_; });
    return false;
}

// Set before the worker's next run begins: only one thread touches them at that point.
void TThreadSyncComPort::Arm(const PortSettings& settings, const std::string& path, LineMode mode,
                             bool wants_ticks) {
    settings_ = settings;
    path_ = path;
    mode_ = mode;
    wants_ticks_ = wants_ticks;
    state_.store(kWorkerOpen);
    run_.store(true);
}

// The host keeps posts in one queue, so the client hears these in the order they happened;
// what the client does there holds up no request.
void TThreadSyncComPort::Notify(std::function<void()> fn) {
    host_.Post([posted = posted_, fn = std::move(fn)] {
        if (posted->alive.load()) fn();
    });
}

void TThreadSyncComPort::Reap() {
    if (thread_.joinable() && !active_.load()) thread_.join();
}

void TThreadSyncComPort::StartCycle() {
    (void)Take([this] {
        if (state_.load() == kWorkerRunning && !cycle_.busy()) cycle_.StartCycle();
    });
}

// What the interface thread may read of the worker's state.
void TThreadSyncComPort::PublishState() {
    arriving_.store((flags_ & kReceiving) != 0, std::memory_order_release);
    holding_.store(!held_.empty(), std::memory_order_release);
    cycle_busy_.store(cycle_.busy(), std::memory_order_release);
}

// A model not in the list is no device.
std::size_t TThreadSyncComPort::DeviceIndex(const DeviceModel* model) const {
    for (std::size_t i = 0; i < devices_.models.size(); ++i) {
        if (devices_.models[i].get() == model) return i;
    }
    return kNoDevice;
}

void TThreadSyncComPort::ReportStatus(std::uint16_t code) {
    const auto when = WallClock::now();
    Notify([this, code, when] { client_.OnStatusLine(code, when); });
}

DeviceTraffic* TThreadSyncComPort::TrafficOf(std::size_t device) {
    return device < traffic_.size() ? &traffic_[device] : nullptr;
}

void TThreadSyncComPort::Run() {
    RaiseThreadPriority();
    for (;;) {
        RunInbox();
        switch (state_.load(std::memory_order_acquire)) {
            case kWorkerOpen:
            case kWorkerReopen: {
                const bool announce = state_.load() == kWorkerOpen;
                state_.store(OpenLine(announce) ? kWorkerRunning : kWorkerOpenFailed);
                break;
            }
            case kWorkerRunning:
                RunningPass();
                break;
            case kWorkerClose:
                line_->Close();
                state_.store(kWorkerReopen);
                break;
            case kWorkerOpenFailed:
                line_->Close();
                ReportStatus(kStatusOpenFailed);
                state_.store(kWorkerEnded);
                break;
            case kWorkerClosing:
                line_->Close();
                ReportStatus(kStatusClosed);
                Notify([this] {
                    port_open_ = false;
                    client_.OnClosed();
                });
                state_.store(kWorkerEnded);
                break;
            default:
                reports_.WaitIdle();
                if (TakeRestart()) break;
                return;
        }
    }
}

bool TThreadSyncComPort::OpenLine(bool announce) {
    line_lost_ = false;
    std::string error;
    if (!line_->Open(settings_, path_, error)) {
        Notify([this, error] { client_.ShowMessage(error, "Предупреждение"); });
        return false;
    }
    // Another adapter may take over the old node while this one is out: only its stable name
    // is sure to lead back to it.
    reconnect_path_ = StableDevicePath(path_, stable_folder_);
    if (reconnect_path_.empty()) reconnect_path_ = path_;
    InitialiseAfterOpen();
    if (announce) {
        for (DeviceTraffic& traffic : traffic_)
            traffic.Reset();
    }
    queue_.Clear();
    if (announce) {
        // Whatever the busy bit says: it may still be set from before the last close.
        cycle_.StartCycle();
        NotifyOpened(WallClock::now());
    }
    return true;
}

// The run flag is not set here: it was set by StartPort, and a stop asked while the port
// was opening must not be lost.
void TThreadSyncComPort::InitialiseAfterOpen() {
    posted_->pending_events.store(0);
    for (FrameSlot& slot : ring_)
        ReleaseSlot(slot);
    ring_read_ = 0;
    ring_write_ = 0;
    held_.Clear();
    transmit_.length = 0;
    current_ = nullptr;
    last_wait_error_ = 0;
    silence_.Stop();
    reply_.Stop();
    rest_.Stop();
    quiet_.Stop();
    quiet_needed_ = false;
    quiet_micros_ = kFrameSilenceMicros;
    loader_quiet_ = {};
    settling_ = false;
    echo_owed_ = 0;
    // Over a network the silence rule would cut replies the network delayed; what no length
    // ends is ended by a pause as long as a reply may take.
    splits_frames_ = line_->SplitsFrames();
    frame_silence_micros_ = splits_frames_
                                ? std::max<std::int64_t>(kFrameSilenceMicros, settings_.TimeWait)
                                : kFrameSilenceMicros;
    tick_.Start();
    flags_ = kLineFree;
}

// The port stays open for the user; the device is looked for again once a second. Nothing
// can answer meanwhile, so every enabled device is shown unreachable at once rather than
// after five time-outs of each; a reply after the reconnect clears its mark as usual.
void TThreadSyncComPort::LoseLine() {
    line_->Close();
    line_lost_ = true;
    reconnect_.Start();
    // Nothing heard before the loss counts after it: the frame under way and the replies not
    // yet shown clean go, and the request out ends unanswered.
    ForgetFrames();
    if (flags_ & kRequestOut) {
        reply_.Stop();
        flags_ = (flags_ & ~kRequestOut) | kTransactionEnded;
    }
    const auto when = WallClock::now();
    DiscardHeld(std::nullopt);
    for (const auto& model : devices_.models) {
        if (model != nullptr && IsEnabled(*model)) model->transaction.state |= kStateUnreachable;
    }
    if (!reports_.empty()) reports_.PushLineLost();
    Notify([this, when] { client_.OnLineLost(when); });
}

void TThreadSyncComPort::Reconnect() {
    std::string error;
    if (!line_->Open(settings_, reconnect_path_, error)) {
        line_->Close();
        reconnect_.Start();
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

void TThreadSyncComPort::NotifyOpened(WallClock::time_point when) {
    Notify([this, when] {
        port_open_ = true;
        client_.OnStatusLine(kStatusOpened, when);
        client_.OnOpened();
    });
}

void TThreadSyncComPort::ForgetFrames() {
    for (FrameSlot& slot : ring_)
        ReleaseSlot(slot);
    ring_read_ = 0;
    ring_write_ = 0;
    silence_.Stop();
    echo_owed_ = 0;
    flags_ &= ~(kReceiving | kFrameComplete);
}

void TThreadSyncComPort::ReleaseSlot(FrameSlot& slot) {
    slot.length = 0;
    slot.ready = false;
    slot.overflowed = false;
}

void TThreadSyncComPort::RunningPass() {
    // A stop closes at once: nothing more is sent, taken in or reconnected.
    if (!run_.load(std::memory_order_acquire)) {
        state_.store(kWorkerClosing);
        return;
    }

    std::uint32_t status = 0;
    std::uint16_t mask = 0;
    int error = 0;
    if (line_lost_) {
        // Nothing to wait on: the timers alone run, and the device is looked for again.
        std::this_thread::sleep_for(std::chrono::microseconds(WaitBudget()));
        if (reconnect_.Exceeded(kReconnectMicros)) Reconnect();
    } else if (line_->WaitEvent(status, mask, error, WaitBudget())) {
        flags_ |= kShowEvent;
        if (mask & kEvRxChar) flags_ |= kBytesArrived;
        posted_->pending_events.fetch_or(mask);
    } else if (error != 0) {
        if (error != last_wait_error_) {
            last_wait_error_ = error;
            const auto when = WallClock::now();
            Notify([this, error, when] { client_.OnWaitError(error, when); });
        }
        if (IsLineLost(error)) LoseLine();
    }
    if (const std::size_t refused = line_lost_ ? 0 : line_->TakeDroppedFrames()) {
        if (DeviceTraffic* traffic = TrafficOf(DeviceIndex(current_))) {
            for (std::size_t i = 0; i < refused; ++i)
                traffic->CountDropped();
        }
    }

    if (flags_ & kBytesArrived) ReadBytes();
    if ((flags_ & kReceiving) && silence_.Exceeded(frame_silence_micros_)) CloseFrame();
    if (flags_ & kShowEvent) {
        flags_ &= ~kShowEvent;
        NotifyLineEvents();
    }
    if (flags_ & kFrameComplete) CompleteFrame();
    if ((flags_ & kRequestOut) && reply_.Exceeded(settings_.TimeWait)) {
        reply_.Stop();
        flags_ = (flags_ & ~kRequestOut) | kTransactionEnded;
    }
    if (flags_ & kTransactionEnded) TimeOut();
    if ((flags_ & kResting) && rest_.Exceeded(settings_.TimeRest)) {
        rest_.Stop();
        flags_ = (flags_ & ~kResting) | kLineFree;
    }
    // A frame still arriving belongs to the last request: nothing goes out over it.
    if (quiet_needed_ && quiet_.Exceeded(quiet_micros_)) {
        quiet_needed_ = false;
        quiet_.Stop();
        if (settling_) DeliverHeldReply();
    }
    // Replies that no other shape follows are shown clean by a wait with no frame refused (a
    // refused one leaves them to the end of the request out).
    if (!held_.empty() && !(flags_ & kReceiving) && !refused_) {
        const std::int64_t until = MonotonicMicros() - settings_.TimeWait;
        if (held_.oldest() <= until) held_.Release(until, Released());
    }
    if ((flags_ & kLineFree) && !(flags_ & kReceiving) && !quiet_needed_) SendNext();
    if (wants_ticks_ && tick_.Exceeded(kTickMicros)) {
        NotifyTick();
        tick_.Start();
    }
    PublishState();
}

// The event wait lasts until the nearest timer is due, so the loop keeps each timer to
// within its wait without waking every millisecond for nothing; the cap bounds how late a
// close or a newly queued request is seen.
std::int64_t TThreadSyncComPort::WaitBudget() const {
    const std::int64_t now = MonotonicMicros();
    std::int64_t budget = kIdleWaitMicros;
    const auto until = [&](const Timer& timer, std::int64_t limit) {
        if (timer.running) budget = std::min(budget, timer.start + limit + 1 - now);
    };
    if (flags_ & kReceiving) until(silence_, frame_silence_micros_);
    if (flags_ & kRequestOut) until(reply_, settings_.TimeWait);
    if (flags_ & kResting) until(rest_, settings_.TimeRest);
    if (quiet_needed_) until(quiet_, quiet_micros_);
    if (wants_ticks_) until(tick_, kTickMicros);
    if (line_lost_) until(reconnect_, kReconnectMicros);
    if (!held_.empty()) budget = std::min(budget, held_.oldest() + settings_.TimeWait + 1 - now);
    return std::clamp<std::int64_t>(budget, 0, kIdleWaitMicros);
}

void TThreadSyncComPort::ReadBytes() {
    flags_ &= ~kBytesArrived;
    const std::size_t queued = line_->BytesQueued();
    std::size_t received = 0;
    if (queued == 0 || !line_->Read(read_buffer_.data(), queued, received, kReadCapacity) ||
        received == 0) {
        return;  // no byte, no frame
    }
    const std::size_t echo = TakeEcho(received);
    if (echo == received) return;  // the echo alone: no frame has begun
    FrameSlot& slot = ring_[ring_write_];
    const std::size_t room = slot.capacity - slot.length;
    const std::size_t kept = std::min(received - echo, room);
    if (kept < received - echo) slot.overflowed = true;
    std::memcpy(slot.data + slot.length, read_buffer_.data() + echo, kept);
    slot.length = static_cast<std::uint16_t>(slot.length + kept);
    silence_.Start();
    if (quiet_needed_) quiet_.Start();
    flags_ |= kReceiving;
    if (mode_.frame_end == FrameEnd::kLength || splits_frames_) EndRepliesByLength();
}

// A reply ends at its length; what follows it in the same bytes is a frame of its own (a
// copy of the reply ends at its length too, so that it is heard and dropped at once).
void TThreadSyncComPort::EndRepliesByLength() {
    for (;;) {
        FrameSlot& slot = ring_[ring_write_];
        if (slot.overflowed) return;
        const std::size_t end = ReplyEnd(transmit_.data, transmit_.length, slot.data, slot.length);
        if (end == 0) return;
        const std::size_t rest = slot.length - end;
        slot.length = static_cast<std::uint16_t>(end);
        CloseFrame();
        if (rest == 0) return;
        FrameSlot& next = ring_[ring_write_];
        std::memcpy(next.data, slot.data + end, rest);
        next.length = static_cast<std::uint16_t>(rest);
        silence_.Start();
        flags_ |= kReceiving;
    }
}

// How many of the bytes received are the adapter's echo of the request. An echo that
// differs is no echo: what matched goes back in front of the bytes, which are then framed as
// they are (a reply that came without its echo is taken; anything else is refused and
// counted dropped).
std::size_t TThreadSyncComPort::TakeEcho(std::size_t received) {
    std::size_t taken = 0;
    while (echo_owed_ > 0 && taken < received) {
        if (read_buffer_[taken] != transmit_.data[echo_taken_]) {
            FrameSlot& slot = ring_[ring_write_];
            const std::size_t back =
                std::min<std::size_t>(echo_taken_, slot.capacity - slot.length);
            std::memcpy(slot.data + slot.length, transmit_.data, back);
            slot.length = static_cast<std::uint16_t>(slot.length + back);
            echo_owed_ = 0;
            return taken;
        }
        ++taken;
        ++echo_taken_;
        --echo_owed_;
    }
    return taken;
}

void TThreadSyncComPort::CloseFrame() {
    silence_.Stop();
    FrameSlot& slot = ring_[ring_write_];
    slot.stamp = WallClock::now();
    slot.ready = true;
    ring_write_ = static_cast<std::uint16_t>((ring_write_ + 1) % ring_.size());
    flags_ = (flags_ & ~kReceiving) | kFrameComplete;
}

void TThreadSyncComPort::CompleteFrame() {
    flags_ &= ~kFrameComplete;
    while (ring_[ring_read_].ready) {
        FrameSlot& slot = ring_[ring_read_];
        if (!(flags_ & kRequestOut)) {
            // A late reply or a frame nobody asked for.
            DropFrame(slot);
        } else {
            const Heard heard = TakeReply(slot);
            if (heard != Heard::kRefused) {
                reply_.Stop();
                flags_ &= ~kRequestOut;
            }
            if (heard == Heard::kNoReply) flags_ |= kTransactionEnded;
            if (heard == Heard::kReply && !settling_) FinishTransaction();
        }
        ReleaseSlot(slot);
        ring_read_ = static_cast<std::uint16_t>((ring_read_ + 1) % ring_.size());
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
        quiet_needed_ = true;
        quiet_micros_ = settings_.TimeWait;
        quiet_.Start();
    }
    return heard;
}

TThreadSyncComPort::Heard TThreadSyncComPort::TakeFrame(std::size_t device, DeviceModel& model,
                                                        const FrameSlot& slot, std::int64_t now) {
    if (IsGatewayFailure(model, slot)) return Heard::kNoReply;
    const std::uint8_t before = model.transaction.exception;
    const bool hold = model.transaction.operation == kOpRead;
    if (!ParseReply(model, slot, hold ? ReadValues::kHold : ReadValues::kStore)) {
        refused_ = true;
        model.transaction.exception = before;
        NoteStrayFrame(model);
        if (CheckCrc(slot.data, slot.length)) DiscardHeld(slot.data[0]);
        return Heard::kRefused;
    }
    model.transaction.replied = slot.stamp;
    const bool exception = model.transaction.exception != 0;
    held_outcome_ = exception ? TransactionOutcome::kException : TransactionOutcome::kReply;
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
    flags_ &= ~kTransactionEnded;
    DeviceModel* model = current_;
    const std::size_t device = DeviceIndex(model);
    // A late reply may still come within a wait: the line must be quiet that long first, so
    // that it is heard and dropped rather than taken for the next request.
    quiet_needed_ = true;
    quiet_micros_ = settings_.TimeWait;
    quiet_.Start();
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
    rest_.Start();
    flags_ |= kResting;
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
    current_ = model;
    refused_ = false;
    // A request that could not be written (the port dropped what part of it it held) ends
    // unanswered after TimeWait like one the device ignores, so a dead line turns the devices
    // unreachable instead of retrying for ever; the quiet gap after the time-out keeps the
    // next frame apart from whatever part went out.
    if (line_lost_ || !line_->Write(transmit_.data, transmit_.length)) {
        reply_.Start();
        flags_ = (flags_ & ~kLineFree) | kRequestOut;
        return;
    }
    transmit_.stamp = WallClock::now();
    if (mode_.echo) {
        echo_taken_ = 0;
        echo_owed_ = transmit_.length;
    }
    if (DeviceTraffic* traffic = TrafficOf(device)) traffic->CountRequest();
    model->transaction.requested = transmit_.stamp;
    Notify([this, device, frame = transmit_, report = SentReportOf(device, *model)] {
        client_.OnSent(device, frame);
        client_.OnRequestReport(report);
    });
    reply_.Start();
    flags_ = (flags_ & ~kLineFree) | kRequestOut;
}

void TThreadSyncComPort::NotifyLineEvents() {
    if (posted_->events_posted.exchange(true)) return;  // the one in flight takes these too
    host_.Post([this, posted = posted_] {
        if (!posted->alive.load()) return;
        posted->events_posted.store(false);
        const std::uint16_t mask = posted->pending_events.exchange(0);
        if (mask != 0) client_.OnLineEvents(mask);
    });
}

void TThreadSyncComPort::NotifyTick() {
    if (posted_->tick_pending.exchange(true)) return;
    host_.Post([this, posted = posted_] {
        if (!posted->alive.load()) return;
        posted->tick_pending.store(false);
        client_.OnTick();
    });
}

}  // namespace veltrona
