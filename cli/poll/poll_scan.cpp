/*
 * Runs one bus scan on a system serial line and reports as it goes. Each find from ScanBus is
 * written straight to `out`, and one progress line on `err` is redrawn in place with a carriage
 * return. Once the plan has run, it prints either the line's fault text (exit code 1) or a summary
 * (exit code 0) with the elapsed time and the plan's wait settings.
 */
#include "cli/poll/poll_scan.h"

#include <chrono>
#include <iomanip>

#include "ui/link_texts.h"

namespace veltrona {

int RunScan(const std::string& path, const ScanPlan& plan, std::ostream& out, std::ostream& err,
            bool progress_shown, const std::atomic<bool>& cancel) {
    const auto started = std::chrono::steady_clock::now();
    const std::unique_ptr<SerialLine> line = MakeSystemSerialLine();
    const ScanResult result = ScanBus(
        *line, path, plan,
        [&](const ScanFind& find) {
            // std::endl flushes each find, so a reader of `out` sees it while the scan is still
            // running; unsigned{} makes the address print as digits even if it is a character
            // type.
            out << find.baud << ',' << unsigned{find.address} << ',' << find.key << std::endl;
        },
        [&](const ScanProgress& step) {
            if (!progress_shown) return;
            err << "\r" << step.done << '/' << step.total << "  " << step.baud << " Bd, address "
                << unsigned{step.address} << "   " << std::flush;
        },
        cancel);
    // Ends the carriage-return progress line so the following message starts on a line of its own.
    if (progress_shown) err << '\n';
    if (result.fault.failed()) {
        err << "veltrona-poll: " << LinkFaultText(result.fault) << '\n';
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The summary is printed for a cancelled scan too, with the finds made up to the stop, and
    // only the word "stopped" tells it apart.
    err << "scan " << (result.cancelled ? "stopped" : "done") << ": " << result.finds.size()
        << " found, " << result.asked << " addresses asked in " << std::fixed
        << std::setprecision(1) << seconds << " s (each up to TimeWait "
        << plan.line.TimeWait / 1000 << " ms and TimeRest " << plan.line.TimeRest / 1000
        << " ms)\n";
    return 0;
}

}  // namespace veltrona
