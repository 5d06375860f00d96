#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veltrona {

inline constexpr int kMaxComNumber = 255;

// Where the system keeps the stable names of USB serial adapters.
inline constexpr std::string_view kStableNameFolder = "/dev/serial/by-id";

// The number n of a text that starts with "COMn"; 0 when it has none (or n is out of range).
int ComNumberFromName(std::string_view name);

// The device path of port "COMn": the link ports/COMn in the program's folder when there is
// one, otherwise the fixed mapping (COM1-32 ttyS0-31, COM33-96 ttyUSB0-63, COM97-160
// ttyACM0-63). Empty when the number stands for nothing.
std::string ResolveComPath(int com, const std::filesystem::path& program_folder,
                           const std::filesystem::path& dev_root = "/dev");

// The stable name of the device that `opened` leads to (itself perhaps a link): the link in
// `folder` that ends at the same device, the first by name when several do; empty when none
// does. It follows a USB adapter that comes back under another device node.
std::string StableDevicePath(const std::string& opened,
                             const std::filesystem::path& folder = kStableNameFolder);

// The ports that can be opened, in ascending COM order, each "COMn (device[, product])".
std::vector<std::string> EnumeratePorts(const std::filesystem::path& program_folder,
                                        const std::filesystem::path& sysfs_root = "/sys",
                                        const std::filesystem::path& dev_root = "/dev");

}  // namespace veltrona
