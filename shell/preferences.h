#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "files/atomic_save.h"

class QWidget;

namespace veltrona {

// How many network endpoints the program offers again.
inline constexpr std::size_t kRecentEndpoints = 5;

// The program's own choices, kept in veltrona.ini beside SettingsGeneral.ini: that file keeps
// its exact layout.
struct Preferences {
    bool frame_end_by_length = false;
    // The adapter sends every byte written back ahead of the reply.
    bool adapter_echo = false;
    // Network endpoints used lately as their paths, newest first.
    std::vector<std::string> endpoints;
};

// A missing file or key gives the defaults; an entry that is no network endpoint is left out.
Preferences LoadPreferences(const std::filesystem::path& folder);
// Replaces the file whole, or leaves it as it was and gives the cause.
Result<void> SavePreferences(const std::filesystem::path& folder, const Preferences& preferences);
// As SavePreferences; a failure is told in a box over parent.
void SavePreferencesTelling(const std::filesystem::path& folder, const Preferences& preferences,
                            QWidget* parent);

// Puts the endpoint first, dropping an earlier entry of it and what falls beyond the limit.
void RememberEndpoint(Preferences& preferences, const std::string& path);

}  // namespace veltrona
