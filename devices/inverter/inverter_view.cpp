/*
 * Keeps an InverterView in step with the link. Reply reports are copied into its received, written
 * and boot sets; writes and commands are built from its source sets and queued on the inbox; write
 * progress is read back per block. Each Take function follows reachability first and copies
 * nothing while the inverter is unreachable. Commands use the identity block's command registers:
 * CommandWrite fills them and narrows the block request to those three, and
 * QueuedInverterCommandOf reads them back. A per-block failure bit is set by TakeWriteResult,
 * cleared when a whole-block write is queued, and consulted by InverterWriteProgressOf.
 */
#include "devices/inverter/inverter_view.h"

#include <algorithm>
#include <vector>

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_texts.h"
#include "link/block_helpers.h"
#include "link/register_sets.h"

namespace veltrona {

namespace {

// Slot of the command register within the identity block, computed as its address minus the block
// base. The 32-bit parameter takes the next two slots, low half first.
constexpr std::size_t kCommandIndex = kInvCommand - kInverterBlocks[kInverterBlockIdent].base;
constexpr std::size_t kParameterLowIndex = kCommandIndex + 1;
constexpr std::size_t kParameterHighIndex = kCommandIndex + 2;

struct StateRegister {
    std::uint16_t address;
    InverterEnumeration enumeration;
};

// The registers InverterStateText can render, each paired with its decoding table. The alert
// copies reuse the charge and operating tables.
constexpr std::array<StateRegister, 7> kStateRegisters{{
    {kInvChargeState, InverterEnumeration::kChargeState},
    {kInvOperatingState, InverterEnumeration::kOperatingState},
    {kInvInverterState, InverterEnumeration::kInverterState},
    {kInvChargeStateAlert, InverterEnumeration::kChargeState},
    {kInvOperatingStateAlert, InverterEnumeration::kOperatingState},
    {kInvSwitching, InverterEnumeration::kSwitching},
    {kInvAlarmState, InverterEnumeration::kAlarmState},
}};

// Chooses the view set whose values a write of the block sends. Only the settings block has two
// sources: step 1 sends the settings opened from a file, and any other step sends the edited
// values.
std::span<const std::uint16_t> WriteSource(const InverterView& view, std::uint16_t block,
                                           std::uint8_t step) {
    switch (block) {
        case kInverterBlockIdent:
            return view.command;
        case kInverterBlockSettings:
            return step == 1 ? view.file_settings : view.edited;
        case kInverterBlockLink:
            return view.link;
        case kInverterBlockHidden:
            return view.hidden;
        default:
            return {};
    }
}

// The write of a settings block (2, 5 or 7) as Send queues it; none for any other block.
std::optional<WriteRequest> SettingsBlockWrite(InverterView& view, std::uint16_t block) {
    if (block != kInverterBlockSettings && block != kInverterBlockLink &&
        block != kInverterBlockHidden) {
        return std::nullopt;
    }
    // A failure left by an earlier write must not count against this one.
    view.failed_writes &= static_cast<std::uint8_t>(~(1u << block));
    // Uses the default step 0, so block 2 sends the edited set rather than the file settings.
    return InverterWriteRequestOf(view, block);
}

// The command registers set and their one request.
WriteRequest CommandWrite(InverterView& view, std::uint16_t code, std::uint32_t parameter) {
    // Example: parameter 0x00012345 stores 0x2345 in the low slot and 0x0001 in the high slot.
    view.command[kCommandIndex] = code;
    view.command[kParameterLowIndex] = static_cast<std::uint16_t>(parameter);
    view.command[kParameterHighIndex] = static_cast<std::uint16_t>(parameter >> 16);
    // The whole-block request for block 0 is narrowed so that first is the command slot and count
    // is 3, covering only the command and its parameter.
    WriteRequest request = *InverterWriteRequestOf(view, kInverterBlockIdent);
    request.first = kCommandIndex;
    request.count = kParameterHighIndex - kCommandIndex + 1;
    return request;
}

}  // namespace

std::optional<ViewRegister> ViewSets<InverterView>::Locate(std::uint16_t address) {
    const auto where = InverterLocate(address);
    if (!where) return std::nullopt;
    return ViewRegister{where->block, where->index};
}

// The view starts as unavailable until the first answered read. With previous_relays at 0, the
// first live read reports a change only if its relay word is nonzero.
void MarkInverterPortOpened(InverterView& view) {
    view.not_available = true;
    view.availability_changed = 0;
    view.previous_relays = 0;
}

void TakeReceivedValues(const TransactionReport& report, InverterView& view) {
    if (!FollowReachability(report, view.not_available, view.availability_changed)) return;
    if (report.block < kInverterBlockCount && CarriesValues(report)) {
        // Example: a read of block 2 sets bit 0x04. The bound check keeps the shift inside the
        // 8-bit mask.
        view.read_blocks |= static_cast<std::uint8_t>(1u << report.block);
    }
    TakeReportedRegisters(report, InverterDescriptor, ReceivedSet(view, report.block));
}

void TakeBootReport(const TransactionReport& report, InverterView& view) {
    if (!FollowReachability(report, view.not_available, view.availability_changed)) return;
    // Only the info-1 operation refreshes boot_info; other boot operations leave it unchanged.
    if (report.boot && report.boot->operation == kBootInfo1)
        CopyAllToSet(report.boot->info1, InverterBootInfoDescriptors(), view.boot_info);
}

void TakeWrittenValues(const TransactionReport& sent, InverterView& view) {
    if (!FollowReachability(sent, view.not_available, view.availability_changed)) return;
    // The registers the request actually carried are taken off the write track and stored as the
    // block's written set.
    CopyAllToSet(TakeSentRegisters(view.writes, sent), InverterDescriptors(sent.block),
                 WrittenSet(view, sent.block));
}

std::optional<WriteRequest> InverterWriteRequestOf(const InverterView& view, std::uint16_t block,
                                                   std::uint8_t step) {
    return SetWriteRequest(block, WriteSource(view, block, step), InverterDescriptors(block));
}

void TakeWriteResult(const TransactionReport& report, InverterView& view) {
    // Only a nonzero result sets the block's bit. Nothing here clears it; SettingsBlockWrite does
    // that when a new whole-block write is queued.
    if (report.block >= kInverterBlockCount || report.write.last_result == 0) return;
    view.failed_writes |= static_cast<std::uint8_t>(1u << report.block);
}

bool QueueInverterBlockWrite(LinkInbox& inbox, InverterView& view, std::uint16_t block) {
    const std::optional<WriteRequest> request = SettingsBlockWrite(view, block);
    // Blocks other than 2, 5 or 7 return false without touching the inbox. Command writes to block
    // 0 go through the command functions instead.
    if (!request) return false;
    AskWrite(inbox, kInverterIndex, view.writes, *request);
    return true;
}

InverterWriteProgress InverterWriteProgressOf(const BlockWriteState& state,
                                              const InverterView& view, std::size_t block) {
    InverterWriteProgress progress;
    // Either an exception in the state's own last result or the block's failure bit counts as
    // failure.
    const bool failed = state.last_result != 0 ||
                        (block < kInverterBlockCount && (view.failed_writes >> block & 1) != 0);
    // Walks only the bytes present in the declared map size and in both maps, so a shorter map is
    // never read past its end.
    const std::size_t bytes =
        std::min({std::size_t{state.map_bytes}, state.edit_map.size(), state.done_map.size()});
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t edited = state.edit_map[i];
        // A byte with no edited bits is skipped and neither counted nor checked.
        if (edited == 0) continue;
        // Example: edited 0b0110 with done 0b0100 leaves bit 1 unwritten. The walk stops at
        // Pending, and later bytes are not examined.
        if ((edited & state.done_map[i]) != edited) {
            progress.result |= kInvWriteProgressPending;
            break;
        }
        if (failed) {
            // A complete byte on a failed block replaces any Done bit with DataError alone. The
            // count keeps the bytes completed before it.
            progress.result = kInvWriteProgressDataError;
            break;
        }
        ++progress.count;
        // Done stays set once a complete byte has been met, even if a later byte stops the walk at
        // Pending, so both bits can be set together.
        progress.result |= kInvWriteProgressDone;
    }
    return progress;
}

SettingsWriteStep InverterSettingsWriteStep(const BlockWriteState& state, const InverterView& view,
                                            std::size_t block) {
    const InverterWriteProgress progress = InverterWriteProgressOf(state, view, block);
    // Built from the block's map byte total, the complete-byte count, and whether DataError was
    // set; Pending alone does not mark the step failed.
    return SettingsWriteStep{state.map_bytes, progress.count,
                             (progress.result & kInvWriteProgressDataError) != 0};
}

bool QueueInverterCommand(LinkInbox& inbox, InverterView& view, std::uint16_t code,
                          std::uint32_t parameter) {
    // Nothing is written while the inverter is unavailable, so the command registers keep the
    // previous command.
    if (view.not_available) return false;
    WriteInverterCommand(inbox, view, code, parameter);
    return true;
}

void WriteInverterCommand(LinkInbox& inbox, InverterView& view, std::uint16_t code,
                          std::uint32_t parameter) {
    AskWrite(inbox, kInverterIndex, view.writes, CommandWrite(view, code, parameter));
}

InverterHeldCommand QueuedInverterCommandOf(const InverterView& view) {
    // Reassembles the parameter from the high and low slots, the inverse of CommandWrite: slots
    // 0x0001 and 0x2345 give 0x00012345.
    return {view.command[kCommandIndex], std::uint32_t{view.command[kParameterHighIndex]} << 16 |
                                             view.command[kParameterLowIndex]};
}

bool InverterRunning(const InverterView& view) {
    // With a status word of 0 the result is false, and InverterOnOffCommand then offers On.
    return (ReceivedWord(view, kInvDeviceStatus) & kInvStatusRunning) != 0;
}

std::uint16_t InverterOnOffCommand(const InverterView& view) {
    return InverterRunning(view) ? kInvCmdOff : kInvCmdOn;
}

std::string_view InverterStateText(const InverterView& view, std::uint16_t address) {
    // Linear search over the seven state registers. The received value is passed unchanged;
    // lowering happens only inside InverterEnumerationText.
    for (const StateRegister& entry : kStateRegisters) {
        if (entry.address == address)
            return InverterEnumerationText(entry.enumeration, ReceivedWord(view, address));
    }
    return {};
}

bool TakeRelayChange(InverterView& view) {
    const std::uint16_t relays = ReceivedWord(view, kInvRelayState);
    const bool changed = relays != view.previous_relays;
    // The stored word is replaced on every call, so one change is reported once: a second call
    // after the same read returns false.
    view.previous_relays = relays;
    return changed;
}

}  // namespace veltrona
