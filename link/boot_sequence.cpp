/*
 * Drives a loader run on the model's bootloader record. RequestBootStep turns a button into a
 * pending operation with its retry budget. After each loader transaction, HandleBootReply judges
 * loader_result for the current operation and then retries it, asks for the next step of an
 * automatic run, or ends the run. An automatic run goes open, information, erase, program and
 * close; a manual one clears busy after each step. BootSession carries the gauge, the buttons and
 * the busy and closing flags between calls, while polling of the register blocks stays off for the
 * run and is restored or kept off at the close.
 */
#include "link/boot_sequence.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "link/boot_requests.h"

namespace veltrona {
namespace {

constexpr std::size_t kSeparatorWidth = 49;

// low and high are word indexes into buffer 1; high names the upper half of a 32-bit value.
struct InfoRow {
    const char* label;
    std::uint8_t low;
    std::int8_t high;  // -1: a 16-bit value
};

constexpr InfoRow kInfoRows[] = {
    {"IDreg0", 0, -1},    {"IDreg1", 1, -1},    {"IDreg2", 2, 3},
    {"IDreg3", 4, 5},     {"Revision", 6, -1},  {"DeviceID", 7, -1},
    {"FlashSize", 8, -1}, {"FlashFree", 9, -1}, {"AppIntegrityFalse", 10, -1},
};

using Request = bool (*)(DeviceModel&);

constexpr BootGauge kGaugeReset{};
constexpr BootGauge kGaugeFull{100, 100, GaugeColour::kGreen};
constexpr BootGauge kGaugeFailed{100, 100, GaugeColour::kRed};
// The operation bits of pending_operations, without the automatic and repeat marks.
constexpr std::uint8_t kOperationBits = 0x3F;

// A program step needs both a sized run and words to send.
bool HasImage(const DeviceModel& model) {
    return model.boot->program_requests != 0 && !model.boot->image.empty();
}

// Cancelling clears current_operation and every pending mark, so replies that still arrive fall to
// the default case of HandleBootReply.
void Stop(BootSession& session, DeviceModel& model) {
    CancelBootOperations(model);
    session.busy = false;
}

void Fail(BootSession& session, DeviceModel& model) {
    session.gauge = kGaugeFailed;
    Stop(session, model);
}

// Spends one retry and asks again; at zero the run fails red with the loader left as it is.
void Retry(BootSession& session, DeviceModel& model, Request request) {
    BootRecord& r = *model.boot;
    if (r.retries_left == 0) return Fail(session, model);
    --r.retries_left;
    request(model);
}

// The next step of an automatic run, or the end of a manual one.
void Continue(BootSession& session, DeviceModel& model, bool automatic, Request request,
              std::uint8_t retries) {
    if (!automatic) {
        session.busy = false;
        return;
    }
    session.gauge = kGaugeReset;
    // The budget is set after the request, for the step that request starts: information then
    // erase gets 16 retries, erase then program gets 4.
    request(model);
    SetRetries(model, retries);
}

void ProgramStarted(BootSession& session, DeviceModel& model) {
    session.gauge = {0, model.boot->program_requests, GaugeColour::kGreen};
    // Zeroed so that only frames heard during this programming pass make it unclean.
    model.boot->stray_frames = 0;
    ++model.boot->program_passes;
}

// A frame no request of the run accounts for may have been taken for another's reply, so
// the flash cannot be trusted: an automatic run erases and programs again while it has
// passes left; otherwise the run fails with the loader open.
bool UncleanRun(BootSession& session, DeviceModel& model, bool automatic, BootReplyResult& out) {
    BootRecord& r = *model.boot;
    if (r.stray_frames == 0) return false;
    r.loader_result = kLoaderNoAnswer;
    // Cancelling clears the automatic mark as well, so it is set again before the erase. Passes
    // start at 0 and each programming start adds one, so the third unclean pass fails: 3 < 3 is
    // false.
    CancelBootOperations(model);
    if (automatic && r.program_passes < kBootProgramPasses) {
        session.gauge = kGaugeReset;
        SetAutoProgramming(model);
        RequestFlashErase(model);
        SetRetries(model, kBootStepRetries);
        return true;
    }
    session.gauge.colour = GaugeColour::kRed;
    session.busy = false;
    out.message = BootMessage::kUncleanRun;
    return true;
}

void ProgramReply(BootSession& session, DeviceModel& model, bool automatic, BootReplyResult& out) {
    BootRecord& r = *model.boot;
    if (UncleanRun(session, model, automatic, out)) return;
    // With 10 requests and current request 9, reached is 10 and the run is complete.
    const std::uint32_t reached =
        std::min<std::uint32_t>(r.program_requests, r.current_request + 1u);
    // A reply that is lost or cannot be read leaves the result alone: without the zero the
    // next request would count as done on this one's result.
    const std::uint16_t result = std::exchange(r.loader_result, kLoaderNoAnswer);
    if (result == kLoaderDone) {
        session.gauge.position = reached;
        if (reached >= r.program_requests) {
            Continue(session, model, automatic, RequestDeviceClose, kBootStepRetries);
        }
        return;
    }
    // A silent reply with retries left marks the same request to go again; these retries are never
    // refilled during the run, and a refusal is never retried.
    if (result == kLoaderNoAnswer && r.retries_left > 0) {
        --r.retries_left;
        RequestRepeat(model);
        return;
    }
    // Refused, or no reply after every retry: the loader stays open for another try.
    if (result != kLoaderNoAnswer) session.gauge.position = reached;
    session.gauge.colour = GaugeColour::kRed;
    Stop(session, model);
}

}  // namespace

void SuspendPolling(DeviceModel& model) {
    for (RegisterBlock& block : model.blocks) {
        // Access 0 on every block is what PollingSuspended checks.
        block.access = 0;
        block.poll_mode = 0;
    }
    // Pending operations are cleared here, so any request must be made after this call;
    // RequestBootStep suspends before it asks for the open.
    if (model.boot) model.boot->pending_operations = 0;
}

void RestorePolling(DeviceModel& model, std::span<const BlockLayout> table) {
    // Blocks beyond the table's length keep their suspended settings.
    for (std::size_t i = 0; i < model.blocks.size() && i < table.size(); ++i) {
        model.blocks[i].access = table[i].access;
        model.blocks[i].poll_mode = table[i].poll_mode;
    }
    if (model.boot) model.boot->pending_operations = 0;
}

bool PollingSuspended(const DeviceModel& model) {
    // A model with no blocks never counts as suspended.
    return !model.blocks.empty() &&
           std::all_of(model.blocks.begin(), model.blocks.end(),
                       [](const RegisterBlock& block) { return block.access == 0; });
}

void SelectBootDevice(BootSession& session, bool selected) {
    session.buttons = BootButtons{};
    session.buttons.open = selected;
    session.buttons.automatic = selected;
}

BootStepResult RequestBootStep(BootSession& session, DeviceModel& model, BootStep step) {
    // While busy, only a close is taken; anything else returns requested false with no message.
    if (!model.boot || (session.busy && step != BootStep::kClose)) return {};
    if ((step == BootStep::kProgram || step == BootStep::kAutomatic) && !HasImage(model)) {
        return {false, BootMessage::kNoImage};
    }
    std::uint8_t retries = kBootStepRetries;
    session.gauge = kGaugeReset;
    switch (step) {
        case BootStep::kOpen:
        case BootStep::kAutomatic:
            model.boot->program_passes = 0;
            SuspendPolling(model);
            RequestDeviceOpen(model);
            if (step == BootStep::kAutomatic) SetAutoProgramming(model);
            break;
        case BootStep::kClose:
            // What a run still has under way ends up stale; only the close counts.
            if (session.busy) {
                CancelBootOperations(model);
                session.closing = true;
            }
            RequestDeviceClose(model);
            break;
        case BootStep::kInfo:
            RequestInfo1(model);
            break;
        case BootStep::kErase:
            RequestFlashErase(model);
            break;
        case BootStep::kProgram:
            RequestFlashProgram(model);
            retries = kBootProgramRetries;
            // Starts from zero so that ProgramStarted counts this as the first pass.
            model.boot->program_passes = 0;
            ProgramStarted(session, model);
            break;
    }
    SetRetries(model, retries);
    session.busy = true;
    return {true, {}};
}

BootReplyResult HandleBootReply(BootSession& session, DeviceModel& model,
                                std::span<const BlockLayout> table) {
    BootReplyResult out;
    if (!model.boot || !session.busy) return out;
    BootRecord& r = *model.boot;
    // Once a close has cut a run short, only the close's reply is judged.
    if (session.closing && r.current_operation != kBootDeviceClose) return out;
    // Read before any handler runs, since ProgramReply zeroes the result.
    const bool ok = r.loader_result == kLoaderDone;
    const bool automatic = IsAutoProgramming(model);
    switch (r.current_operation) {
        case kBootDeviceOpen:
            if (!ok) {
                Retry(session, model, RequestDeviceOpen);
                break;
            }
            session.gauge = kGaugeFull;
            session.buttons.open = false;
            session.buttons.close = session.buttons.info = true;
            session.buttons.erase = session.buttons.program = true;
            Continue(session, model, automatic, RequestInfo1, kBootStepRetries);
            break;
        case kBootInfo1:
            if (!ok) {
                Retry(session, model, RequestInfo1);
                break;
            }
            session.gauge = kGaugeFull;
            out.log = InformationBlock(r.info1);
            Continue(session, model, automatic, RequestFlashErase, kBootStepRetries);
            break;
        case kBootFlashErase:
            if (!ok) {
                Retry(session, model, RequestFlashErase);
                break;
            }
            session.gauge = kGaugeFull;
            Continue(session, model, automatic, RequestFlashProgram, kBootProgramRetries);
            // After Continue, so that the program gauge replaces the reset gauge Continue leaves.
            if (automatic) ProgramStarted(session, model);
            break;
        case kBootFlashProgram:
            ProgramReply(session, model, automatic, out);
            break;
        case kBootDeviceClose:
            // Done whether or not the loader answered.
            session.gauge = kGaugeReset;
            Stop(session, model);
            session.closing = false;
            // The step buttons go off; automatic keeps whatever the device selection gave it.
            session.buttons = BootButtons{.open = true, .automatic = session.buttons.automatic};
            // A headless run keeps polling off after the close; otherwise each block gets its
            // access and poll mode back from the table.
            session.headless ? SuspendPolling(model) : RestorePolling(model, table);
            out.closed = true;
            break;
        default:
            break;
    }
    return out;
}

BootReplyResult AbandonBootRun(BootSession& session, DeviceModel& model) {
    BootReplyResult out;
    // An operation bit still pending means its request has not been taken yet and will go when the
    // cycle runs again, so there is nothing to abandon.
    if (!model.boot || !session.busy || (model.boot->pending_operations & kOperationBits) != 0) {
        return out;
    }
    // A programming run keeps what the loader confirmed.
    if (model.boot->current_operation == kBootFlashProgram && !session.closing) {
        session.gauge.colour = GaugeColour::kRed;
    } else {
        session.gauge = kGaugeFailed;
    }
    Stop(session, model);
    session.closing = false;
    out.message = BootMessage::kAbandonedRun;
    return out;
}

BootButtons ShownButtons(const BootSession& session, bool suspended) {
    // A busy session shows only Close.
    BootButtons shown = session.busy ? BootButtons{} : session.buttons;
    shown.close = shown.close || suspended || session.busy;
    return shown;
}

std::vector<std::string> InformationBlock(std::span<const std::uint16_t, kInfo1Size> info) {
    const std::string separator(kSeparatorWidth, '=');
    std::vector<std::string> lines{separator};
    char line[64];
    for (const InfoRow& row : kInfoRows) {
        if (row.high < 0) {
            // Labels are padded to 40 columns and followed by 0x and four or eight hex digits, so
            // every line fits the 64-byte buffer.
            std::snprintf(line, sizeof line, "%-40s%s%.4x", row.label, "0x", info[row.low]);
        } else {
            const std::uint32_t value =
                static_cast<std::uint32_t>(info[row.high]) << 16 | info[row.low];
            std::snprintf(line, sizeof line, "%-40s%s%.8x", row.label, "0x", value);
        }
        lines.emplace_back(line);
    }
    lines.push_back(separator);
    return lines;
}

}  // namespace veltrona
