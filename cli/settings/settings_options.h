#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/line_options.h"

namespace veltrona {

enum class SettingsAction { kRead, kWrite, kDiff };

struct SettingsOptions {
    LineOptions line;
    SettingsAction action = SettingsAction::kRead;
    std::string file;
    bool save_eeprom = false;  // after a verified write, the inverter's save command
    bool help = false;
};

// Parses the command line (without the program name); a failure when it is not
// one action on one device (the charger, the inverter, or the BMS, which is only read).
Result<SettingsOptions> ParseSettingsOptions(const std::vector<std::string>& args);

// The list index of the device the options name.
[[nodiscard]] std::size_t SettingsDeviceIndex(const SettingsOptions& options);

std::string SettingsUsage();

}  // namespace veltrona
