#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "link/device_model.h"

namespace veltrona {

// The columns of every register row, as the poller and the monitor's recording write them.
inline constexpr std::string_view kRegisterCsvHeader = "time,device,address,raw,value,name\n";

// "2026-12-09T08:40:12.345+01:00", local time.
std::string FormatIsoMillis(std::chrono::system_clock::time_point when);

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string CsvField(std::string_view text);

// The value and name columns of register `index` of the model's current block, unquoted: no
// value for a pair's lower half, neither for a device without a known map.
struct RegisterColumns {
    std::string value;
    std::string name;
};
RegisterColumns RegisterColumnsOf(std::size_t device, const DeviceModel& model, std::size_t index);

// Appends the row of register `index` of the model's current block, its value as read.
void AppendRegisterRow(std::string& out, std::string_view time, std::size_t device,
                       const DeviceModel& model, std::size_t index);

// The registers of the current block that the model's transaction covers: [first, last).
struct RegisterSpan {
    std::size_t first = 0;
    std::size_t last = 0;
};
RegisterSpan TransactionSpan(const DeviceModel& model);

// Appends a row for every register the answered read just delivered (fresh bits left as they
// are, for the views to take) and returns how many. Nothing for other phases or operations.
std::size_t AppendReadRows(std::string& out, std::chrono::system_clock::time_point when,
                           std::size_t device, const DeviceModel& model);

}  // namespace veltrona
