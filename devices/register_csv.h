#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/transaction_report.h"

namespace veltrona {

// The columns of every register row, as the poller and the monitor's recording write them.
inline constexpr std::string_view kRegisterCsvHeader = "time,device,address,raw,value,name\n";

// "2026-12-09T08:40:12.345+01:00", local time.
[[nodiscard]] std::string FormatIsoMillis(std::chrono::system_clock::time_point when);

// The value and name columns of the report's register `k` (from its first), unquoted: no
// value for a pair's lower half, neither for a device without a known map.
struct RegisterColumns {
    std::string value;
    std::string name;
};
[[nodiscard]] RegisterColumns RegisterColumnsOf(const TransactionReport& report, std::size_t k);

// A register's value and name as its row shows them; the name empty when it has none.
struct RegisterValue {
    std::uint16_t address = 0;
    std::string name;
    std::string value;
};
// The report's registers that have a value, in the order read.
[[nodiscard]] std::vector<RegisterValue> RegisterValuesOf(const TransactionReport& report);

// Appends the row of the report's register `k`, its value as read.
void AppendRegisterRow(std::string& out, std::string_view time, const TransactionReport& report,
                       std::size_t k);

// Appends a row for every register a read of the cycle brought and returns how many.
[[nodiscard]] std::size_t AppendReadRows(std::string& out, const TransactionReport& report);

}  // namespace veltrona
