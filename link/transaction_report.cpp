#include "link/transaction_report.h"

#include <algorithm>

namespace veltrona {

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
    report.clean = clean && Answered(outcome);
    report.reachable = !IsUnreachable(model);
    const RegisterBlock* block = model.CurrentBlock();
    if (block == nullptr) return report;
    report.request = block->current_request;
    report.requests = block->read_requests;
    report.base = block->base;
    if (!report.clean || outcome != TransactionOutcome::kReply || t.operation != kOpRead ||
        t.start < block->base) {
        return report;
    }
    const std::size_t first = t.start - block->base;
    const std::size_t last = std::min<std::size_t>(first + t.count, block->values_read.size());
    if (first < last) {
        report.values.assign(block->values_read.begin() + static_cast<std::ptrdiff_t>(first),
                             block->values_read.begin() + static_cast<std::ptrdiff_t>(last));
    }
    return report;
}

}  // namespace veltrona
