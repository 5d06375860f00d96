#include "devices/inverter/inverter_commands.h"

#include <algorithm>
#include <array>
#include <vector>

#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_texts.h"
#include "link/block_helpers.h"
#include "link/boot_sequence.h"

namespace veltrona {
namespace {

// The blocks whose writes an EEPROM save must follow.
constexpr std::array<std::uint16_t, 3> kSettingsBlocks{kInverterBlockSettings, kInverterBlockLink,
                                                       kInverterBlockHidden};

constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2100;

bool HasWriteRequests(const DeviceModel& model, std::uint16_t block) {
    if (block >= model.blocks.size()) return false;
    const std::vector<std::uint8_t>& map = model.blocks[block].write_request_map;
    return std::any_of(map.begin(), map.end(), [](std::uint8_t bits) { return bits != 0; });
}

bool SavesToEeprom(std::uint16_t code) {
    return code == kInvCmdSaveSettings || code == kInvCmdSaveLink;
}

// Whether the command may be queued now, leaving aside the ones held before it.
bool MayGoNow(const DeviceModel& model, std::uint16_t code) {
    if (HasWriteRequests(model, kInverterBlockIdent)) return false;
    return !SavesToEeprom(code) ||
           std::none_of(kSettingsBlocks.begin(), kSettingsBlocks.end(),
                        [&](std::uint16_t block) { return HasWriteRequests(model, block); });
}

bool Waiting(const DeviceModel& model, const InverterView& view, InverterHeldCommand command) {
    if (HasWriteRequests(model, kInverterBlockIdent) && QueuedInverterCommandOf(view) == command) {
        return true;
    }
    return std::find(view.held_commands.begin(), view.held_commands.end(), command) !=
           view.held_commands.end();
}

}  // namespace

InverterCommandOutcome GiveInverterCommand(DeviceModel& model, InverterView& view,
                                           std::uint16_t code, std::uint32_t parameter) {
    // While the loader holds the inverter a command would wait unseen and go out afterwards.
    if (view.not_available || PollingSuspended(model)) return InverterCommandOutcome::kNotAvailable;
    // Clicks given while the inverter is silent and not yet marked would all go out at once.
    if (Waiting(model, view, {code, parameter})) return InverterCommandOutcome::kHeld;
    if (view.held_commands.empty() && MayGoNow(model, code) &&
        QueueInverterCommand(model, view, code, parameter)) {
        return InverterCommandOutcome::kQueued;
    }
    view.held_commands.push_back({code, parameter});
    return InverterCommandOutcome::kHeld;
}

std::size_t IssueHeldInverterCommands(DeviceModel& model, InverterView& view) {
    // A miss short of the unreachable mark keeps them: the mark drops them instead.
    std::size_t issued = 0;
    while (!view.held_commands.empty()) {
        const InverterHeldCommand next = view.held_commands.front();
        if (!MayGoNow(model, next.code) ||
            !WriteInverterCommand(model, view, next.code, next.parameter)) {
            break;
        }
        view.held_commands.pop_front();
        ++issued;
    }
    return issued;
}

std::vector<InverterHeldCommand> DropInverterCommands(DeviceModel& model, InverterView& view) {
    std::vector<InverterHeldCommand> dropped;
    if (HasWriteRequests(model, kInverterBlockIdent)) {
        dropped.push_back(QueuedInverterCommandOf(view));
        CancelWrite(model.blocks[kInverterBlockIdent]);
    }
    dropped.insert(dropped.end(), view.held_commands.begin(), view.held_commands.end());
    view.held_commands.clear();
    return dropped;
}

std::optional<std::uint32_t> InverterClockParameter(const DeviceDateTime& when) {
    if (when.day < 1 || when.day > 31 || when.month < 1 || when.month > 12 ||
        when.year < kFirstYear || when.year > kLastYear) {
        return std::nullopt;
    }
    // The time fields are at most 100 before the clock group was read: the count stays well
    // inside 32 bits for every date allowed here.
    return static_cast<std::uint32_t>(DeviceSecondsOf(when));
}

void TakeInverterClock(InverterView& view) {
    view.clock = DeviceSecondsToDateTime(ReceivedPair(view, kInvClock));
}

void TakeInverterChargingSetPoints(InverterView& view) {
    view.charging_current = ReceivedWord(view, kInvChargingCurrent);
    view.charging_voltage = ReceivedWord(view, kInvAbsorptionVoltage);
}

}  // namespace veltrona
