#include "cli/flash/flash_client.h"

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_blocks.h"
#include "link/serial_port.h"

namespace veltrona {

std::string_view BootOperationName(std::uint16_t operation) {
    switch (operation) {
        case kBootDeviceOpen:
            return "opening the loader";
        case kBootInfo1:
            return "reading the processor information";
        case kBootFlashErase:
            return "erasing the flash";
        case kBootFlashProgram:
            return "programming the flash";
        case kBootDeviceClose:
            return "closing the loader";
        default:
            return "the loader";
    }
}

FlashClient::FlashClient(BootSession& session, std::ostream& out, std::ostream& err,
                         bool progress_bar)
    : session_(session), out_(out), err_(err), bar_(progress_bar) {}

void FlashClient::OnStatusLine(std::uint16_t code, WallClock::time_point) {
    if (code == 1) open_failed_ = true;
}

void FlashClient::OnLineLost(WallClock::time_point) {
    line_lost_ = true;
}

void FlashClient::ShowMessage(std::string_view text, std::string_view) {
    err_ << "veltrona-flash: " << text << '\n';
}

void FlashClient::OnSent(std::size_t device, const DeviceModel& model, const FrameSlot&) {
    if (device == kInverterIndex && model.phase == kPhaseBoot && model.boot &&
        model.boot->current_operation == kBootDeviceOpen) {
        open_outstanding_ = true;
    }
}

void FlashClient::OnTransaction(std::size_t device, DeviceModel& model,
                                TransactionOutcome outcome) {
    if (device != kInverterIndex || model.phase != kPhaseBoot || !model.boot) return;
    const std::uint16_t operation = model.boot->current_operation;
    const bool answered_ok =
        outcome == TransactionOutcome::kReply && model.boot->loader_result == 1;
    if (operation == kBootDeviceOpen) {
        open_outstanding_ = false;
        // The loader may have opened on it: only its reply was lost.
        if (outcome == TransactionOutcome::kNoReply) open_unanswered_ = true;
    }
    const BootReplyResult result = HandleBootReply(session_, model, kInverterBlocks);
    for (const std::string& line : result.log)
        out_ << line << '\n';
    if (!result.message.empty()) unclean_ = true;
    out_.flush();
    if (operation == kBootDeviceOpen && answered_ok) opened_ = true;
    if (operation == kBootFlashProgram) {
        // The last reply hands over to the close, which resets the gauge.
        if ((model.boot->pending_operations & 1u << kBootDeviceClose) != 0) programmed_ = true;
        const std::uint32_t total = model.boot->program_requests;
        ShowProgress(programmed_ ? total : session_.gauge.position, total,
                     session_.gauge.colour == GaugeColour::kRed);
    }
    if (result.closed) {
        // The run ends with the close: no poll of the application may follow it on the line.
        SuspendPolling(model);
        closed_ = true;
        close_confirmed_ = operation == kBootDeviceClose && answered_ok;
        finished_ = true;
    } else if (!session_.busy) {
        failed_operation_ = operation;
        finished_ = true;
    }
}

void FlashClient::ShowProgress(std::uint32_t position, std::uint32_t total, bool failed) {
    if (total == 0) return;
    const int percent = static_cast<int>(100ull * position / total);
    if (bar_) {
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent
             << "% " << position << '/' << total << std::flush;
        if (position >= total || failed) err_ << '\n';
        return;
    }
    const int tenth = percent / 10;
    if (tenth == last_tenth_) return;
    last_tenth_ = tenth;
    err_ << "programming: " << percent << "% (" << position << '/' << total << ")\n";
}

}  // namespace veltrona
