#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "files/device_settings_file.h"
#include "files/file_messages.h"

namespace veltrona {

inline constexpr std::string_view kSettingsNotAvailable = "Устройство не доступно";
inline constexpr std::string_view kSettingsUndefined = "Настройки не определены";
inline constexpr std::string_view kSettingsInvalid = "Не корректные настройки";

// One device's part in the settings workflow: where its copies of the settings block live,
// what its file looks like, and its link set. Built over a device view by the device's own
// function, so every window and the settings tool move settings the same way.
struct SettingsWorkflowDevice {
    std::string_view title;  // first line of the device's settings file
    std::span<const DeviceSettingsKey> keys;
    std::span<std::uint16_t> edited;          // the window's working copy
    std::span<const std::uint16_t> received;  // the settings block as polled last
    std::span<std::uint16_t> file;            // the last values loaded from a file
    std::span<std::uint16_t> link;            // the link set to send
    std::span<const std::uint16_t> received_link;
    // Settings kept apart from the file (the inverter's hidden block): taken at Receive and
    // Undo, left alone by Open.
    std::span<std::uint16_t> extra;
    std::span<const std::uint16_t> received_extra;
    std::uint8_t* source = nullptr;  // 0 from the device, 1 from a file
    bool* defined = nullptr;         // set by the first Receive or Open
    bool not_available = false;
};

// Open: loads the file into a copy of the file settings and takes it over only when the whole
// file was read, so a failed load changes nothing; keys missing from the file keep the previous
// load's values. On success the edited settings are the file settings, the link set the
// received one, and the source 1.
[[nodiscard]] bool OpenWorkflowSettings(const SettingsWorkflowDevice& device,
                                        const std::filesystem::path& path,
                                        const MessageSink& messages);

// Save: the edited settings as they stand, without validation.
bool SaveWorkflowSettings(const SettingsWorkflowDevice& device, const std::filesystem::path& chosen,
                          const MessageSink& messages);

// Receive: the values polled last become the edited settings, the link set and the extra set;
// source 0. False (nothing done) while the device is not available.
[[nodiscard]] bool ReceiveWorkflowSettings(const SettingsWorkflowDevice& device);

// Undo: back to the file settings (source 1) or the received settings (source 0); the link and
// extra sets back to the received ones.
void UndoWorkflowSettings(const SettingsWorkflowDevice& device);

// A link set the device can take: address 1..247, baud code 0..5, parity and stop-bit codes
// 0..2 (high and low byte of the frame format word).
[[nodiscard]] bool IsValidLinkSet(std::span<const std::uint16_t> link);

enum class SendRefusal { kNone, kNotAvailable, kUndefined, kInvalidSettings };
[[nodiscard]] std::string_view SendRefusalText(SendRefusal refusal);

// The checks every Send makes before its device's own: available, then defined (before any
// Receive or Open the edited set is all zeros, its link part the broadcast address).
[[nodiscard]] SendRefusal SendPrecheck(const SettingsWorkflowDevice& device);

}  // namespace veltrona
