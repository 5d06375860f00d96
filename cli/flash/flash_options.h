#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/line_options.h"

namespace veltrona {

struct FlashOptions {
    LineOptions line;
    std::string file;    // the firmware image; empty with --close
    bool close = false;  // only send the loader's close
    bool help = false;
};

// Nullopt, with error set, for a usage error.
std::optional<FlashOptions> ParseFlashOptions(const std::vector<std::string>& args,
                                              std::string& error);
std::string FlashUsage();

}  // namespace veltrona
