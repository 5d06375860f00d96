/*
 * Turns the raw register words of the BMS alarm journal into records, then into text rows for
 * display and CSV export, plus a line that tells how far the read has got. BmsJournalRecords cuts
 * the word span into four-word records, drops unused all-zero slots and sorts the rest newest
 * first. BmsJournalRows formats each record's number, clock, alarm code and cell through the
 * helpers above it. BmsJournalCsv writes those rows under the column header. The functions share
 * no state and can be called in any order.
 */
#include "devices/bms/bms_journal.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "devices/bms/bms_flags.h"
#include "devices/bms/bms_map.h"
#include "files/csv_field.h"
#include "link/catalogue.h"

namespace veltrona {

std::vector<BmsJournalRecord> BmsJournalRecords(std::span<const std::uint16_t> journal,
                                                std::size_t records_read) {
    // Only whole records that were both read and present in the span count. For example, 10 words
    // with records_read 5 give min(5, 10 / 4) = 2 records, and the trailing half-record is
    // ignored.
    const std::size_t records = std::min(records_read, journal.size() / kBmsRecordRegisters);
    std::vector<BmsJournalRecord> list;
    for (std::size_t k = 0; k < records; ++k) {
        // The 4 here matches kBmsRecordRegisters, and k * 4 + 4 stays within the span because k <
        // journal.size() / 4.
        const std::span<const std::uint16_t> r = journal.subspan(k * kBmsRecordRegisters, 4);
        // An all-zero slot is one the unit has not used and is skipped. The kept records keep
        // their slot index k as their number, so the numbers can have gaps.
        if (std::all_of(r.begin(), r.end(), [](std::uint16_t v) { return v == 0; })) continue;
        // The time is the low word r[0] joined with the high word r[1] shifted up (<< binds
        // tighter than |). For example, r[0] = 0x0010 and r[1] = 0x0002 give 0x00020010 = 131088
        // seconds.
        list.push_back({k, std::uint32_t{r[1]} << 16 | r[0], r[2], r[3]});
    }
    // A later time sorts first, and equal times fall back to the higher slot number first. Because
    // numbers are unique, the order is fully determined.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.time != b.time ? a.time > b.time : a.number > b.number;
    });
    return list;
}

std::string_view BmsAlarmFlagName(std::uint16_t code) {
    // Code c names flag c - 1, so code 1 is the table's first flag. Code 0, and any code past the
    // table's size, returns an empty view rather than indexing out of range.
    if (code == 0 || code > std::size(kBmsSafetyFlags)) return {};
    return kBmsSafetyFlags[code - 1].name;
}

std::string FormatBmsClock(std::uint32_t seconds) {
    const DeviceDateTime when = DeviceSecondsToDateTime(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", when.day, when.month,
                  when.year, when.hour, when.minute, when.second);
    return text;
}

std::string BmsAlarmText(std::uint16_t code) {
    const std::string_view flag = BmsAlarmFlagName(code);
    std::string text = std::to_string(code);
    // A code with a flag name reads like "1 (name)". An unknown code such as 40 stays "40".
    if (!flag.empty()) text.append(" (").append(flag).append(")");
    return text;
}

std::string BmsCellText(std::uint16_t cell) {
    // Cell 0 marks the whole pack; every other cell shows its number.
    return cell == 0 ? std::string("АБ") : std::to_string(cell);
}

std::vector<BmsJournalRow> BmsJournalRows(std::span<const BmsJournalRecord> records) {
    std::vector<BmsJournalRow> rows;
    // There is exactly one row per record, so the vector is sized once.
    rows.reserve(records.size());
    for (const BmsJournalRecord& r : records) {
        rows.push_back({std::to_string(r.number), FormatBmsClock(r.time), BmsAlarmText(r.code),
                        BmsCellText(r.cell)});
    }
    return rows;
}

std::string BmsJournalCsv(std::span<const BmsJournalRow> rows) {
    std::string csv;
    // The lambda takes both the header array of string_views and a row array of strings. It quotes
    // each field through CsvField, puts a comma between fields and ends the line with '\n'.
    const auto line = [&csv](const auto& fields) {
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (i != 0) csv += ',';
            csv += CsvField(fields[i]);
        }
        csv += '\n';
    };
    // The header line is written once, before any row, so an empty journal still yields one line.
    line(kBmsJournalColumns);
    for (const BmsJournalRow& row : rows)
        line(row);
    return csv;
}

std::string BmsJournalProgress(std::size_t records_read) {
    // A count at or above 768 means the journal is complete, and the empty string tells the page
    // to hide the line. For example, 100 gives "Прочитано записей: 100 из 768".
    if (records_read >= kBmsJournalRecords) return {};
    return "Прочитано записей: " + std::to_string(records_read) + " из " +
           std::to_string(kBmsJournalRecords);
}

}  // namespace veltrona
