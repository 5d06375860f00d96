/*
 * Gives units to the charger's live-block registers. kChargerLiveUnits pairs register addresses
 * with their unit, and ChargerRegisterUnit turns a block and index into an address and looks it
 * up.
 */
#pragma once

#include <cstddef>

#include "devices/charger/charger_blocks.h"
#include "devices/register_units.h"

namespace veltrona {

inline constexpr RegisterUnitRow kChargerLiveUnits[] = {
    {0x0613, {"В"}},   {0x0614, {"А"}},   {0x0629, {"А"}},   {0x062B, {"А"}},
    {0x062D, {"А"}},   {0x062F, {"В"}},   {0x0631, {"В"}},   {0x0633, {"Вт"}},
    {0x0634, {"°C"}},  {0x0635, {"°C"}},  {0x0636, {"°C"}},  {0x0638, {"мин"}},
    {0x0639, {"мин"}}, {0x063B, {"А*ч"}}, {0x063D, {"А*ч"}}, {0x063F, {"А*ч"}},
};

// The units of the live block's values; none elsewhere.
constexpr RegisterUnit ChargerRegisterUnit(std::size_t block, std::size_t index) {
    if (block != kChargerBlockLive) return {};
    // The address is the block's base plus the index; an address missing from the table gives
    // whatever UnitAt returns for it.
    return UnitAt(kChargerLiveUnits,
                  static_cast<std::uint16_t>(kChargerBlocks[block].base + index));
}

}  // namespace veltrona
