#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
[[nodiscard]] std::vector<BmsJournalRecord> BmsJournalRecords(
    std::span<const std::uint16_t> journal, std::size_t records_read);

// The SafetyStatus flag an alarm code stands for: the unit logs flag bit b as code b + 1.
// Empty for a code that matches no flag.
[[nodiscard]] std::string_view BmsAlarmFlagName(std::uint16_t code);

// "dd.mm.yyyy hh:nn:ss" of a device clock reading.
[[nodiscard]] std::string FormatBmsClock(std::uint32_t seconds);

// The columns of the journal list and of its CSV file.
inline constexpr std::string_view kBmsJournalColumns[] = {"№", "Дата и время", "Тип аварии",
                                                          "Элемент"};

// A record as the list shows it: its number K (as the register table names it), the device
// clock, the alarm type and the cell.
using BmsJournalRow = std::array<std::string, std::size(kBmsJournalColumns)>;

// The code with its flag's name where it names a SafetyStatus flag, "1 (COV)", else the code.
[[nodiscard]] std::string BmsAlarmText(std::uint16_t code);

// Cell 0 stands for the whole pack and shows as "АБ".
[[nodiscard]] std::string BmsCellText(std::uint16_t cell);

[[nodiscard]] std::vector<BmsJournalRow> BmsJournalRows(std::span<const BmsJournalRecord> records);

// The rows under a header of the column names, as the program's other CSV files are written:
// UTF-8, ',' between fields, a field quoted where it needs it, '\n' after every line.
[[nodiscard]] std::string BmsJournalCsv(std::span<const BmsJournalRow> rows);

// "Прочитано записей: N из 768" while the journal is being read; empty once it is complete.
[[nodiscard]] std::string BmsJournalProgress(std::size_t records_read);

}  // namespace veltrona
