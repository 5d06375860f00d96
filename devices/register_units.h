#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace veltrona {

// The unit of a register's value as the device's own tables write it.
struct RegisterUnit {
    std::string_view text;  // empty: none
    // A percentage of the battery's charge, not of some other whole.
    bool of_charge = false;
};

// One register of a table of units, by the register that carries the value (a pair's upper one).
struct RegisterUnitRow {
    std::uint16_t address;
    RegisterUnit unit;
};

// None for a register missing from the rows.
[[nodiscard]] constexpr RegisterUnit UnitAt(std::span<const RegisterUnitRow> rows,
                                            std::uint16_t address) {
    for (const RegisterUnitRow& row : rows) {
        if (row.address == address) return row.unit;
    }
    return {};
}

}  // namespace veltrona
