#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltrona {

// The local date of a moment: the day whose file takes its rows.
[[nodiscard]] std::chrono::sys_days LocalDay(std::chrono::system_clock::time_point when);

// "rows-2026-12-13.csv".
[[nodiscard]] std::string DailyFileName(std::chrono::sys_days day);

// The date a daily file's name holds; nullopt for any other name, so that nothing else in the
// folder is ever taken for one.
[[nodiscard]] std::optional<std::chrono::sys_days> DailyFileDay(std::string_view name);

// A daily file dated more than `keep_days` before `today`.
[[nodiscard]] bool IsExpiredDailyFile(std::string_view name, std::chrono::sys_days today,
                                      std::uint32_t keep_days);

// Removes the expired daily files of `folder`; other files stay.
void RemoveExpiredDailyFiles(const std::filesystem::path& folder, std::chrono::sys_days today,
                             std::uint32_t keep_days);

}  // namespace veltrona
