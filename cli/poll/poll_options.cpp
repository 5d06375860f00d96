/*
 * Builds the poller's usage text and turns its argument list into PollOptions. ParsePollOptions
 * walks the arguments once: valueless flags first, then each option with its value offered in turn
 * to the serve, CSV and scan cases, the shared line options, the MQTT options and lastly the
 * numeric counts. The first unknown option or bad value ends the parse with a Failure. After the
 * loop it checks the combinations and copies the line settings into the scan plan.
 */
#include "cli/poll/poll_options.h"
#include "devices/device_descriptions.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "cli/serve/modbus_server.h"
#include "devices/device_descriptions.h"

namespace veltrona {

std::string PollUsage() {
    return std::string(
               "usage: veltrona-poll --port PATH|COMn [options]\n"
               "Polls the bus devices as the monitor does and writes one CSV row per "
               "register read:\n"
               "time,device,address,raw,value,name\n") +
           kLineOptionsUsage +
           "  --device KEY=ADDR      poll this device (TARVOLEN, TL_7150, BMS) at ADDR; "
           "repeatable;\n"
           "                         without it every device at the program's default address\n"
           "  --rounds N             stop after N rounds of the cycle\n"
           "  --seconds S            stop after S seconds\n"
           "  --changes-only         a row only when a register's value differs from its last row\n"
           "  --scan                 finds devices instead: asks every address at every speed\n"
           "                         for register 0x0000 (one try, --time-wait 100 by default),\n"
           "                         then each kind's own block; prints speed,address,KEY\n"
           "  --bauds LIST           the scan's speeds (default 9600,19200,38400,57600,115200,\n"
           "                         230400)\n"
           "  --addresses A-B        the scan's addresses (default 1-247)\n"
           "  --serve modbus-tcp://[HOST]:PORT\n"
           "                         answers Modbus TCP reads (0x03) from the values last read,\n"
           "                         unit id = device address; HOST 127.0.0.1 unless given\n"
           "  --serve http://[HOST]:PORT\n"
           "                         Prometheus metrics at /metrics: the values last read and\n"
           "                         each device's bus figures; HOST 127.0.0.1 unless given,\n"
           "                         PORT 0 for any free one; --serve once per scheme\n"
           "  --csv FILE|none        rows appended to FILE (flushed every second) or dropped\n"
           "  --csv-every S          instead of every read, one row per register every S\n"
           "                         seconds: its latest value (1 to 86400)\n"
           "  --csv-daily DIR        rows appended to DIR/rows-YYYY-MM-DD.csv by local date\n"
           "  --csv-keep-days N      removes daily files dated more than N days back\n" +
           kMqttOptionsUsage + "  --help                 this text\n";
}

Result<PollOptions> ParsePollOptions(const std::vector<std::string>& args) {
    PollOptions options;
    options.scan_plan.probes = ScanProbes();
    // Records whether --time-wait was given, so the scan can keep its own default otherwise.
    bool time_wait_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") {
            options.help = true;
            // --help returns at once, skipping the --port check and every later argument.
            return options;
        }
        if (ParseLineFlag(arg, options.line)) continue;
        if (arg == "--changes-only" || arg == "--scan") {
            (arg == "--scan" ? options.scan : options.changes_only) = true;
            continue;
        }
        if (arg == "--mqtt-discovery") {
            // Its prefix may be left out: an option that follows is not one.
            const bool given = i + 1 < args.size() && !args[i + 1].starts_with("--");
            if (const Result<void> parsed =
                    ParseMqttDiscovery(given ? args[++i] : kDefaultDiscoveryPrefix, options.mqtt);
                !parsed) {
                return parsed.failure();
            }
            continue;
        }
        if (i + 1 >= args.size()) {
            // A last argument with no value: "--rounds" at the end gives "missing value for
            // --rounds", a bare word gives "unknown option".
            return Failure{.text = arg.rfind("--", 0) == 0 ? "missing value for " + arg
                                                           : "unknown option " + arg};
        }
        // Every other option takes the next argument as its value, even one that starts with "--".
        const std::string& value = args[++i];
        if (arg == "--time-wait") time_wait_given = true;
        if (arg == "--serve") {
            const bool http = value.starts_with("http://");
            if (http ? options.metrics.has_value() : options.serve.has_value()) {
                return Failure{.text = "--serve is given once per scheme: " + value};
            }
            // The assignment stores the parsed endpoint; an empty result fails.
            if (http ? !(options.metrics = ParseHttpEndpoint(value))
                     : !(options.serve = ParseServeEndpoint(value))) {
                return Failure{.text = "bad value for " + arg + ": " + value};
            }
            continue;
        }
        if (arg == "--csv" || arg == "--csv-daily") {
            // An empty file or directory name is refused.
            if (value.empty()) return Failure{.text = "bad value for " + arg + ": " + value};
            (arg == "--csv" ? options.csv : options.csv_daily) = value;
            continue;
        }
        if (arg == "--bauds" || arg == "--addresses") {
            ScanPlan& plan = options.scan_plan;
            if (arg == "--bauds"
                    ? !ParseScanBauds(value, plan.bauds)
                    : !ParseScanAddresses(value, plan.first_address, plan.last_address)) {
                return Failure{.text = "bad value for " + arg + ": " + value};
            }
            continue;
        }
        // A line option that fails ends the parse; one it takes moves on; any other falls through
        // to the MQTT options.
        const Result<OptionMatch> match = ParseLineOption(arg, value, options.line);
        if (!match) return match.failure();
        if (*match == OptionMatch::kTaken) continue;
        const Result<OptionMatch> mqtt = ParseMqttOption(arg, value, options.mqtt);
        if (!mqtt) return mqtt.failure();
        if (*mqtt == OptionMatch::kTaken) continue;
        // Each counted option maps to its field; all of them accept values from 1 up, so a zero
        // field means the option was not given.
        const std::pair<const char*, std::uint32_t*> counts[] = {
            {"--rounds", &options.rounds},
            {"--seconds", &options.seconds},
            {"--csv-every", &options.csv_every},
            {"--csv-keep-days", &options.csv_keep_days}};
        const auto count = std::find_if(std::begin(counts), std::end(counts),
                                        [&](const auto& c) { return arg == c.first; });
        if (count == std::end(counts)) {
            return Failure{.text = "unknown option " + arg};
        }
        // An interval past a day would leave whole days' files empty.
        const std::int64_t high = arg == "--csv-every" ? 86400 : 100000000;
        std::int64_t n = 0;
        if (!ParseBounded(value, 1, high, n)) {
            return Failure{.text = "bad value for " + arg + ": " + value};
        }
        *count->second = static_cast<std::uint32_t>(n);
    }
    if (options.line.port.empty()) {
        return Failure{.text = "--port is required"};
    }
    // Giving both is refused, since rows go to one place only.
    if (!options.csv_daily.empty() && !options.csv.empty()) {
        return Failure{.text = "--csv and --csv-daily do not go together"};
    }
    if (options.csv_keep_days != 0 && options.csv_daily.empty()) {
        return Failure{.text = "--csv-keep-days needs --csv-daily"};
    }
    if (Result<void> mqtt = CheckMqttOptions(options.mqtt); !mqtt) return mqtt.failure();
    // The scan plan's own line settings are saved before the given line settings replace them.
    const PortSettings defaults = options.scan_plan.line;
    options.scan_plan.line = options.line.settings;
    options.scan_plan.echo = options.line.echo;
    // Without --time-wait the scan keeps its own TimeWait while taking the other settings and the
    // echo mode from the line options.
    if (!time_wait_given) options.scan_plan.line.TimeWait = defaults.TimeWait;
    return options;
}

}  // namespace veltrona
