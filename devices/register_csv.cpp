/*
 * Formats register rows for CSV with the columns time, device, address, raw, value and name.
 * AppendReadRows formats the reply time once per report, then appends one row per register through
 * AppendRegisterRow. RegisterColumnsOf looks up the device's description for each row and formats
 * the value with '.' as separator. RegisterValuesOf gives the same columns as a list, leaving out
 * registers without a value.
 */
#include "devices/register_csv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "devices/device_descriptions.h"
#include "files/csv_field.h"
#include "link/value_format.h"

namespace veltrona {

// The time is local, from localtime_r, and tm_gmtoff is in seconds east of UTC. An offset of 90
// minutes prints "+01:30" and one of -300 prints "-05:00".
std::string FormatIsoMillis(std::chrono::system_clock::time_point when) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03lld%c%02ld:%02ld", date,
                  static_cast<long long>(millis % 1000), offset < 0 ? '-' : '+',
                  std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

RegisterColumns RegisterColumnsOf(const TransactionReport& report, std::size_t k) {
    RegisterColumns columns;
    const DeviceDescription* map = FindDescription(report.device);
    // The guard keeps first minus base from wrapping below zero; empty columns are returned
    // instead.
    if (map == nullptr || report.first < report.base) return columns;
    // With base 0x0700, first 0x0703 and k 2, the index is 5.
    const std::size_t index = report.first - report.base + k;
    // A pair's lower half has no value; no pair of the maps spans two requests.
    if (const RegisterDescriptor* descriptor = map->descriptor(report.block, index)) {
        // The separator is always '.', so files do not depend on the user's decimal separator.
        columns.value = FormatRegister(*descriptor, report.values, k, '.');
    }
    columns.name = map->register_name(report.block, index);
    return columns;
}

void AppendRegisterRow(std::string& out, std::string_view time, const TransactionReport& report,
                       std::size_t k) {
    char fields[24];
    std::snprintf(fields, sizeof fields, ",0x%04X,%u,", static_cast<unsigned>(report.first + k),
                  static_cast<unsigned>(report.values[k]));
    out.append(time).append(1, ',').append(DeviceKindKey(report.device)).append(fields);
    if (FindDescription(report.device) != nullptr) {
        const RegisterColumns columns = RegisterColumnsOf(report, k);
        out.append(CsvField(columns.value)).append(1, ',').append(CsvField(columns.name));
    } else {
        // Without a map, the single comma leaves the value and name columns empty but keeps six
        // columns in the row.
        out += ',';
    }
    out += '\n';
}

std::vector<RegisterValue> RegisterValuesOf(const TransactionReport& report) {
    std::vector<RegisterValue> values;
    for (std::size_t k = 0; k < report.values.size(); ++k) {
        RegisterColumns columns = RegisterColumnsOf(report, k);
        if (columns.value.empty()) continue;
        values.push_back({static_cast<std::uint16_t>(report.first + k), std::move(columns.name),
                          std::move(columns.value)});
    }
    return values;
}

std::size_t AppendReadRows(std::string& out, const TransactionReport& report) {
    // Only poll reads with values produce rows; anything else appends nothing and returns 0.
    if (!IsPollRead(report) || report.values.empty()) return 0;
    const std::string time = FormatIsoMillis(report.replied);
    for (std::size_t k = 0; k < report.values.size(); ++k)
        AppendRegisterRow(out, time, report, k);
    return report.values.size();
}

}  // namespace veltrona
