#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "link/boot_report.h"
#include "link/link_client.h"

namespace veltrona {

// Follows a loader run of the inverter from the worker's reports: the information block to
// `out`, progress to `err`, and how the run ended.
class FlashClient : public LinkClient {
  public:
    FlashClient(std::ostream& out, std::ostream& err, bool progress_bar);

    void OnStatusLine(std::uint16_t code, WallClock::time_point when) override;
    void OnLineLost(WallClock::time_point when) override;
    void OnRequestReport(const TransactionReport& report) override;
    void OnTransactionReport(const TransactionReport& report) override;
    void OnBootReport(std::size_t device, const BootReport& report) override;
    void OnFault(const LinkFault& fault) override;
    bool WantsTicks() const override { return false; }

    // What the inverter's loader said to the last step or image asked of it.
    const BootStepResult& step() const { return step_; }

    bool finished() const { return finished_ || open_failed_ || line_lost_; }
    bool open_failed() const { return open_failed_; }
    bool line_lost() const { return line_lost_; }
    bool closed() const { return closed_; }
    // The loader answered the close with success.
    bool close_confirmed() const { return close_confirmed_; }
    // Every program request was answered without exception.
    bool programmed() const { return programmed_; }
    bool loader_opened() const { return opened_; }
    // An open may have been taken without its reply being heard: it timed out, or is still out.
    bool loader_may_be_open() const {
        return !closed_ && (opened_ || open_unanswered_ || open_outstanding_);
    }
    // No programming run was clean: a frame came that no request accounts for.
    bool unclean() const { return unclean_; }
    // The operation the run stopped at, when it failed.
    std::uint16_t failed_operation() const { return failed_operation_; }

  private:
    void ShowProgress(std::uint32_t position, std::uint32_t total, bool failed);

    std::ostream& out_;
    std::ostream& err_;
    bool bar_;
    int last_tenth_ = -1;
    bool finished_ = false;
    bool open_failed_ = false;
    bool line_lost_ = false;
    bool closed_ = false;
    bool close_confirmed_ = false;
    bool programmed_ = false;
    bool opened_ = false;
    bool open_unanswered_ = false;
    bool open_outstanding_ = false;
    bool unclean_ = false;
    std::uint16_t failed_operation_ = 0;
    BootStepResult step_;
};

// Names a loader operation in a failure report.
std::string_view BootOperationName(std::uint16_t operation);

}  // namespace veltrona
