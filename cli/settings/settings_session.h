#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <ostream>
#include <string>

#include "cli/line_options.h"
#include "cli/settings/settings_client.h"
#include "cli/settings/settings_device.h"
#include "link/event_loop.h"
#include "link/link_inbox.h"
#include "link/port_worker.h"

namespace veltrona {

// One device alone on the line, driven by the port worker on this thread's event loop. No
// block is polled but the one a step reads, so that the line falls quiet after each step.
class SettingsSession {
  public:
    // Passes of a block a read may take before it fails.
    static constexpr int kReadPasses = 3;

    // `signal` is non-zero once a signal asked the program to end.
    SettingsSession(const LineOptions& line, const SettingsDevice& device, SettingsViews& views,
                    std::ostream& log, bool show_progress,
                    const volatile std::sig_atomic_t& signal);
    ~SettingsSession() { Stop(); }
    SettingsSession(const SettingsSession&) = delete;
    SettingsSession& operator=(const SettingsSession&) = delete;

    // Opens the port; false, with the reason on the log, when it does not open.
    bool Start(const std::string& path);
    // Reads the block into the view from a clean pass: no time-out, no dropped frame and no
    // frame for TimeWait after its last reply, since a reply is matched to its request by
    // length alone and one out of turn would put a chunk in another's place. A pass that is
    // not clean is read again. False, with the reason on the log, when no pass was clean.
    bool ReadBlock(std::size_t block, const std::string& label);
    // Sends the edited settings of the view as the write of the settings block; false, with
    // the reason on the log, when the run stopped before each request was answered.
    bool SendWrites();
    // Sends the command; false, with the reason on the log, when the device did not take it.
    bool SendCommand(std::uint16_t code);
    // Ends the worker and waits until it is inactive: what the client holds is then all that
    // went out and was answered.
    void Stop();

    const SettingsDevice& device() const { return device_; }
    SettingsClient& client() { return client_; }

  private:
    // Runs the loop until `until` holds; false, with the reason on the log, when the run
    // stopped first or the guard ran out.
    bool Wait(const std::function<bool()>& until, std::chrono::steady_clock::duration guard);
    bool Halted() const;
    // Why a wait ended without what it waited for.
    void ReportStop(std::chrono::steady_clock::duration guard) const;
    // The line for TimeWait after a pass, and until every frame begun in it has ended.
    bool Listen();
    // A guard for `transactions` requests that each take their whole TimeWait.
    std::chrono::steady_clock::duration Guard(std::size_t transactions) const;

    const LineOptions& line_;
    const SettingsDevice& device_;
    SettingsViews& views_;
    std::ostream& log_;
    const volatile std::sig_atomic_t& signal_;
    // The worker's; the session asks for what it needs through the inbox once the link runs.
    DeviceList devices_;
    LinkInbox inbox_;
    EventLoop loop_;
    SettingsClient client_;
    TThreadSyncComPort worker_;
};

}  // namespace veltrona
