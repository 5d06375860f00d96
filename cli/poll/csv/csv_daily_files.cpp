/*
 * Names, dates and prunes daily CSV files of the form "rows-YYYY-MM-DD.csv". LocalDay picks the
 * local calendar day of a moment and DailyFileName builds that day's name. DailyFileDay parses the
 * name back strictly, so only such names are ever treated as daily files. RemoveExpiredDailyFiles
 * deletes those older than the kept number of days and leaves every other file alone.
 */
#include "cli/poll/csv/csv_daily_files.h"

#include <cstdio>
#include <ctime>
#include <system_error>

namespace veltrona {

namespace {

constexpr std::string_view kPrefix = "rows-";
constexpr std::string_view kSuffix = ".csv";

}  // namespace

std::chrono::sys_days LocalDay(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // The day follows the local time zone, so rows written just after local midnight go to the new
    // day's file even while UTC is still on the previous day.
    localtime_r(&seconds, &local);
    return std::chrono::year{local.tm_year + 1900} /
           std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
           std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

std::string DailyFileName(std::chrono::sys_days day) {
    const std::chrono::year_month_day date{day};
    // The name is 19 characters plus the terminator, well within 32.
    char name[32];
    std::snprintf(name, sizeof name, "rows-%04d-%02u-%02u.csv", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return name;
}

std::optional<std::chrono::sys_days> DailyFileDay(std::string_view name) {
    // 5 + 10 + 4 = 19 characters; any other length is not a daily file.
    constexpr std::size_t kLength = kPrefix.size() + 10 + kSuffix.size();
    if (name.size() != kLength || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    const std::string_view date = name.substr(kPrefix.size(), 10);
    // Positions 4 and 7 must be dashes and the rest digits. "rows-2026-1-130.csv" has the right
    // length but fails at position 6.
    for (std::size_t i = 0; i < date.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? date[i] != '-' : (date[i] < '0' || date[i] > '9')) return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t digits) {
        unsigned n = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            n = n * 10 + static_cast<unsigned>(date[i] - '0');
        return n;
    };
    const std::chrono::year_month_day day{std::chrono::year{static_cast<int>(number(0, 4))},
                                          std::chrono::month{number(5, 2)},
                                          std::chrono::day{number(8, 2)}};
    // Impossible dates such as 2026-02-30 pass the character check but are refused here.
    if (!day.ok()) return std::nullopt;
    return std::chrono::sys_days{day};
}

bool IsExpiredDailyFile(std::string_view name, std::chrono::sys_days today,
                        std::uint32_t keep_days) {
    const auto day = DailyFileDay(name);
    // Strictly more than keep_days: with 7 kept and today the 20th, the 13th stays and the 12th
    // goes. A future date gives a negative difference and stays.
    return day && today - *day > std::chrono::days{keep_days};
}

void RemoveExpiredDailyFiles(const std::filesystem::path& folder, std::chrono::sys_days today,
                             std::uint32_t keep_days) {
    // A folder that cannot be listed keeps its files: the rows still go out.
    std::error_code error;
    // A listing error ends the loop. A file that cannot be checked or removed is skipped without
    // stopping the rest.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) &&
            IsExpiredDailyFile(it->path().filename().string(), today, keep_days)) {
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace veltrona
