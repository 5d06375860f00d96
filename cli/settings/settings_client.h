#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/settings/settings_device.h"
#include "link/link_client.h"
#include "link/link_inbox.h"

namespace veltrona {

// A settings write the device answered with an exception.
struct RefusedWrite {
    std::uint16_t address = 0;  // first register of the request
    std::uint8_t exception = 0;
};

// What became of one write request of the settings block.
enum class WriteState : std::uint8_t { kNotSent, kSent, kAcknowledged, kRefused };

// Follows the device's reports for the settings tool: takes what is read into its view and
// tells when what the tool waits for has arrived, or cannot arrive.
class SettingsClient final : public LinkClient {
  public:
    // Transactions a run of writes may take per request, resends after a lost reply included.
    static constexpr std::size_t kWriteAttempts = 3;

    SettingsClient(const SettingsDevice& device, SettingsViews& views, LinkInbox& inbox,
                   std::ostream& log, bool show_progress);

    // Follows one read of each request of the block, as the cycle makes it once the block is
    // polled once. The pass is done after its last request, or at its first time-out, when
    // the block's reads are stopped so that the cycle goes idle.
    void AwaitPass(std::size_t block, std::string label);
    // Follows the settings writes queued until none is pending.
    void AwaitSettingsWrites(std::string label);
    // Follows the command queued until the device has acknowledged it.
    void AwaitCommand(std::string label);

    bool opened() const { return opened_; }
    bool done() const { return done_; }
    // Empty while nothing has failed.
    const std::string& failure() const { return failure_; }
    bool finished() const { return done_ || !failure_.empty(); }
    // Why the pass just done cannot be taken as it stands; empty when each request brought
    // its registers.
    const std::string& pass_fault() const { return pass_fault_; }
    // Kept across waits.
    const std::vector<RefusedWrite>& refused_writes() const { return refused_; }
    // By request index of the settings block, since the writes were awaited.
    const std::vector<WriteState>& writes() const { return writes_; }

    void OnStatusLine(std::uint16_t code, WallClock::time_point when) override;
    void OnLineLost(WallClock::time_point when) override;
    void OnOpened() override;
    void OnRequestReport(const TransactionReport& report) override;
    void OnTransactionReport(const TransactionReport& report) override;
    void OnFault(const LinkFault& fault) override;
    bool WantsTicks() const override { return false; }

  private:
    enum class Awaiting { kNothing, kPass, kWrites, kCommand };

    void Begin(Awaiting what, std::string label);
    // The read's registers into the block's raw values, whatever the client awaits.
    void KeepRaw(const TransactionReport& report);
    // A read of a block, its registers kept: into the view, and the pass it may belong to.
    void AfterRead(const TransactionReport& report);
    void AfterWrite(const TransactionReport& report);
    void AfterCommand(const TransactionReport& report);
    // Counts a transaction that did not finish the writes; false once they took too many.
    bool CountWrite(std::size_t requests);
    void Progress(std::size_t position, std::size_t maximum);
    void Finish();
    void Fail(std::string reason);

    const SettingsDevice& device_;
    SettingsViews& views_;
    LinkInbox& inbox_;
    std::ostream& log_;
    bool show_progress_;
    Awaiting awaiting_ = Awaiting::kNothing;
    std::string label_;
    std::size_t block_ = 0;
    std::vector<bool> delivered_;
    // By block: every register as last read cleanly.
    std::vector<std::vector<std::uint16_t>> raw_;
    std::string pass_fault_;
    std::size_t write_transactions_ = 0;
    bool opened_ = false;
    bool done_ = false;
    std::string failure_;
    std::vector<RefusedWrite> refused_;
    std::vector<WriteState> writes_;
    std::size_t shown_ = SIZE_MAX;
};

}  // namespace veltrona
