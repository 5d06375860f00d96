#include "cli/settings/settings_client.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "link/port_worker.h"

namespace veltrona {
namespace {

std::string Hex(std::uint32_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
    return text;
}

bool WritesPending(const RegisterBlock& block) {
    return std::any_of(block.write_request_map.begin(), block.write_request_map.end(),
                       [](std::uint8_t bits) { return bits != 0; });
}

// The write request of the block that the transaction carries.
std::size_t WriteRequestIndex(const DeviceModel& model, const RegisterBlock& block) {
    return (model.transaction.start - block.base) / block.write_chunk;
}

}  // namespace

void SettingsClient::Begin(Awaiting what, std::string label) {
    awaiting_ = what;
    label_ = std::move(label);
    done_ = false;
    shown_ = SIZE_MAX;
}

void SettingsClient::AwaitPass(std::size_t block, std::string label) {
    Begin(Awaiting::kPass, std::move(label));
    block_ = block;
    delivered_.assign(device_.blocks[block].count, false);
    pass_fault_.clear();
}

void SettingsClient::AwaitSettingsWrites(std::string label) {
    Begin(Awaiting::kWrites, std::move(label));
    write_transactions_ = 0;
    writes_.assign(device_.blocks[device_.settings_block].write_requests, WriteState::kNotSent);
}

void SettingsClient::AwaitCommand(std::string label) {
    Begin(Awaiting::kCommand, std::move(label));
    write_transactions_ = 0;
}

void SettingsClient::OnStatusLine(std::uint16_t code, WallClock::time_point) {
    if (code == kStatusOpenFailed) Fail("cannot open the port");
}

void SettingsClient::OnLineLost(WallClock::time_point) {
    Fail("the port was lost");
}

void SettingsClient::OnOpened() {
    opened_ = true;
    device_.port_opened(views_);
}

void SettingsClient::ShowMessage(std::string_view text, std::string_view caption) {
    log_ << caption << ": " << text << '\n';
}

void SettingsClient::OnSent(std::size_t device, const DeviceModel& model, const FrameSlot&) {
    if (device != device_.index || model.phase != kPhaseWrite ||
        model.current_block != device_.settings_block) {
        return;
    }
    const std::size_t request = WriteRequestIndex(model, model.blocks[device_.settings_block]);
    if (request < writes_.size() && writes_[request] == WriteState::kNotSent) {
        writes_[request] = WriteState::kSent;
    }
}

void SettingsClient::OnTransaction(std::size_t device, DeviceModel& model,
                                   TransactionOutcome outcome) {
    const bool answered = Answered(outcome);
    if (device != device_.index || finished()) return;
    if (model.phase == kPhaseRead) {
        AfterRead(model, answered);
    } else if (model.phase == kPhaseWrite && model.current_block == device_.settings_block) {
        AfterWrite(model, answered);
    } else if (model.phase == kPhaseWrite && awaiting_ == Awaiting::kCommand &&
               model.current_block == device_.command_block) {
        AfterCommand(model, outcome);
    }
}

void SettingsClient::AfterRead(DeviceModel& model, bool answered) {
    RegisterBlock* block = model.CurrentBlock();
    if (block == nullptr || model.transaction.operation != kOpRead) return;
    if (awaiting_ != Awaiting::kPass || model.current_block != block_) {
        device_.take_received(model, views_);
        return;
    }
    const std::string request = " the read of " + Hex(model.transaction.start);
    if (!answered) {
        if (pass_fault_.empty()) pass_fault_ = "no reply to" + request;
        // The cycle would start the block over; the caller decides whether to.
        block->poll_mode &= static_cast<std::uint8_t>(~kPollReadOnce);
        return Finish();
    }
    const std::size_t first = model.transaction.start - block->base;
    const std::size_t last =
        std::min<std::size_t>(first + model.transaction.count, delivered_.size());
    bool fresh = first < last;
    for (std::size_t i = first; i < last; ++i)
        fresh = fresh && TestBit(block->fresh_map, i);
    for (std::size_t i = first; fresh && i < last; ++i)
        delivered_[i] = true;
    if (!fresh && pass_fault_.empty()) {
        pass_fault_ =
            model.transaction.exception != 0
                ? "exception " + std::to_string(model.transaction.exception) + " to" + request
                : "the reply to" + request + " was not taken";
    }
    device_.take_received(model, views_);
    Progress(block->current_request + 1u, block->read_requests);
    if (block->current_request + 1u < block->read_requests) return;
    if (pass_fault_.empty() &&
        !std::all_of(delivered_.begin(), delivered_.end(), [](bool got) { return got; })) {
        pass_fault_ = "a request of the block was not read";
    }
    Finish();
}

void SettingsClient::AfterWrite(const DeviceModel& model, bool answered) {
    const RegisterBlock& block = model.blocks[device_.settings_block];
    const std::size_t index = model.transaction.start - block.base;
    const std::size_t request = WriteRequestIndex(model, block);
    // Only a reply that was taken marks its registers written.
    if (answered && TestBit(block.write_done_map, index)) {
        const bool refused = model.transaction.exception != 0;
        if (refused) {
            refused_.push_back(
                {static_cast<std::uint16_t>(model.transaction.start), model.transaction.exception});
        }
        if (request < writes_.size()) {
            writes_[request] = refused ? WriteState::kRefused : WriteState::kAcknowledged;
        }
    }
    if (awaiting_ != Awaiting::kWrites) return;
    if (!answered && IsUnreachable(model)) {
        return Fail("the " + std::string(device_.name) + " does not answer");
    }
    const SettingsWriteStep step = device_.write_step(model, views_);
    Progress(static_cast<std::size_t>(step.position), static_cast<std::size_t>(step.maximum));
    if (!WritesPending(block)) return Finish();
    if (!CountWrite(writes_.size())) {
        Fail("the " + std::string(device_.name) + " did not acknowledge every write in " +
             std::to_string(write_transactions_) + " requests");
    }
}

void SettingsClient::AfterCommand(const DeviceModel& model, TransactionOutcome outcome) {
    if (outcome == TransactionOutcome::kException) {
        return Fail("the " + std::string(device_.name) + " refused the command with exception " +
                    std::to_string(model.transaction.exception));
    }
    if (outcome == TransactionOutcome::kReply) return Finish();
    if (IsUnreachable(model)) return Fail("the " + std::string(device_.name) + " does not answer");
    if (!CountWrite(1)) Fail("the command was not acknowledged");
}

bool SettingsClient::CountWrite(std::size_t requests) {
    // Replies that keep being dropped would have the cycle send the same requests for ever.
    return ++write_transactions_ <= kWriteAttempts * requests;
}

void SettingsClient::Progress(std::size_t position, std::size_t maximum) {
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
    failure_ = std::move(reason);
    awaiting_ = Awaiting::kNothing;
    if (shown_ != SIZE_MAX) log_ << '\n';
}

}  // namespace veltrona
