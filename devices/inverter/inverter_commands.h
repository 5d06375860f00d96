#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "devices/inverter/inverter_view.h"
#include "link/catalogue.h"
#include "link/link_inbox.h"

namespace veltrona {

enum class InverterCommandOutcome { kNotAvailable, kQueued, kHeld };

// Every command of the window, the summary and the command page goes through here. While the
// inverter is not available, or the loader holds it, nothing is done. Otherwise
// the command is queued at once, or held when it would overtake a write: while an earlier command
// still waits (held, or a write of block 0 waits, since one command register set carries one
// command at a time), and for the EEPROM saves (codes 1 and 2) while writes of blocks 2, 5 or 7
// wait, which would otherwise leave the old settings in the EEPROM. What waits is the view's
// write track, as the reports have followed it.
// The same command while it still waits, queued or held, is not given twice: kHeld.
[[nodiscard]] InverterCommandOutcome GiveInverterCommand(LinkInbox& inbox, InverterView& view,
                                                         bool loader_holds, std::uint16_t code,
                                                         std::uint32_t parameter = 0);

// After every write transaction of the inverter, answered or not, and after a write was
// dropped: queues the held commands, oldest first, as far as the rules above let them go.
// Returns how many were queued.
std::size_t IssueHeldInverterCommands(LinkInbox& inbox, InverterView& view);

// The inverter has been marked unreachable: a command given before would reach it only once
// it is back, maybe minutes after the click. The held commands and a command write still
// pending are dropped; they are returned, oldest first, for the log.
[[nodiscard]] std::vector<InverterHeldCommand> DropInverterCommands(LinkInbox& inbox,
                                                                    InverterView& view);

// The set-clock parameter of the command page's date and time: nullopt for a day outside
// 1..31, a month outside 1..12 or a year outside 2000..2100. The day is not checked against
// its month (31.02 is the 2nd or 3rd of March), as the device counts.
[[nodiscard]] std::optional<std::uint32_t> InverterClockParameter(const DeviceDateTime& when);

// The command page's read buttons: the device clock (0x0008..0x0009) into the date fields,
// the charging current and absorption voltage settings into the set-points.
void TakeInverterClock(InverterView& view);
void TakeInverterChargingSetPoints(InverterView& view);

}  // namespace veltrona
