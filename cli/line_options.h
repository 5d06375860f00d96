#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "devices/bus_devices.h"
#include "link/port_settings.h"
#include "link/port_worker.h"

namespace veltrona {

// The options of the programs without a window that say which line and devices to use.
struct LineOptions {
    std::string port;          // a device path, "COMn" or n
    std::string folder = ".";  // where ports/COMn links are looked up
    PortSettings settings;
    FrameEnd frame_end = FrameEnd::kSilence;
    bool echo = false;          // the adapter echoes what is written
    BusDeviceSettings devices;  // every device until the first --device
    bool device_given = false;
};

enum class OptionMatch { kOther, kTaken };

// One option and its value: kOther when the option is none of the line options, a failure when
// its value is refused.
Result<OptionMatch> ParseLineOption(const std::string& name, const std::string& value,
                                    LineOptions& options);

// A line option without a value (--echo): true when it is one, and then taken.
[[nodiscard]] bool ParseLineFlag(const std::string& name, LineOptions& options);

// How the worker is to read the line.
[[nodiscard]] inline LineMode LineModeOf(const LineOptions& options) {
    return {options.frame_end, options.echo};
}

// A whole decimal number within [low, high].
[[nodiscard]] bool ParseBounded(const std::string& text, std::int64_t low, std::int64_t high,
                                std::int64_t& value);

// The device path --port stands for: a COM number (COMn or n) resolved like the monitor does,
// else the text itself; empty when a COM number names no device.
[[nodiscard]] std::string ResolvePortPath(const LineOptions& options);

// Usage lines of --port through --echo.
extern const char kLineOptionsUsage[];

}  // namespace veltrona
