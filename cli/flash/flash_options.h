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

// A failure for a usage error.
Result<FlashOptions> ParseFlashOptions(const std::vector<std::string>& args);
std::string FlashUsage();

}  // namespace veltrona
