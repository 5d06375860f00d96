#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "devices/bms/bms_view.h"
#include "files/file_messages.h"

namespace veltrona {

// First line of a BMS settings file.
inline constexpr std::string_view kBmsSettingsTitle = "НАСТРОЙКИ ПРИБОРА СКУ";

// The blocks a BMS settings file holds, in address order (0x6800 up).
inline constexpr std::uint16_t kBmsSettingsBlocks[] = {kBmsBlockLink, kBmsBlockMode,
                                                       kBmsBlockOperating, kBmsBlockProtection};

// The file of the settings blocks as received in `view`: the title, then one line per register
// in address order, keyed by its register name as the device settings files are. Each line
// holds one 16-bit register, so a pair takes two lines, its low half first; the comment is the
// register's value as the settings page shows it ('.' for the decimal point, none for a low
// half). Nullopt when the texts cannot be converted to the code page.
[[nodiscard]] std::optional<std::string> ComposeBmsSettings(const BmsView& view);

// Saves that file as the other devices' settings are saved (".ini", the question before an
// existing file is replaced, an atomic write, the failure messages).
bool SaveBmsSettings(const std::filesystem::path& chosen, const BmsView& view,
                     const MessageSink& messages);

}  // namespace veltrona
