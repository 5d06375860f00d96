#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_messages.h"
#include "files/key_value_file.h"
#include "link/boot_requests.h"

namespace veltrona {

// Where a device's firmware goes: the flash byte address of the first word and the words per
// program request. A chunk of 0: the device cannot be flashed.
struct FirmwareTarget {
    std::uint32_t base = 0;
    std::uint16_t chunk = 0;
};

// By device list entry: the charger, the inverter.
inline constexpr FirmwareTarget kFirmwareTargets[] = {{0, 0}, {0x08004000, 120}};

inline constexpr std::string_view kWorkingCopyName = "FlashFileTempo.bin";

// Only binary images are read; a hex file is refused.
inline constexpr std::uint16_t kFirmwareBinary = 0;
inline constexpr std::uint16_t kFirmwareHex = 1;
// The format of a chosen file, by its extension in any case.
[[nodiscard]] std::uint16_t FirmwareFormatOf(const std::filesystem::path& file);

// What the window shows once a load is complete; nothing of it applies otherwise.
struct FirmwareLoad {
    bool loaded = false;
    std::string file_name;             // without its folder
    std::vector<std::string> listing;  // hex dump, file offsets from 0; empty when skipped
};

// The hex dump takes seconds for a large file; only a window shows it.
enum class FirmwareListing : std::uint8_t { kBuild, kSkip };

// Hands a loaded image on to the device; false when it cannot take it.
using FirmwareInstall = std::function<bool(FirmwareImage image)>;

// Copies the file to the working copy in `folder` and hands its bytes on as the device's
// firmware image. A load that stops half way hands nothing on.
[[nodiscard]] FirmwareLoad LoadFirmwareFile(const FirmwareInstall& install, std::size_t entry,
                                            const std::filesystem::path& file, std::uint16_t format,
                                            const std::filesystem::path& folder,
                                            const MessageSink& messages,
                                            FirmwareListing listing = FirmwareListing::kBuild);

// The last part of a load: `size` bytes of the working copy into the image and the listing.
[[nodiscard]] FirmwareLoad FillFirmwareImage(const FirmwareInstall& install,
                                             const FirmwareTarget& target, ByteSource& copy,
                                             std::uint64_t size, const MessageSink& messages,
                                             FirmwareListing listing = FirmwareListing::kBuild);

}  // namespace veltrona
