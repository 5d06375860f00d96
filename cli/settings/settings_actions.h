#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

#include "cli/settings/settings_device.h"
#include "cli/settings/settings_session.h"

namespace veltrona {

// Exit statuses of the tool; a signal that ends a run which changed nothing gives 128 + its
// number.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // a write among them sent nothing, or ran to its end
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 3;  // a write stopped after it had sent settings

// Loads a complete settings file of the device: every key once and every line readable;
// otherwise the log lists what is missing, repeated or unreadable. Empty on failure.
std::vector<std::uint16_t> LoadCompleteFile(const SettingsDevice& device, SettingsViews& views,
                                            const std::filesystem::path& file, std::ostream& log);

// Loads a file to restore into the view's edited settings, as LoadCompleteFile takes it.
bool OpenRestoreFile(const SettingsDevice& device, SettingsViews& views,
                     const std::filesystem::path& file, std::ostream& log);

// All return the exit status and tell the log why they failed.

// Reads the settings block and saves it to the file as the monitor's Save does; the file is
// replaced only from a clean pass over the whole block.
int ReadSettingsToFile(SettingsSession& session, SettingsViews& views,
                       const std::filesystem::path& file, std::ostream& log);

// Sends the edited settings of the view as the monitor's Send does, after the device's check,
// and reads them back. Settings that the check would change or refuse are not sent. A run
// that stops part-way names the requests the device acknowledged. With `save`, a verified
// write is followed by the device's save command; a device with one and no `save` is said to
// hold the settings in RAM only.
int WriteSettingsToDevice(SettingsSession& session, SettingsViews& views, bool save,
                          std::ostream& log);

// Reads the settings block from a clean pass and writes "KEY: device -> file" to `out` for
// each register that differs from `file_values`: kExitDone when none does.
int DiffDeviceWithFile(SettingsSession& session, SettingsViews& views,
                       const std::vector<std::uint16_t>& file_values, std::ostream& out,
                       std::ostream& log);

}  // namespace veltrona
