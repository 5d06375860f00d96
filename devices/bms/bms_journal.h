#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrona {

// One record of the BMS's alarm journal as the unit stores it.
struct BmsJournalRecord {
    std::size_t number = 0;  // K of Time_K
    std::uint32_t time = 0;  // device clock, seconds since 2000
    std::uint16_t code = 0;  // AlarmType_K
    std::uint16_t cell = 0;  // CellNumber_K; 0 for the whole pack

    bool operator==(const BmsJournalRecord&) const = default;
};

// The records of a journal set (four slots a record, the time a pair low half first) among the
// first `records_read`, newest first (by time, a later record first on a tie); records whose
// four registers are all zero are slots the unit has not used and are left out.
std::vector<BmsJournalRecord> BmsJournalRecords(std::span<const std::uint16_t> journal,
                                                std::size_t records_read);

// The SafetyStatus flag an alarm code stands for: the unit logs flag bit b as code b + 1.
// Empty for a code that matches no flag.
std::string_view BmsAlarmFlagName(std::uint16_t code);

// "dd.mm.yyyy hh:nn:ss" of a device clock reading.
std::string FormatBmsClock(std::uint32_t seconds);

}  // namespace veltrona
