/*
 * Keeps the charger's view in step with link traffic and turns its live values into commands,
 * status texts and error lines. Received and written reports both go through the reachability rule
 * first and are dropped while the charger cannot be reached. Reads also note when the calibration
 * registers have arrived. Writes are built from the view's own sets, chosen by block, and queued
 * on the inbox. Commands use the ident block's command and parameter registers, and
 * TakeCommandAnswer resets them once the device answers. Error detection compares four live error
 * registers with remembered codes.
 */
#include "devices/charger/charger_view.h"

#include <algorithm>
#include <cstdio>

#include "devices/bus_devices.h"
#include "devices/charger/charger_blocks.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_texts.h"
#include "link/block_helpers.h"
#include "link/register_sets.h"

namespace veltrona {

namespace {

// Indices within their blocks, used both to address the view's arrays and to set write ranges.
constexpr std::uint16_t kIdentBase = kChargerBlocks[kChargerBlockIdent].base;
constexpr std::uint16_t kLiveBase = kChargerBlocks[kChargerBlockLive].base;
constexpr std::size_t kCommandIndex = kChrgCommand - kIdentBase;
constexpr std::size_t kParameterIndex = kChrgCommandParameter - kIdentBase;
constexpr std::size_t kAnswerIndex = kChrgAnswer - kLiveBase;
constexpr std::size_t kAnswerResultIndex = kChrgAnswerResult - kLiveBase;
constexpr std::uint16_t kControlBase = kChargerBlocks[kChargerBlockControl].base;
constexpr std::size_t kCalibrationFirstIndex = kChrgCalibrationRequest - kControlBase;
constexpr std::size_t kCalibrationLastIndex = kChrgCoefCurrentSet - kControlBase;

// Largest codes the status line names; anything above shows the table's fallback.
constexpr std::uint16_t kAnswerClamp = 17;
constexpr std::uint16_t kResultClamp = 4;

struct ErrorRegister {
    std::size_t index;  // in the live block
    std::string_view (*text)(std::uint32_t);
};

// In detection order, which is the kind order.
constexpr std::array<ErrorRegister, kChargerErrorKinds> kErrorRegisters{{
    {kChrgErr - kLiveBase, ErrorTextC},
    {kChrgErrCloseChrg - kLiveBase, ErrorTextA},
    {kChrgErrBig - kLiveBase, ErrorTextA},
    {kChrgErrSmall - kLiveBase, ErrorTextB},
}};

// The unreachable-mark rule shared by received and written values; true when reachable.
bool FollowReachability(bool reachable, ChargerView& view) {
    // The value is 1 exactly when reachability flips. For example, not_available true with a
    // reachable report gives 1, and so does not_available false with an unreachable one.
    view.availability_changed = view.not_available == reachable ? 1 : 0;
    view.not_available = !reachable;
    return reachable;
}

// Block 2 writes the file settings at step 1 and the edited settings at any other step. A block
// with no source gives an empty span.
std::span<const std::uint16_t> WriteSource(const ChargerView& view, std::uint16_t block,
                                           std::uint8_t step) {
    switch (block) {
        case kChargerBlockIdent:
            return view.command;
        case kChargerBlockSettings:
            return step == 1 ? view.file_settings : view.edited;
        case kChargerBlockControl:
            return view.calibration;
        case kChargerBlockLink:
            return view.link;
        default:
            return {};
    }
}

void PutCommand(LinkInbox& inbox, ChargerView& view, std::uint16_t code, std::uint16_t parameter) {
    view.command[kCommandIndex] = code;
    view.command[kParameterIndex] = parameter;
    // The request is dereferenced unchecked, then narrowed to the command and parameter registers
    // so no other ident register is written. This relies on the parameter following the command.
    std::optional<WriteRequest> request = ChargerWriteRequestOf(view, kChargerBlockIdent);
    request->first = kCommandIndex;
    request->count = kParameterIndex - kCommandIndex + 1;
    QueueChargerWrite(inbox, view, *request);
}

// A command queued but not yet sent: clearing the register now would overwrite it, and the
// command going out replaces the answered one on the device anyway.
bool CommandWaiting(const ChargerView& view) {
    return WriteWaiting(view.writes, kChargerBlockIdent) && view.command[kCommandIndex] != 0;
}

// The read being taken holds all of 0x2908..0x290D.
bool BringsCalibration(const TransactionReport& report) {
    // The read must start at or before 0x2908's index and run past 0x290D's. For example, a read
    // starting at index 0 with 20 values covers indices 0 to 19.
    const std::size_t first = TransactionFirst(report);
    return report.block == kChargerBlockControl && CarriesValues(report) &&
           first <= kCalibrationFirstIndex && first + report.values.size() > kCalibrationLastIndex;
}

}  // namespace

std::optional<ViewRegister> ViewSets<ChargerView>::Locate(std::uint16_t address) {
    const auto where = ChargerLocate(address);
    if (!where) return std::nullopt;
    return ViewRegister{where->block, where->index};
}

bool CreateChargerModel(DeviceList& list, std::uint8_t address) {
    // Slot 0 is created when the list is empty, and any earlier model there is replaced.
    if (list.models.empty()) list.models.resize(1);
    list.models[0] = BuildDeviceModel(kChargerLayout, address, false);
    return list.models[0] != nullptr;
}

void DestroyChargerModel(DeviceList& list) {
    if (!list.models.empty()) list.models[0].reset();
}

void MarkChargerPortOpened(ChargerView& view) {
    // After a port opens, the charger counts as unreachable and calibration as not yet read until
    // a report says otherwise.
    view.not_available = true;
    view.availability_changed = 0;
    view.calibration_read = false;
    view.calibration_filled = false;
}

void TakeReceivedValues(const TransactionReport& report, ChargerView& view) {
    if (!FollowReachability(report.reachable, view)) return;
    // Only a port opening clears calibration_read again.
    if (BringsCalibration(report)) view.calibration_read = true;
    TakeReportedRegisters(report, ChargerDescriptor, ReceivedSet(view, report.block));
}

void TakeWrittenValues(const TransactionReport& sent, ChargerView& view) {
    if (!FollowReachability(sent.reachable, view)) return;
    CopyAllToSet(TakeSentRegisters(view.writes, sent), ChargerDescriptors(sent.block),
                 WrittenSet(view, sent.block));
}

std::optional<WriteRequest> ChargerWriteRequestOf(const ChargerView& view, std::uint16_t block,
                                                  std::uint8_t step) {
    return SetWriteRequest(block, WriteSource(view, block, step), ChargerDescriptors(block));
}

void QueueChargerWrite(LinkInbox& inbox, ChargerView& view, const WriteRequest& request) {
    AskWrite(inbox, kChargerIndex, view.writes, request);
}

ChargerWriteProgress ChargerWriteProgressOf(const BlockWriteState& state) {
    ChargerWriteProgress progress;
    // Only bytes that lie within map_bytes and exist in both maps are checked.
    const std::size_t bytes =
        std::min({std::size_t{state.map_bytes}, state.edit_map.size(), state.done_map.size()});
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t edited = state.edit_map[i];
        // Bytes with no edited bit are skipped and not counted.
        if (edited == 0) continue;
        // Stops at the first byte with an edited bit not yet done. The pending flag is added to
        // any Done flag already set; for example, edited 0x0F with done 0x07 is pending.
        if ((edited & state.done_map[i]) != edited) {
            progress.result |= kChrgWriteProgressPending;
            break;
        }
        // A nonzero last result replaces the whole result with the data error. The count of
        // earlier bytes is kept.
        if (state.last_result != 0) {
            progress.result = kChrgWriteProgressDataError;
            break;
        }
        ++progress.count;
        progress.result |= kChrgWriteProgressDone;
    }
    return progress;
}

std::uint16_t ChargerCommandParameter(std::uint16_t code) {
    return code == kChrgCmdClearErrors ? kChrgClearErrorsParameter : 0;
}

bool QueueChargerCommand(LinkInbox& inbox, ChargerView& view, std::uint16_t code) {
    return QueueChargerCommand(inbox, view, code, ChargerCommandParameter(code));
}

bool QueueChargerCommand(LinkInbox& inbox, ChargerView& view, std::uint16_t code,
                         std::uint16_t parameter) {
    // While the charger is unreachable the command registers stay as they are, and the caller gets
    // false.
    if (view.not_available) return false;
    PutCommand(inbox, view, code, parameter);
    return true;
}

std::string CommandStatusText(std::uint16_t answer, std::uint16_t result) {
    // Codes are clamped before lookup, so answer 20 is looked up as 17 and result 9 as 4.
    return std::string(kChrgTextCommand) + " " +
           std::string(CommandText(std::min(answer, kAnswerClamp))) + " " +
           std::string(CommandResultText(std::min(result, kResultClamp)));
}

std::optional<std::string> TakeCommandAnswer(LinkInbox& inbox, ChargerView& view) {
    const std::uint16_t answer = view.received.live[kAnswerIndex];
    std::optional<std::string> status;
    // A status is produced only when the answer changes to a nonzero code. The registers are then
    // set back to command 0, unless another command is still waiting to go out.
    if (answer != view.last_answer && answer != 0) {
        status = CommandStatusText(answer, view.received.live[kAnswerResultIndex]);
        if (!CommandWaiting(view)) PutCommand(inbox, view, kChrgCmdNone, 0);
    }
    // Storing 0 as well means a later repeat of the same answer after a reset is reported again.
    view.last_answer = answer;
    return status;
}

std::vector<ChargerErrorChange> DetectErrorChanges(ChargerView& view) {
    std::vector<ChargerErrorChange> changes;
    for (std::size_t kind = 0; kind < kErrorRegisters.size(); ++kind) {
        const std::uint16_t code = view.received.live[kErrorRegisters[kind].index];
        // Each kind is reported once for each change of its code, including a change back to 0.
        if (code == view.remembered_errors[kind]) continue;
        view.remembered_errors[kind] = code;
        changes.push_back({kind, code});
    }
    return changes;
}

std::string_view ChargerErrorText(std::size_t kind, std::uint16_t code) {
    // A kind outside the table gives the unknown-error text.
    return kind < kErrorRegisters.size() ? kErrorRegisters[kind].text(code) : kChrgErrorUnknown;
}

std::string FormatErrorTime(const DeviceDateTime& when) {
    char text[48];
    // Zero-padded day.month.year, then hour:minute.second; text longer than the buffer is cut off
    // by snprintf.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d.%02d", when.day, when.month,
                  when.year, when.hour, when.minute, when.second);
    return text;
}

std::string FormatErrorLine(std::string_view time_text, std::size_t kind,
                            std::string_view error_text) {
    // The time is padded to 24 characters and the kind label to 16; longer texts are not cut.
    const auto padded = [](std::string_view text, std::size_t width) {
        std::string result(text);
        if (result.size() < width) result.append(width - result.size(), ' ');
        return result;
    };
    return padded(time_text, 24) + padded(ErrorKindLabel(kind), 16) + std::string(error_text);
}

std::vector<std::string> TakeErrorLines(ChargerView& view, const DeviceDateTime& now) {
    const std::string time = FormatErrorTime(now);
    std::vector<std::string> lines;
    // Every line from one call carries the same time text.
    for (const ChargerErrorChange& change : DetectErrorChanges(view))
        lines.push_back(
            FormatErrorLine(time, change.kind, ChargerErrorText(change.kind, change.code)));
    return lines;
}

}  // namespace veltrona
