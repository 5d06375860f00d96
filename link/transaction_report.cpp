/*
 * Turns a device model's finished or just-sent transaction into a TransactionReport holding
 * copies, so outputs keep no reference to the model. ReportOf copies the transaction and device
 * fields, then the block's fields only when the model has a current block. SentReportOf builds an
 * unanswered report through ReportOf and adds the values a write sends. RangeOf slices a block's
 * register vector by absolute register numbers.
 */
#include "link/transaction_report.h"

#include <algorithm>

namespace veltrona {

BlockWriteState WriteStateOf(const RegisterBlock& block) {
    BlockWriteState state;
    state.edit_map = block.edit_map;
    state.done_map = block.write_done_map;
    state.map_bytes = block.map_bytes;
    state.last_result = block.last_write_result;
    state.sequence = block.write_sequence;
    // True when any byte of the request map is nonzero; an empty map gives false.
    state.pending = std::any_of(block.write_request_map.begin(), block.write_request_map.end(),
                                [](std::uint8_t byte) { return byte != 0; });
    return state;
}

namespace {

// Registers [start, start + count) of a block's value vector, clipped to it.
std::vector<std::uint16_t> RangeOf(const std::vector<std::uint16_t>& values, std::uint32_t base,
                                   std::uint32_t start, std::uint16_t count) {
    // Example: base 100, start 104, count 10, eight values gives first 4 and last min(14, 8) = 8,
    // so four registers; a start below base or past the end gives an empty vector.
    if (start < base) return {};
    const std::size_t first = start - base;
    const std::size_t last = std::min<std::size_t>(first + count, values.size());
    if (first >= last) return {};
    return {values.begin() + static_cast<std::ptrdiff_t>(first),
            values.begin() + static_cast<std::ptrdiff_t>(last)};
}

}  // namespace

TransactionReport ReportOf(std::size_t device, const DeviceModel& model, TransactionOutcome outcome,
                           bool clean) {
    const TransactionRecord& t = model.transaction;
    TransactionReport report;
    report.device = device;
    report.address = model.address;
    report.phase = model.phase;
    report.operation = t.operation;
    report.block = model.current_block;
    report.first = t.start;
    report.count = t.count;
    report.outcome = outcome;
    report.exception = t.exception;
    report.requested = t.requested;
    report.replied = t.replied;
    // An unanswered outcome is never clean, whatever the caller passes.
    report.clean = clean && Answered(outcome);
    report.reachable = !IsUnreachable(model);
    report.failures = model.failures;
    const RegisterBlock* block = model.CurrentBlock();
    if (block == nullptr) return report;
    report.request = block->current_request;
    // Write requests in the write phase; read requests in every other phase, the boot phase
    // included.
    report.requests = model.phase == kPhaseWrite ? block->write_requests : block->read_requests;
    report.base = block->base;
    if (model.phase == kPhaseWrite) report.write = WriteStateOf(*block);
    // Read values travel only with a clean, accepted read reply; an exception reply or an unclean
    // one carries none.
    if (report.clean && outcome == TransactionOutcome::kReply && t.operation == kOpRead) {
        report.values = RangeOf(block->values_read, block->base, t.start, t.count);
    }
    return report;
}

TransactionReport SentReportOf(std::size_t device, const DeviceModel& model) {
    // Passing kNoReply and false leaves ReportOf's values empty, so only the write values below
    // can fill them.
    TransactionReport report = ReportOf(device, model, TransactionOutcome::kNoReply, false);
    const RegisterBlock* block = model.CurrentBlock();
    if (block != nullptr && model.transaction.operation == kOpWrite) {
        report.values = RangeOf(block->values_to_write, block->base, model.transaction.start,
                                model.transaction.count);
    }
    return report;
}

}  // namespace veltrona
