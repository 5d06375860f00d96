/*
 * Drives one run of the settings tool over the port: builds the device's model, starts the port
 * worker, and turns each read, write or command into a queued request, a started cycle and an
 * event-loop wait until SettingsClient reports the result. Each wait ends early on a client
 * failure, a signal or a stopped worker, and is bounded by a guard sized from the transactions it
 * may take. Start must succeed first; Stop ends the worker.
 */
#include "cli/settings/settings_session.h"

#include "link/serial_port.h"

namespace veltrona {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

// Besides TimeWait and TimeRest, what a transaction may take on a busy machine; the guards
// only end a wait on a worker that stopped moving.
constexpr seconds kTransactionSlack{1};
// The guard's base, added to every wait whatever its transaction count; Start waits with this
// alone.
constexpr seconds kGuardSlack{60};
// How late a signal or a failure is seen while the loop waits.
constexpr std::chrono::milliseconds kCheck{200};

}  // namespace

SettingsSession::SettingsSession(const LineOptions& line, const SettingsDevice& device,
                                 SettingsViews& views, std::ostream& log, bool show_progress,
                                 const volatile std::sig_atomic_t& signal)
    : line_(line),
      device_(device),
      views_(views),
      log_(log),
      signal_(signal),
      devices_(CreateDeviceList(kDeviceKindCount)),
      inbox_(devices_),
      client_(device, views, inbox_, log, show_progress),
      worker_(devices_, loop_, client_, MakeSystemSerialLine()) {
    worker_.AttachInbox(inbox_);
}

bool SettingsSession::Start(const std::string& path) {
    // The model is built at the address the options give for this device's index; when it cannot
    // be, Start fails before the port is opened.
    if (!device_.build(devices_, line_.devices.address[device_.index])) {
        log_ << "veltrona-settings: the " << device_.name << " model cannot be built\n";
        return false;
    }
    inbox_.Enable(device_.index, true);
    // Every block's reads are stopped before the port starts, so the cycle polls nothing until
    // ReadBlock asks for one read of a block.
    for (std::size_t block = 0; block < device_.blocks.size(); ++block)
        inbox_.StopReads(device_.index, static_cast<std::uint16_t>(block));
    if (!worker_.StartPort(line_.settings, path, LineModeOf(line_))) {
        log_ << "veltrona-settings: cannot start the port worker\n";
        return false;
    }
    return Wait([this] { return client_.opened(); }, Guard(0));
}

bool SettingsSession::ReadBlock(std::size_t block, const std::string& label) {
    const DeviceTraffic& traffic = worker_.traffic(device_.index);
    const std::size_t requests = device_.blocks[block].read_requests;
    // A pass is clean only if the client found no fault and the traffic figures show no new
    // time-out or dropped frame; dropped going from 4 to 6 gives "2 frame(s) dropped". A halted
    // wait returns false at once, with no further pass.
    for (int pass = 1; pass <= kReadPasses; ++pass) {
        const TrafficFigures before = traffic.Figures();
        inbox_.ReadOnce(device_.index, static_cast<std::uint16_t>(block));
        client_.AwaitPass(block, label);
        worker_.StartCycle();
        if (!Wait([this] { return client_.done(); }, Guard(requests)) || !Listen()) return false;
        const TrafficFigures after = traffic.Figures();
        std::string fault = client_.pass_fault();
        if (fault.empty() && after.timed_out != before.timed_out) {
            fault = "a request went unanswered";
        } else if (fault.empty() && after.dropped != before.dropped) {
            fault = std::to_string(after.dropped - before.dropped) +
                    " frame(s) dropped: a reply late, repeated or damaged";
        }
        if (fault.empty()) return true;
        log_ << "veltrona-settings: " << label << ", pass " << pass << " of " << kReadPasses << ": "
             << fault << '\n';
    }
    log_ << "veltrona-settings: no clean " << label << " in " << kReadPasses << " passes\n";
    return false;
}

bool SettingsSession::SendWrites() {
    inbox_.Write(device_.index, device_.settings_write(views_));
    client_.AwaitSettingsWrites("write");
    worker_.StartCycle();
    // The guard allows kWriteAttempts transactions per entry of the client's write list, read
    // after AwaitSettingsWrites has begun the wait.
    return Wait([this] { return client_.done(); },
                Guard(SettingsClient::kWriteAttempts * client_.writes().size()));
}

bool SettingsSession::SendCommand(std::uint16_t code) {
    const std::optional<WriteRequest> command = device_.command_write(views_, code);
    // When the device cannot take the command, nothing is queued and no cycle starts.
    if (!command) {
        log_ << "veltrona-settings: the " << device_.name << " cannot take command " << code
             << " now\n";
        return false;
    }
    inbox_.Write(device_.index, *command);
    client_.AwaitCommand("command " + std::to_string(code));
    worker_.StartCycle();
    return Wait([this] { return client_.done(); }, Guard(SettingsClient::kWriteAttempts));
}

bool SettingsSession::Halted() const {
    return !client_.failure().empty() || signal_ != 0 || !worker_.IsWorkerActive();
}

bool SettingsSession::Wait(const std::function<bool()>& until,
                           std::chrono::steady_clock::duration guard) {
    loop_.RunUntil([&] { return until() || Halted(); }, guard, kCheck);
    // A halt wins even when the condition also holds, so a wait ended by a signal or failure is
    // reported as stopped.
    if (!Halted() && until()) return true;
    ReportStop(guard);
    return false;
}

bool SettingsSession::Listen() {
    const microseconds window{line_.settings.TimeWait + 2 * kFrameSilenceMicros};
    // The whole window runs unless the run halts; only then is the line watched until it settles.
    loop_.RunUntil([this] { return Halted(); }, window, kCheck);
    // A frame begun in the window belongs to it (on a network line one with no request out
    // ends only after a wait of silence), and so does what the cycle still reads after a pass
    // that ended early, with the replies not yet shown clean.
    const auto guard = Guard(1);
    const auto settled = [this] {
        return !worker_.IsFrameArriving() && !worker_.IsHoldingReplies() && !worker_.IsCycleBusy();
    };
    loop_.RunUntil([&] { return Halted() || settled(); }, guard, kCheck);
    if (!Halted() && settled()) return true;
    ReportStop(guard);
    return false;
}

void SettingsSession::ReportStop(std::chrono::steady_clock::duration guard) const {
    // Causes are tested in this order, so a signal is reported even when the client also failed.
    if (signal_ != 0) {
        log_ << "veltrona-settings: interrupted\n";
    } else if (!client_.failure().empty()) {
        log_ << "veltrona-settings: " << client_.failure() << '\n';
    } else if (!worker_.IsWorkerActive()) {
        log_ << "veltrona-settings: the port worker ended\n";
    } else {
        log_ << "veltrona-settings: no progress within "
             << std::chrono::duration_cast<seconds>(guard).count() << " s\n";
    }
}

std::chrono::steady_clock::duration SettingsSession::Guard(std::size_t transactions) const {
    const microseconds each{line_.settings.TimeWait + line_.settings.TimeRest};
    // With TimeWait 500000 and TimeRest 100000 microseconds and four transactions, each takes 0.6
    // s plus 1 s slack, 6.4 s in all, for a guard of 66.4 s.
    return kGuardSlack + static_cast<long>(transactions) * (each + kTransactionSlack);
}

void SettingsSession::Stop() {
    worker_.StopPort();
    // The worker leaves within one pass of its loop; it never waits for a reply to end.
    loop_.RunUntil([&] { return !worker_.IsWorkerActive(); }, std::chrono::seconds(10));
}

}  // namespace veltrona
