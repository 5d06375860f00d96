#include "link/port_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "link/monotonic_clock.h"

namespace veltrona {
namespace {

constexpr std::int64_t kTickMicros = 1000;
// Above normal, as the line's timing needs, without starving the rest of the system.
constexpr int kWorkerNice = -10;

// The index of no device: a frame that arrives before any request was sent.
constexpr std::size_t kNoDevice = static_cast<std::size_t>(-1);

std::thread LaunchThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

// Best effort: an unprivileged user may not raise it, and the link still works.
void RaiseThreadPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
}

}  // namespace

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
        client_.OnFault({LinkFaultCode::kThreadNotStarted, 0, {}});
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
    first_polled_ = SIZE_MAX;
    turns_started_ = 0;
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
    arriving_.store(receiver_.arriving(), std::memory_order_release);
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
    if (LinkFault fault = line_->Open(settings_, path_); fault.failed()) {
        Notify([this, fault = std::move(fault)] { client_.OnFault(fault); });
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
    receiver_.Clear();
    held_.Clear();
    transmit_.length = 0;
    current_ = nullptr;
    last_wait_error_ = 0;
    timers_ = {};
    loader_quiet_ = {};
    settling_ = false;
    // Over a network the silence rule would cut replies the network delayed; what no length
    // ends is ended by a pause as long as a reply may take.
    const bool splits_frames = line_->SplitsFrames();
    receiver_.Configure(splits_frames
                            ? std::max<std::int64_t>(kFrameSilenceMicros, settings_.TimeWait)
                            : kFrameSilenceMicros,
                        mode_.frame_end == FrameEnd::kLength || splits_frames);
    if (wants_ticks_) {
        tick_.Arm(MonotonicMicros(), kTickMicros);
    } else {
        tick_.Disarm();
    }
    timers_.line_free = true;
}

void TThreadSyncComPort::NotifyOpened(WallClock::time_point when) {
    Notify([this, when] {
        port_open_ = true;
        client_.OnStatusLine(kStatusOpened, when);
        client_.OnOpened();
    });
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
