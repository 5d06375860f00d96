#pragma once

#include <atomic>
#include <ostream>
#include <string>

#include "link/bus_scan.h"

namespace veltrona {

// The poller's --scan: finds on `out` as "speed,address,KEY", progress (when `progress_shown`)
// and the summary on `err`. 0 once the plan has run, 1 when the line could not be opened.
int RunScan(const std::string& path, const ScanPlan& plan, std::ostream& out, std::ostream& err,
            bool progress_shown, const std::atomic<bool>& cancel);

}  // namespace veltrona
