#pragma once

#include <cstdint>

namespace veltrona {

// What a loader run shows and keeps between its steps. It lives with the device's bootloader
// record, so that the link drives the run and windows and tools only read copies of it.

enum class GaugeColour : std::uint8_t { kGreen, kRed };

struct BootGauge {
    std::uint32_t position = 0;
    std::uint32_t maximum = 100;
    GaugeColour colour = GaugeColour::kGreen;

    bool operator==(const BootGauge&) const = default;
};

struct BootButtons {
    bool open = false;
    bool close = false;
    bool info = false;
    bool erase = false;
    bool program = false;
    bool automatic = false;

    bool operator==(const BootButtons&) const = default;
};

// What the steps leave behind between calls.
struct BootSession {
    BootGauge gauge;
    BootButtons buttons;   // as the steps and replies set them; see ShownButtons
    bool busy = false;     // an operation is pending or under way
    bool closing = false;  // a close cut a run short: replies of that run are stale
    // A tool's run: polling is off from the start and stays off after the close, so that
    // nothing of the application follows the close on the line.
    bool headless = false;
};

}  // namespace veltrona
