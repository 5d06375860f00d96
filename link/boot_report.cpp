/*
 * Builds bootloader reports from a model's boot record. FollowBootReply reads the operation and
 * whether it was confirmed before HandleBootReply runs. It builds the report afterwards, so its
 * remaining fields show the state after handling.
 */
#include "link/boot_report.h"

#include <algorithm>

namespace veltrona {

BootReport BootReportOf(const DeviceModel& model, BootEvent event) {
    // The model must have a boot record.
    const BootRecord& r = *model.boot;
    BootReport report;
    report.event = event;
    report.operation = r.current_operation;
    report.session = r.session;
    report.suspended = PollingSuspended(model);
    // True while a close is queued but not yet started.
    report.close_pending = (r.pending_operations & 1u << kBootDeviceClose) != 0;
    report.program_requests = r.program_requests;
    std::copy(std::begin(r.info1), std::end(r.info1), report.info1.begin());
    return report;
}

std::optional<BootReport> FollowBootReply(DeviceModel& model, TransactionOutcome outcome) {
    if (model.phase != kPhaseBoot || !model.boot) return std::nullopt;
    // The run's handling ends operations and takes the result: what was asked is read first.
    const std::uint16_t operation = model.boot->current_operation;
    const bool confirmed =
        outcome == TransactionOutcome::kReply && model.boot->loader_result == kLoaderDone;
    BootReplyResult reply = HandleBootReply(model.boot->session, model, model.layout);
    BootReport report = BootReportOf(model, BootEvent::kReply);
    report.operation = operation;
    report.confirmed = confirmed;
    report.reply = std::move(reply);
    return report;
}

}  // namespace veltrona
