#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/boot_requests.h"
#include "link/catalogue.h"
#include "link/device_model.h"
#include "link/frame_receiver.h"
#include "link/frame_slot.h"
#include "link/held_replies.h"
#include "link/link_client.h"
#include "link/link_inbox.h"
#include "link/port_names.h"
#include "link/port_settings.h"
#include "link/report_pump.h"
#include "link/serial_line.h"
#include "link/traffic_counters.h"
#include "link/transaction_cycle.h"
#include "link/transaction_queue.h"
#include "link/transaction_report.h"
#include "link/transaction_timers.h"
#include "link/worker_host.h"

namespace veltrona {

// Worker state byte.
inline constexpr std::uint8_t kWorkerOpen = 0;
inline constexpr std::uint8_t kWorkerReopen = 1;
inline constexpr std::uint8_t kWorkerRunning = 2;
inline constexpr std::uint8_t kWorkerClose = 3;
inline constexpr std::uint8_t kWorkerOpenFailed = 4;
inline constexpr std::uint8_t kWorkerClosing = 5;
inline constexpr std::uint8_t kWorkerEnded = 6;

// Status codes of the status log.
inline constexpr std::uint16_t kStatusOpened = 0;
inline constexpr std::uint16_t kStatusOpenFailed = 1;
inline constexpr std::uint16_t kStatusClosed = 2;

// How the end of a reply is found. The silence rule is what devices are known to work with;
// by length, a reply ends as soon as its bytes form the whole reply to the request and its
// CRC checks (where the length cannot be known, or the CRC fails, silence still decides).
enum class FrameEnd : std::uint8_t { kSilence, kLength };

// How the worker reads the line besides its port settings.
struct LineMode {
    FrameEnd frame_end = FrameEnd::kSilence;
    // The adapter sends every byte written back ahead of the reply (some RS-485 adapters and
    // transparent converters do): the request's bytes are expected first and taken out.
    bool echo = false;
};

// Starts the worker's thread; the default makes a std::thread. Tests replace it to see a
// failure.
using ThreadLauncher = std::function<std::thread(std::function<void()>)>;

// The port worker thread: owns the line while the port is open, frames replies by silence,
// times out requests and keeps the line quiet between transactions. While it runs it owns the
// device models too: it builds the requests, parses the replies and runs the cycle, and the
// interface changes the models only through the inbox, whose requests it takes between
// transactions. Everything the client hears (reports, status, open and close, a lost line, a
// frame heard, a message) is posted to it in the order it happened; the worker never waits for
// the interface thread.
class TThreadSyncComPort final : public InboxRoute {
  public:
    TThreadSyncComPort(DeviceList& devices, WorkerHost& host, LinkClient& client,
                       std::unique_ptr<SerialLine> line);
    ~TThreadSyncComPort() override;
    TThreadSyncComPort(const TThreadSyncComPort&) = delete;
    TThreadSyncComPort& operator=(const TThreadSyncComPort&) = delete;

    // Interface thread; never waits for a worker that is still running. Starts the worker on
    // the given device path. While a worker that was told to stop is still closing, the start
    // waits for it and runs once it has closed. False while a worker runs and was not told to
    // stop, while a start is already waiting, or when the thread cannot be started (the
    // client hears of it as a fault then).
    bool StartPort(const PortSettings& settings, const std::string& path, LineMode mode = {});
    // Interface thread: the worker closes the port on its next pass and ends; also when the
    // open is still under way. A start still waiting is dropped.
    void StopPort();
    // Interface thread: the cycle begins, once the worker comes to it, when the port is open
    // and the cycle is idle.
    void StartCycle();
    // Interface thread, before StartPort: the inbox whose requests this worker takes while it
    // runs; its route is taken back when the worker goes.
    void AttachInbox(LinkInbox& inbox);
    [[nodiscard]] bool Take(std::function<void()> work) override;
    void Tell(std::function<void()> fn) override { Notify(std::move(fn)); }
    void SetThreadLauncher(ThreadLauncher launcher) { launcher_ = std::move(launcher); }
    // Interface thread, before StartPort: an output that takes a report of every transaction,
    // in the order added, on a thread of the worker's: it must not touch the models, and it
    // may take its time. The worker ends only once its last report has been taken.
    void AddSink(ReportSink& sink) { reports_.Add(sink); }
    // Before StartPort, 0 for no bound: the run ends by itself instead of starting a turn of
    // the first device it polls past this many, so that a bounded run sends nothing beyond
    // its last round, however late its client hears of it.
    void EndAfterTurns(std::uint32_t turns) { turn_limit_ = turns; }
    // Interface thread, before StartPort: where adapters' stable names are looked for.
    void SetStableNameFolder(std::filesystem::path folder) { stable_folder_ = std::move(folder); }

    // Interface thread: as the client was last told.
    bool IsPortOpen() const { return port_open_; }
    // Interface thread: true from StartPort until the thread has nothing left to do but return
    // and all it posted has reached the client.
    bool IsWorkerActive() const {
        return active_.load(std::memory_order_acquire) || ends_told_ != starts_;
    }
    // Interface thread: joins an ended worker so a new one can start; never blocks on a
    // running one.
    void Reap();
    // The cycle has a transaction to go; readable from any thread.
    bool IsCycleBusy() const { return cycle_busy_.load(std::memory_order_acquire); }
    // A frame has begun and not yet ended; readable from any thread.
    bool IsFrameArriving() const { return arriving_.load(std::memory_order_acquire); }
    // Read replies wait to be shown clean; readable from any thread.
    bool IsHoldingReplies() const { return holding_.load(std::memory_order_acquire); }

    std::uint8_t state() const { return state_.load(std::memory_order_acquire); }
    // Reset when the port opens; readable from any thread.
    const DeviceTraffic& traffic(std::size_t device) const {
        return traffic_[std::min(device, traffic_.size() - 1)];
    }

  private:
    // What the worker posts may run after the worker is gone; it checks this first.
    struct Posted {
        std::atomic<bool> alive{true};
        std::atomic<bool> tick_pending{false};
        std::atomic<bool> events_posted{false};
        std::atomic<std::uint16_t> pending_events{0};
    };

    void Run();
    bool TakeRestart();
    void Arm(const PortSettings& settings, const std::string& path, LineMode mode,
             bool wants_ticks);
    // Worker thread: the inbox's requests taken so far.
    void RunInbox();
    void PublishState();
    // Runs fn on the interface thread later, unless the owner is gone by then.
    void Notify(std::function<void()> fn);
    void NotifyOpened(WallClock::time_point when);
    bool OpenLine(bool announce);
    void InitialiseAfterOpen();
    void RunningPass();
    [[nodiscard]] std::int64_t WaitBudget() const;
    void ReadBytes();
    void CompleteFrame();
    // What a frame heard while a request is out did to it.
    enum class Heard : std::uint8_t { kReply, kNoReply, kRefused };
    Heard TakeReply(const FrameSlot& slot);
    Heard TakeFrame(std::size_t device, DeviceModel& model, const FrameSlot& slot,
                    std::int64_t now);
    void DeliverHeldReply();
    void DropFrame(const FrameSlot& slot);
    void TimeOut();
    HeldReplies::Deliver Released();
    void DiscardHeld(std::optional<std::uint8_t> address);
    void Report(std::size_t device, DeviceModel& model, TransactionOutcome outcome, bool clean);
    void Confirm(std::size_t device, DeviceModel& model, bool exception);
    void CountMiss(std::size_t device, DeviceModel& model);
    void FinishTransaction();
    void SendNext();
    // The request is out (or failed to go out): its reply is awaited until TimeWait.
    void AwaitReply();
    // Counts the turns of the first device polled; true for one past the bound.
    [[nodiscard]] bool TurnBeyondLimit(std::size_t device, const TransactionReport& sent);
    void NotifyLineEvents();
    void NotifyTick();
    void ReportStatus(std::uint16_t code);
    std::size_t DeviceIndex(const DeviceModel* model) const;
    // The reconnect: a failed event wait may say the adapter is gone; the line is then looked
    // for again until it is back.
    void TakeWaitError(int error);
    void LoseLine();
    void RetryLostLine();
    void Reconnect();
    DeviceTraffic* TrafficOf(std::size_t device);

    DeviceList& devices_;
    WorkerHost& host_;
    LinkClient& client_;
    std::unique_ptr<SerialLine> line_;
    TransactionQueue queue_;
    TransactionCycle cycle_;

    // Interface thread only.
    bool port_open_ = false;
    // Threads started, and ends the client has heard of.
    std::uint64_t starts_ = 0;
    std::uint64_t ends_told_ = 0;
    LinkInbox* inbox_ = nullptr;
    std::thread thread_;
    ThreadLauncher launcher_;

    // Shared between the threads.
    std::atomic<std::uint8_t> state_{kWorkerEnded};
    std::atomic<bool> run_{false};
    std::atomic<bool> active_{false};
    std::atomic<bool> arriving_{false};
    std::atomic<bool> holding_{false};
    std::atomic<bool> cycle_busy_{false};
    std::shared_ptr<Posted> posted_ = std::make_shared<Posted>();
    // One a device, and one never counted that answers for no device.
    std::array<DeviceTraffic, kDeviceKindCount + 1> traffic_;
    // Filled by the worker, drained by its own thread.
    ReportPump reports_;
    // What the interface thread asks for: whether to run, and a start waiting for the worker
    // to close. The run flag and the active flag change under it too, and the worker decides
    // under it whether to run again or to end, so that a start, a stop or the inbox's work
    // never meets it half way.
    std::mutex control_;
    std::deque<std::function<void()>> work_;
    bool start_waiting_ = false;
    PortSettings next_settings_;
    std::string next_path_;
    LineMode next_mode_;
    bool next_wants_ticks_ = true;

    // Worker thread only (the settings and path are written before the thread starts or
    // under control_ when it runs again).
    PortSettings settings_;
    std::string path_;
    // Where a lost line is looked for: the adapter's stable name when it has one.
    std::string reconnect_path_;
    std::filesystem::path stable_folder_{kStableNameFolder};
    LineMode mode_;
    bool wants_ticks_ = true;
    int last_wait_error_ = 0;
    DeviceModel* current_ = nullptr;
    FrameReceiver receiver_;
    FrameSlot transmit_;
    std::array<std::uint8_t, 4096> read_buffer_{};
    TransactionTimers timers_;
    Wait tick_;
    // What the request out owes the line; a reply taken but held until the quiet after it.
    LoaderQuiet loader_quiet_;
    std::uint32_t turn_limit_ = 0;
    std::size_t first_polled_ = SIZE_MAX;
    std::uint32_t turns_started_ = 0;
    bool settling_ = false;
    TransactionOutcome held_outcome_ = TransactionOutcome::kReply;
    // Read replies taken but not yet shown clean.
    HeldReplies held_;
    // A frame was refused while the request out was waiting for its reply.
    bool refused_ = false;
    // The adapter is gone while the port is open for the user: reopened once a second.
    bool line_lost_ = false;
    Wait reconnect_;
};

}  // namespace veltrona
