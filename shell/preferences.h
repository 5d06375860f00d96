#pragma once

#include <filesystem>

#include "files/atomic_save.h"

namespace veltrona {

// The program's own choices, kept in veltrona.ini beside SettingsGeneral.ini: that file keeps
// its exact layout.
struct Preferences {
    bool frame_end_by_length = false;
};

// A missing file or key gives the defaults.
Preferences LoadPreferences(const std::filesystem::path& folder);
// Replaces the file whole, or leaves it as it was and gives the cause.
SaveResult SavePreferences(const std::filesystem::path& folder, const Preferences& preferences);

}  // namespace veltrona
