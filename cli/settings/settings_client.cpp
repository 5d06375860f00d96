/*
 * Follows the link worker's transaction reports to drive one awaited step: a clean read pass over
 * a block, the write of the settings block, or a single command. A caller arms a step with
 * AwaitPass, AwaitSettingsWrites or AwaitCommand. OnTransactionReport then routes each report for
 * this device to AfterRead, AfterWrite or AfterCommand, which end the step through Finish or Fail.
 * Every read report is kept in raw_, with one vector per block, even when no step awaits it. Write
 * requests move from not sent to sent on request reports, and to acknowledged or refused on their
 * replies.
 */
#include "cli/settings/settings_client.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "link/port_worker.h"
#include "ui/link_texts.h"

namespace veltrona {
namespace {

std::string Hex(std::uint32_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
    return text;
}

// The write request of the settings block that the report's transaction carries.
std::size_t WriteRequestOf(const TransactionReport& report, const BlockLayout& block) {
    // For example, with base 0x2800, a report whose first register is 0x2820 and a write_chunk of
    // 16 gives request 2.
    return (report.first - report.base) / block.write_chunk;
}

}  // namespace

SettingsClient::SettingsClient(const SettingsDevice& device, SettingsViews& views, LinkInbox& inbox,
                               std::ostream& log, bool show_progress)
    : device_(device), views_(views), inbox_(inbox), log_(log), show_progress_(show_progress) {
    // One zeroed vector per block, sized to its count, so KeepRaw can index by report.block.
    for (const BlockLayout& block : device.blocks)
        raw_.emplace_back(block.count, 0);
}

void SettingsClient::Begin(Awaiting what, std::string label) {
    awaiting_ = what;
    label_ = std::move(label);
    done_ = false;
    // SIZE_MAX marks that no progress has been printed yet. Finish and Fail end the progress line
    // only when something was printed.
    shown_ = SIZE_MAX;
}

void SettingsClient::AwaitPass(std::size_t block, std::string label) {
    Begin(Awaiting::kPass, std::move(label));
    block_ = block;
    // One flag per register of the block, set only by clean replies, so the end of the block can
    // tell whether the whole pass arrived.
    delivered_.assign(device_.blocks[block].count, false);
    pass_fault_.clear();
}

void SettingsClient::AwaitSettingsWrites(std::string label) {
    Begin(Awaiting::kWrites, std::move(label));
    write_transactions_ = 0;
    // One state per write request of the settings block. Each starts as not sent, and the reports
    // move it on.
    writes_.assign(device_.blocks[device_.settings_block].write_requests, WriteState::kNotSent);
}

void SettingsClient::AwaitCommand(std::string label) {
    Begin(Awaiting::kCommand, std::move(label));
    write_transactions_ = 0;
}

void SettingsClient::OnStatusLine(std::uint16_t code, WallClock::time_point) {
    // Only a failure to open the port ends the step; other status codes are ignored.
    if (code == kStatusOpenFailed) Fail("cannot open the port");
}

void SettingsClient::OnLineLost(WallClock::time_point) {
    Fail("the port was lost");
}

void SettingsClient::OnOpened() {
    opened_ = true;
    device_.port_opened(views_);
}

void SettingsClient::OnFault(const LinkFault& fault) {
    log_ << kLinkWarningCaption << ": " << LinkFaultText(fault) << '\n';
}

void SettingsClient::OnRequestReport(const TransactionReport& report) {
    if (report.device != device_.index || report.phase != kPhaseWrite ||
        report.block != device_.settings_block) {
        return;
    }
    const std::size_t request = WriteRequestOf(report, device_.blocks[device_.settings_block]);
    // Moves a request only from not sent, so a resend never lowers a state that a reply has
    // already set.
    if (request < writes_.size() && writes_[request] == WriteState::kNotSent) {
        writes_[request] = WriteState::kSent;
    }
}

void SettingsClient::OnTransactionReport(const TransactionReport& report) {
    if (report.device != device_.index) return;
    // The block check keeps raw_[report.block] in range.
    const bool read =
        report.phase == kPhaseRead && report.operation == kOpRead && report.block < raw_.size();
    // Raw values are kept before the finished check, so they stay current between steps.
    if (read) KeepRaw(report);
    if (finished()) return;
    if (read) {
        AfterRead(report);
    } else if (report.phase == kPhaseWrite && report.block == device_.settings_block) {
        AfterWrite(report);
    } else if (report.phase == kPhaseWrite && awaiting_ == Awaiting::kCommand &&
               report.block == device_.command_block) {
        AfterCommand(report);
    }
}

void SettingsClient::KeepRaw(const TransactionReport& report) {
    std::vector<std::uint16_t>& raw = raw_[report.block];
    const std::size_t first = report.first - report.base;
    // Values beyond the block's end are dropped.
    for (std::size_t k = 0; k < report.values.size() && first + k < raw.size(); ++k)
        raw[first + k] = report.values[k];
}

void SettingsClient::AfterRead(const TransactionReport& report) {
    if (awaiting_ != Awaiting::kPass || report.block != block_) {
        // Reads outside the awaited pass still reach the device's views.
        return device_.take_received(report, raw_[report.block], views_);
    }
    const std::string request = " the read of " + Hex(report.first);
    if (!Answered(report.outcome)) {
        if (pass_fault_.empty()) pass_fault_ = "no reply to" + request;
        // The cycle would start the block over; the caller decides whether to.
        inbox_.StopReads(device_.index, report.block);
        return Finish();
    }
    const std::size_t first = report.first - report.base;
    // The last index is cut at the block's end, so a report reaching past the block marks only
    // registers inside it.
    const std::size_t last = std::min<std::size_t>(first + report.count, delivered_.size());
    // Only a clean reply carries its registers.
    const bool fresh = first < last && report.values.size() == report.count;
    for (std::size_t i = first; fresh && i < last; ++i)
        delivered_[i] = true;
    // Only the first fault of a pass is kept, and it becomes the reason the pass failed.
    if (!fresh && pass_fault_.empty()) {
        pass_fault_ = report.exception != 0
                          ? "exception " + std::to_string(report.exception) + " to" + request
                          : "the reply to" + request + " was not taken";
    }
    device_.take_received(report, raw_[report.block], views_);
    Progress(report.request + 1u, report.requests);
    // The whole pass is judged only at the block's last request: every register must have come
    // from a clean reply.
    if (!EndsBlock(report)) return;
    if (pass_fault_.empty() &&
        !std::all_of(delivered_.begin(), delivered_.end(), [](bool got) { return got; })) {
        pass_fault_ = "a request of the block was not read";
    }
    Finish();
}

void SettingsClient::AfterWrite(const TransactionReport& report) {
    const bool answered = Answered(report.outcome);
    const std::size_t index = report.first - report.base;
    const std::size_t request = WriteRequestOf(report, device_.blocks[device_.settings_block]);
    // Only a reply that was taken marks its registers written.
    if (answered && TestBit(report.write.done_map, index)) {
        const bool refused = report.exception != 0;
        if (refused)
            refused_.push_back({static_cast<std::uint16_t>(report.first), report.exception});
        if (request < writes_.size()) {
            writes_[request] = refused ? WriteState::kRefused : WriteState::kAcknowledged;
        }
    }
    // The states of the writes are recorded even when no write step is awaited.
    if (awaiting_ != Awaiting::kWrites) return;
    if (!answered && !report.reachable) {
        return Fail("the " + std::string(device_.name) + " does not answer");
    }
    const SettingsWriteStep step = device_.write_step(report, views_);
    Progress(static_cast<std::size_t>(step.position), static_cast<std::size_t>(step.maximum));
    // No pending writes left means every request was answered, and the step ends.
    if (!report.write.pending) return Finish();
    // The limit is kWriteAttempts transactions per request: with 5 requests, 5 × kWriteAttempts.
    if (!CountWrite(writes_.size())) {
        Fail("the " + std::string(device_.name) + " did not acknowledge every write in " +
             std::to_string(write_transactions_) + " requests");
    }
}

void SettingsClient::AfterCommand(const TransactionReport& report) {
    if (report.outcome == TransactionOutcome::kException) {
        return Fail("the " + std::string(device_.name) + " refused the command with exception " +
                    std::to_string(report.exception));
    }
    // Any other outcome from a device that can still be reached counts as an attempt against
    // kWriteAttempts.
    if (report.outcome == TransactionOutcome::kReply) return Finish();
    if (!report.reachable) return Fail("the " + std::string(device_.name) + " does not answer");
    if (!CountWrite(1)) Fail("the command was not acknowledged");
}

bool SettingsClient::CountWrite(std::size_t requests) {
    // Replies that keep being dropped would have the cycle send the same requests for ever.
    return ++write_transactions_ <= kWriteAttempts * requests;
}

void SettingsClient::Progress(std::size_t position, std::size_t maximum) {
    // Repeated positions are not printed, and '\r' rewrites the line in place.
    if (!show_progress_ || position == shown_) return;
    shown_ = position;
    log_ << '\r' << label_ << ' ' << position << '/' << maximum << std::flush;
}

void SettingsClient::Finish() {
    done_ = true;
    awaiting_ = Awaiting::kNothing;
    if (shown_ != SIZE_MAX) log_ << '\n';
}

void SettingsClient::Fail(std::string reason) {
    // Records the reason but leaves done_ unset, so failure_ is what tells a failed step from one
    // that finished.
    failure_ = std::move(reason);
    awaiting_ = Awaiting::kNothing;
    if (shown_ != SIZE_MAX) log_ << '\n';
}

}  // namespace veltrona
