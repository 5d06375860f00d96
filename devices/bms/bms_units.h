#pragma once

#include <cstddef>

#include "devices/bms/bms_blocks.h"
#include "devices/register_units.h"

namespace veltrona {

// As the BMS window's captions give them (the degree's С is Cyrillic there).
inline constexpr RegisterUnitRow kBmsStatusUnits[] = {
    {0x0001, {"А*ч"}},     {0x0009, {"В"}},   {0x000B, {"А"}},   {0x000D, {"А"}},
    {0x000F, {"А"}},       {0x0010, {"В"}},   {0x0011, {"В"}},   {0x0012, {"В"}},
    {0x0013, {"°С"}},      {0x0014, {"°С"}},  {0x0015, {"°С"}},  {0x0016, {"°С"}},
    {0x0017, {"%", true}}, {0x001B, {"А*ч"}}, {0x001D, {"А*ч"}}, {0x002B, {"А"}},
    {0x002C, {"В"}},
};

// The units of the status block's values; none elsewhere.
constexpr RegisterUnit BmsRegisterUnit(std::size_t block, std::size_t index) {
    if (block != kBmsBlockStatus) return {};
    return UnitAt(kBmsStatusUnits, static_cast<std::uint16_t>(kBmsBlocks[block].base + index));
}

}  // namespace veltrona
