/*
 * Logs link status and messages, and writes a CSV row to out_ for each freshly read register of a
 * read transaction. Per device and block, seen_ records which registers already had a row. With
 * changes_only, a register gets a row again only when changed_map marks it changed. Alarms are
 * evaluated on every transaction, before the read filter.
 */
#include "cli/poll/csv_poll_client.h"

#include <cstring>

#include "devices/register_csv.h"
#include "link/serial_port.h"

namespace veltrona {

void CsvPollClient::WriteHeader(std::ostream& out) {
    out << kRegisterCsvHeader;
}

void CsvPollClient::OnStatusLine(std::uint16_t code, WallClock::time_point when) {
    if (code == 1) open_failed_ = true;
    if (code == 0) line_lost_ = false;
    log_ << FormatIsoMillis(when) << "  " << SerialPort::StatusText(code) << '\n';
}

void CsvPollClient::OnWaitError(int code, WallClock::time_point when) {
    log_ << FormatIsoMillis(when) << "  " << code << "  " << std::strerror(code) << '\n';
}

void CsvPollClient::OnLineLost(WallClock::time_point when) {
    line_lost_ = true;
    log_ << FormatIsoMillis(when) << "  Связь с портом потеряна\n";
}

void CsvPollClient::ShowMessage(std::string_view text, std::string_view caption) {
    log_ << caption << ": " << text << '\n';
}

void CsvPollClient::OnTransaction(std::size_t device, DeviceModel& model,
                                  TransactionOutcome outcome) {
    // Runs ahead of every return, so alarms see all transactions and outcomes, not only reads.
    alarms_.AfterRead(model, outcome);
    if (model.phase != kPhaseRead || model.transaction.operation != kOpRead) return;
    RegisterBlock* block = model.CurrentBlock();
    if (block == nullptr) return;
    if (first_device_ == SIZE_MAX) first_device_ = device;
    // A turn starts at the first request of block 0 of the first device, whether or not it is
    // answered.
    if (device == first_device_ && model.current_block == 0 && block->current_request == 0) {
        ++turns_of_first_;
    }
    // Unanswered reads still counted a turn above but give no rows.
    if (!Answered(outcome)) return;
    // seen_ grows on demand: the first answer from device 3 resizes it to 4 entries.
    if (seen_.size() <= device) seen_.resize(device + 1);
    auto& blocks = seen_[device];
    if (blocks.size() < model.blocks.size()) blocks.resize(model.blocks.size());
    auto& seen = blocks[model.current_block];
    seen.resize(block->count);

    const std::string time = FormatIsoMillis(model.transaction.replied);
    const RegisterSpan span = TransactionSpan(model);
    std::string rows;
    for (std::size_t i = span.first; i < span.last; ++i) {
        // Each fresh and changed bit is cleared as it is read, so a later transaction is not taken
        // as changing the register again.
        if (!TestBit(block->fresh_map, i)) continue;
        ClearBit(block->fresh_map, i);
        const bool changed = TestBit(block->changed_map, i);
        ClearBit(block->changed_map, i);
        // A register's first row always goes out, since its seen flag starts false.
        if (changes_only_ && seen[i] && !changed) continue;
        seen[i] = true;
        AppendRegisterRow(rows, time, device, model, i);
    }
    out_ << rows;
}

}  // namespace veltrona
