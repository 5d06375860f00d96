#include "devices/inverter/inverter_commands.h"

#include <algorithm>
#include <array>
#include <vector>

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_texts.h"

namespace veltrona {
namespace {

// The blocks whose writes an EEPROM save must follow.
constexpr std::array<std::uint16_t, 3> kSettingsBlocks{kInverterBlockSettings, kInverterBlockLink,
                                                       kInverterBlockHidden};

constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2100;

bool SavesToEeprom(std::uint16_t code) {
    return code == kInvCmdSaveSettings || code == kInvCmdSaveLink;
}

// Whether the command may be queued now, leaving aside the ones held before it.
bool MayGoNow(const InverterView& view, std::uint16_t code) {
    if (WriteWaiting(view.writes, kInverterBlockIdent)) return false;
    return !SavesToEeprom(code) ||
           std::none_of(kSettingsBlocks.begin(), kSettingsBlocks.end(),
                        [&](std::uint16_t block) { return WriteWaiting(view.writes, block); });
}

bool Waiting(const InverterView& view, InverterHeldCommand command) {
    if (WriteWaiting(view.writes, kInverterBlockIdent) &&
        QueuedInverterCommandOf(view) == command) {
        return true;
    }
    return std::find(view.held_commands.begin(), view.held_commands.end(), command) !=
           view.held_commands.end();
}

}  // namespace

InverterCommandOutcome GiveInverterCommand(LinkInbox& inbox, InverterView& view, bool loader_holds,
                                           std::uint16_t code, std::uint32_t parameter) {
    // While the loader holds the inverter a command would wait unseen and go out afterwards.
    if (view.not_available || loader_holds) return InverterCommandOutcome::kNotAvailable;
    // Clicks given while the inverter is silent and not yet marked would all go out at once.
    if (Waiting(view, {code, parameter})) return InverterCommandOutcome::kHeld;
    if (view.held_commands.empty() && MayGoNow(view, code) &&
        QueueInverterCommand(inbox, view, code, parameter)) {
        return InverterCommandOutcome::kQueued;
    }
    view.held_commands.push_back({code, parameter});
    return InverterCommandOutcome::kHeld;
}

std::size_t IssueHeldInverterCommands(LinkInbox& inbox, InverterView& view) {
    // A miss short of the unreachable mark keeps them: the mark drops them instead.
    std::size_t issued = 0;
    while (!view.held_commands.empty()) {
        const InverterHeldCommand next = view.held_commands.front();
        if (!MayGoNow(view, next.code)) break;
        WriteInverterCommand(inbox, view, next.code, next.parameter);
        view.held_commands.pop_front();
        ++issued;
    }
    return issued;
}

std::vector<InverterHeldCommand> DropInverterCommands(LinkInbox& inbox, InverterView& view) {
    std::vector<InverterHeldCommand> dropped;
    if (WriteWaiting(view.writes, kInverterBlockIdent)) {
        dropped.push_back(QueuedInverterCommandOf(view));
        inbox.CancelWrite(kInverterIndex, kInverterBlockIdent);
        NoteWriteDropped(view.writes, kInverterBlockIdent);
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
