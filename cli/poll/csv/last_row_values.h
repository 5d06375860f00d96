#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace veltrona {

// One register of the bus: its device in the upper half, its address in the lower.
[[nodiscard]] inline std::uint32_t RegisterKey(std::size_t device, std::uint32_t address) {
    return static_cast<std::uint32_t>(device) << 16 | (address & 0xFFFF);
}

// The value of each register's last row: which rows an output of changes only leaves out.
class LastRowValues {
  public:
    explicit LastRowValues(bool changes_only) : changes_only_(changes_only) {}
    // Whether the register's row goes out with this value, which becomes its last.
    [[nodiscard]] bool Take(std::uint32_t key, std::uint16_t value) {
        const auto [last, first_row] = values_.try_emplace(key, value);
        if (changes_only_ && !first_row && last->second == value) return false;
        last->second = value;
        return true;
    }
    void Clear() { values_.clear(); }

  private:
    bool changes_only_;
    std::unordered_map<std::uint32_t, std::uint16_t> values_;
};

}  // namespace veltrona
