#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/boot_report.h"
#include "link/device_model.h"
#include "link/transaction_outcome.h"

namespace veltrona {

// A write's block after the transaction: which registers were asked to be written (edit map),
// which of them the device has taken (done map), the last write's result, and whether any of
// its registers still waits to go out.
struct BlockWriteState {
    std::vector<std::uint8_t> edit_map;
    std::vector<std::uint8_t> done_map;
    std::uint16_t map_bytes = 0;
    std::uint16_t last_result = 0;
    bool pending = false;
    // The number of the last write request the block took.
    std::uint32_t sequence = 0;
};

// One transaction as every output sees it: a value made when the worker has decided the
// outcome, so that an output keeps nothing of the device models and needs no call order.
struct TransactionReport {
    std::size_t device = 0;
    std::uint8_t address = 0;
    std::uint8_t phase = kPhaseRead;
    std::uint8_t operation = 0;
    // The model's block and the request within it (kBootBlock during a loader operation).
    std::uint16_t block = 0;
    std::uint16_t request = 0;
    // How many read requests the block takes.
    std::uint16_t requests = 0;
    // The block's first register: `first - base` is the first value's index in the block.
    std::uint32_t base = 0;
    std::uint32_t first = 0;
    std::uint16_t count = 0;
    // An answered read's registers from `first`, as the reply carried them; a write request's
    // as it sends them (in the report of its sending); empty otherwise.
    std::vector<std::uint16_t> values;
    TransactionOutcome outcome = TransactionOutcome::kNoReply;
    std::uint8_t exception = 0;
    std::chrono::system_clock::time_point requested{};
    // When the reply's frame ended: the time of every value it brought.
    std::chrono::system_clock::time_point replied{};
    // The line showed the reply to be this request's own; only then are values carried.
    bool clean = false;
    // The device after this transaction: not marked unreachable, and its misses in a row.
    bool reachable = true;
    std::uint8_t failures = 0;
    // Of a write transaction only.
    BlockWriteState write;
    // Of a loader transaction only: where the run stands after it.
    std::optional<BootReport> boot;
};

// A block's write state as a write's report carries it.
[[nodiscard]] BlockWriteState WriteStateOf(const RegisterBlock& block);

// The report of the model's transaction as it stands (its block's values already stored).
[[nodiscard]] TransactionReport ReportOf(std::size_t device, const DeviceModel& model,
                                         TransactionOutcome outcome, bool clean);

// The report of the request just sent, before any reply: a write's values included.
[[nodiscard]] TransactionReport SentReportOf(std::size_t device, const DeviceModel& model);

// A read of the cycle's read phase: what the register outputs take.
[[nodiscard]] inline bool IsPollRead(const TransactionReport& report) {
    return report.phase == kPhaseRead && report.operation == kOpRead;
}
// The last read request of its block.
[[nodiscard]] inline bool EndsBlock(const TransactionReport& report) {
    return report.request + 1 == report.requests;
}
// The first request of a device's turn.
[[nodiscard]] inline bool StartsTurn(const TransactionReport& report) {
    return report.block == 0 && report.request == 0;
}

// An output over reports. Every call runs on the worker's report thread, one after another.
class ReportSink {
  public:
    virtual ~ReportSink() = default;
    virtual void OnReport(const TransactionReport& report) = 0;
    // The adapter is gone: every enabled device has just been marked unreachable.
    virtual void OnLineLost() {}
};

}  // namespace veltrona
