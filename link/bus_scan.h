#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/port_settings.h"
#include "link/serial_line.h"

namespace veltrona {

// A block whose first register only one kind of device answers normally, and its key.
struct ScanProbe {
    std::string key;
    std::uint16_t start = 0;
};

// Where a device whose address or speed is unknown may be: every address at every speed.
struct ScanPlan {
    std::vector<std::int32_t> bauds{9600, 19200, 38400, 57600, 115200, 230400};
    std::uint8_t first_address = 1;
    std::uint8_t last_address = 247;
    // The rest of the line settings; TimeWait is the wait for each reply (one try).
    PortSettings line{.TimeRest = 20000, .TimeWait = 100000};
    // The adapter sends each request back ahead of its reply.
    bool echo = false;
    // Asked in turn of every address that answers, until one answers normally.
    std::vector<ScanProbe> probes;
};

struct ScanFind {
    std::int32_t baud = 0;
    std::uint8_t address = 0;
    // The key of the probe that answered; empty when none did.
    std::string key;
};

struct ScanProgress {
    std::size_t done = 0;  // addresses asked so far, over all speeds
    std::size_t total = 0;
    std::int32_t baud = 0;
    std::uint8_t address = 0;
};

struct ScanResult {
    std::vector<ScanFind> finds;
    std::size_t asked = 0;
    bool cancelled = false;
    // Set when a speed could not be opened; the scan stops there.
    LinkFault fault;
};

// Runs the plan on the line, opening it at each speed in turn (a network line once, reported
// at the plan's line speed: it has none); finds are reported as they come, progress after
// every address. Blocks the caller; `cancel` ends it after the address under way.
ScanResult ScanBus(SerialLine& line, const std::string& path, const ScanPlan& plan,
                   const std::function<void(const ScanFind&)>& found,
                   const std::function<void(const ScanProgress&)>& progress,
                   const std::atomic<bool>& cancel);

// Speeds as "9600,19200"; false on anything else.
bool ParseScanBauds(const std::string& text, std::vector<std::int32_t>& bauds);
// Addresses as "A-B" or "A" within 1..247.
bool ParseScanAddresses(const std::string& text, std::uint8_t& first, std::uint8_t& last);

}  // namespace veltrona
