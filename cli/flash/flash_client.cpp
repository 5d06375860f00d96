/*
 * Turns the port worker's reports into a command-line view of a loader run. Only reports about the
 * loader device count: its log lines go to the output stream, programming progress goes to the
 * error stream, and flags record how the run ended. The flags change as reports arrive, so
 * finished() and the other getters are read after the event loop stops. BootOperationName puts the
 * operation the run stopped at into words for the failure message.
 */
#include "cli/flash/flash_client.h"

#include "devices/bus_devices.h"
#include "link/port_worker.h"
#include "link/serial_port.h"
#include "ui/link_texts.h"

namespace veltrona {

// Any code other than the five loader steps falls back to a generic name, so the failure message
// still reads as a sentence.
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

FlashClient::FlashClient(std::ostream& out, std::ostream& err, bool progress_bar)
    : out_(out), err_(err), bar_(progress_bar) {}

// Only the failed-open status is kept, and it alone makes finished() true; other codes and the
// time are ignored.
void FlashClient::OnStatusLine(std::uint16_t code, WallClock::time_point) {
    if (code == kStatusOpenFailed) open_failed_ = true;
}

void FlashClient::OnLineLost(WallClock::time_point) {
    line_lost_ = true;
}

void FlashClient::OnFault(const LinkFault& fault) {
    err_ << "veltrona-flash: " << LinkFaultText(fault) << '\n';
}

// This is the step result that the install callback in the main program reads back to learn
// whether the image was taken.
void FlashClient::OnBootReport(std::size_t device, const BootReport& report) {
    if (device == LoaderDevice()) step_ = report.step;
}

// The open counts as outstanding from its request, so a run stopped before any reply still reports
// that the loader may be open.
void FlashClient::OnRequestReport(const TransactionReport& report) {
    if (report.device == LoaderDevice() && report.phase == kPhaseBoot &&
        report.operation == kOpDeviceOpen) {
        open_outstanding_ = true;
    }
}

// The open's flags are settled before anything else. The run is finished either when a reply says
// the loader closed, or when the session is no longer busy without a close; in that case the
// operation is kept as the one that failed.
void FlashClient::OnTransactionReport(const TransactionReport& report) {
    if (report.device != LoaderDevice() || !report.boot) return;
    const BootReport& boot = *report.boot;
    const std::uint16_t operation = boot.operation;
    if (operation == kBootDeviceOpen) {
        open_outstanding_ = false;
        // The loader may have opened on it: only its reply was lost.
        if (report.outcome == TransactionOutcome::kNoReply) open_unanswered_ = true;
    }
    for (const std::string& line : boot.reply.log)
        out_ << line << '\n';
    // Any loader message other than none marks the run unclean, which the caller reports ahead of
    // the plain failure.
    if (boot.reply.message != BootMessage::kNone) unclean_ = true;
    out_.flush();
    if (operation == kBootDeviceOpen && boot.confirmed) opened_ = true;
    if (operation == kBootFlashProgram) {
        // The last reply hands over to the close, which resets the gauge.
        if (boot.close_pending) programmed_ = true;
        const std::uint32_t total = boot.program_requests;
        // After the last program reply the bar is drawn at the total, not at the gauge position;
        // with 512 requests it shows 100% 512/512.
        ShowProgress(programmed_ ? total : boot.session.gauge.position, total,
                     boot.session.gauge.colour == GaugeColour::kRed);
    }
    if (boot.reply.closed) {
        // The run was headless: polling stays off, so nothing follows the close on the line.
        closed_ = true;
        close_confirmed_ = operation == kBootDeviceClose && boot.confirmed;
        finished_ = true;
    } else if (!boot.session.busy) {
        failed_operation_ = operation;
        finished_ = true;
    }
}

// The percentage is computed in 64 bits, and a zero total returns before dividing. For example,
// 130 of 512 gives 25%, which is 10 '#' and 30 spaces in the 40-column bar, redrawn in place after
// a carriage return.
void FlashClient::ShowProgress(std::uint32_t position, std::uint32_t total, bool failed) {
    if (total == 0) return;
    const int percent = static_cast<int>(100ull * position / total);
    if (bar_) {
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent
             << "% " << position << '/' << total << std::flush;
        // The bar line is ended only when it is full or has failed, so the next output starts on a
        // fresh line.
        if (position >= total || failed) err_ << '\n';
        return;
    }
    // Without a bar, a line is printed only when the percentage enters a new tenth. last_tenth_
    // starts at -1, so the first call always prints, and a position that falls back prints again.
    const int tenth = percent / 10;
    if (tenth == last_tenth_) return;
    last_tenth_ = tenth;
    err_ << "programming: " << percent << "% (" << position << '/' << total << ")\n";
}

}  // namespace veltrona
