#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_messages.h"
#include "files/key_value_file.h"

namespace veltrona {

// One line of a device settings file: the register's settings key, its index within the
// settings block and the comment written after it. Texts are UTF-8.
struct DeviceSettingsKey {
    std::string_view key;
    std::size_t index = 0;
    std::string_view comment;
};

// The file's exact bytes: the title line, then one line per key in table order. Nullopt when
// the texts cannot be converted to the code page.
[[nodiscard]] std::optional<std::string> ComposeDeviceSettings(
    std::string_view title, std::span<const DeviceSettingsKey> keys,
    std::span<const std::uint16_t> values);

// Saves to the chosen name with its extension replaced by ".ini" (kept when it is ".ini" in
// other letter case), asking before it replaces an existing file. False when nothing was saved
// (no values, declined, or the texts could not be converted or written).
bool SaveDeviceSettings(const std::filesystem::path& chosen, std::string_view title,
                        std::span<const DeviceSettingsKey> keys,
                        std::span<const std::uint16_t> values, const MessageSink& messages);

// Loads into target, indexed like the keys. False when the load failed (a read or conversion
// failure among them): the window then takes nothing over, though target keeps the registers
// read before the failing line.
[[nodiscard]] bool LoadDeviceSettings(const std::filesystem::path& path, std::string_view title,
                                      std::span<const DeviceSettingsKey> keys,
                                      std::span<std::uint16_t> target, const MessageSink& messages);
[[nodiscard]] bool ReadDeviceSettings(ByteSource& source, std::string_view title,
                                      std::span<const DeviceSettingsKey> keys,
                                      std::span<std::uint16_t> target, const MessageSink& messages);

// Why a line after the title cannot be taken by the strict reader.
enum class SettingsLineFault : std::uint8_t {
    kTooLong,      // past the line reader's buffer
    kControlByte,  // a byte below the space other than tab, or DEL
    kNoLineEnd,    // the file ends inside the line: it was cut
    kNoKey,        // no KEY=VALUE
    kUnknownKey,
    kNoValue,
    kBadValue,  // not a whole number from -32768 to 65535
};

struct SettingsLineProblem {
    std::size_t line = 0;  // the title is line 1
    SettingsLineFault fault = SettingsLineFault::kNoKey;
};

enum class SettingsFileStatus : std::uint8_t {
    kComplete,
    kIncomplete,  // see missing, duplicated and unreadable
    kCannotOpen,
    kReadError,
    kNotSettings,  // the first line is not the title
    kNoConverter,
};

struct SettingsFileCheck {
    SettingsFileStatus status = SettingsFileStatus::kIncomplete;
    std::vector<std::size_t> missing;     // positions in the key table
    std::vector<std::size_t> duplicated;  // positions in the key table
    std::vector<SettingsLineProblem> unreadable;
};

// The strict reader a restore needs, unlike the window's Open: every key of the table exactly
// once, every line after the title a key, a value and a line end (blank lines and lines that
// begin with a comment marker aside). Target is written only when the file is complete.
[[nodiscard]] SettingsFileCheck ReadCompleteDeviceSettings(ByteSource& source,
                                                           std::string_view title,
                                                           std::span<const DeviceSettingsKey> keys,
                                                           std::span<std::uint16_t> target);
[[nodiscard]] SettingsFileCheck LoadCompleteDeviceSettings(const std::filesystem::path& path,
                                                           std::string_view title,
                                                           std::span<const DeviceSettingsKey> keys,
                                                           std::span<std::uint16_t> target);

}  // namespace veltrona
