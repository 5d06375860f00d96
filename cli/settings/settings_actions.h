#pragma once

#include <filesystem>
#include <ostream>

#include "cli/settings/settings_session.h"
#include "devices/charger/charger_view.h"

namespace veltrona {

// Exit statuses of the tool; a signal that ends a run which changed nothing gives 128 + its
// number.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // a write among them sent nothing, or ran to its end
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 3;  // a write stopped after it had sent settings

// Loads a file to restore into the view's edited settings. Only a complete file is taken:
// every key of the charger once and every line readable; otherwise the log lists what is
// missing, repeated or unreadable.
bool OpenRestoreFile(ChargerView& view, const std::filesystem::path& file, std::ostream& log);

// Both return the exit status and tell the log why they failed.

// Reads the settings block and saves it to the file as the monitor's Save does; the file is
// replaced only from a clean pass over the whole block.
int ReadSettingsToFile(SettingsSession& session, const ChargerView& view,
                       const std::filesystem::path& file, std::ostream& log);

// Sends the edited settings of the view as the monitor's Send does, after the same validation,
// and reads them back. Settings that validation would change or refuse are not sent. A run
// that stops part-way names the requests the charger acknowledged.
int WriteSettingsToDevice(SettingsSession& session, ChargerView& view, std::ostream& log);

}  // namespace veltrona
