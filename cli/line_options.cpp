/*
 * Parses the line options shared by the programs without a window. ParseLineOption sets one field
 * of LineOptions per call and tells the caller whether the option was its own, and ParseLineFlag
 * handles the one option without a value. Numbers are range-checked with ParseBounded, and refused
 * values come back as a failure of the same form. After parsing, ResolvePortPath turns --port into
 * the path to open.
 */
#include "cli/line_options.h"

#include <charconv>

#include "devices/device_descriptions.h"
#include "link/network_endpoint.h"
#include "link/port_names.h"
#include "link/serial_port.h"

namespace veltrona {

// The defaults named here are those of the option fields' initial values and of the port settings.
const char kLineOptionsUsage[] =
    "  --port PATH|COMn|n     serial device, or a COM number resolved like the monitor does;\n"
    "                         tcp://HOST:PORT: a converter that passes RTU frames as they\n"
    "                         are; modbus-tcp://HOST:PORT: a Modbus TCP gateway\n"
    "  --folder DIR           folder whose ports/COMn links name COM numbers (default: .)\n"
    "  --baud N               line speed: 300 to 230400 or 256000 (default 115200)\n"
    "  --data-bits N          5 to 8 (default 8)\n"
    "  --parity none|odd|even (default none)\n"
    "  --stop-bits 1|1.5|2    (default 1)\n"
    "  --time-rest MS         silence after each transaction (default 20)\n"
    "  --time-wait MS         time allowed for a reply (default 1600)\n"
    "  --frame-end silence|length  a reply ends after 32 ms of silence (default), or as soon\n"
    "                         as its bytes form the whole reply and its CRC checks (over\n"
    "                         the network always by length)\n"
    "  --echo                 the adapter sends back every byte written: it is taken out\n"
    "                         ahead of the reply\n";

namespace {

// The text after the first '=' must be a whole number from 1 to 247, as in "BMS=5". The first
// --device clears the default all-enabled list, so only the named devices stay enabled; later ones
// add to it, and a repeated key overwrites its address.
Result<void> ParseDevice(const std::string& text, LineOptions& options) {
    const auto eq = text.find('=');
    std::int64_t address = 0;
    if (eq == std::string::npos || !ParseBounded(text.substr(eq + 1), 1, 247, address)) {
        return Failure{.text = "--device wants KEY=ADDR with ADDR 1 to 247: " + text};
    }
    const std::string key = text.substr(0, eq);
    if (const std::optional<std::size_t> device = DeviceOfKey(key)) {
        if (!options.device_given) options.devices.enabled = {};
        options.device_given = true;
        options.devices.enabled[*device] = true;
        options.devices.address[*device] = static_cast<std::uint8_t>(address);
        return {};
    }
    return Failure{.text = "unknown device key (TARVOLEN, TL_7150 or BMS): " + key};
}

}  // namespace

// from_chars must use up the whole text, so "12x" fails on the end pointer, "" and "+5" fail as
// invalid, and a number too large for 64 bits fails as out of range.
bool ParseBounded(const std::string& text, std::int64_t low, std::int64_t high,
                  std::int64_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end && value >= low && value <= high;
}

bool ParseLineFlag(const std::string& name, LineOptions& options) {
    if (name != "--echo") return false;
    options.echo = true;
    return true;
}

Result<OptionMatch> ParseLineOption(const std::string& name, const std::string& value,
                                    LineOptions& options) {
    std::int64_t n = 0;
    // Options without a checked value leave ok true.
    bool ok = true;
    if (name == "--port") {
        // A network line that cannot be parsed is the caller's mistake, not a line that failed.
        if (IsNetworkPath(value)) {
            if (const Result<NetworkEndpoint> endpoint = ParseNetworkEndpoint(value); !endpoint) {
                return Failure{.text = "--port " + value + ": " + endpoint.error()};
            }
        }
        options.port = value;
    } else if (name == "--folder") {
        options.folder = value;
    } else if (name == "--baud") {
        // A rate the port cannot run at would quietly run at 9600.
        ok = ParseBounded(value, 50, 4000000, n) &&
             IsSupportedBaudrate(static_cast<std::int32_t>(n));
        // A refused value is stored anyway, but the failure returned below stops the parse.
        options.settings.Baudrate = static_cast<std::int32_t>(n);
    } else if (name == "--data-bits") {
        ok = ParseBounded(value, 5, 8, n);
        options.settings.DataBits = static_cast<std::int32_t>(n);
    } else if (name == "--parity") {
        static constexpr const char* kNames[] = {"none", "odd", "even"};
        // The parity code is the position in kNames: none 0, odd 1, even 2.
        ok = false;
        for (int p = 0; p < 3; ++p) {
            if (value == kNames[p]) {
                options.settings.Parity = p;
                ok = true;
            }
        }
    } else if (name == "--frame-end") {
        ok = value == "silence" || value == "length";
        // Any value other than "length" is stored as silence; a misspelt value is still caught by
        // ok.
        options.frame_end = value == "length" ? FrameEnd::kLength : FrameEnd::kSilence;
    } else if (name == "--stop-bits") {
        ok = value == "1" || value == "1.5" || value == "2";
        // Stop bits are stored as codes 0, 1 and 2 for 1, 1.5 and 2.
        options.settings.StopBits = value == "1" ? 0 : value == "1.5" ? 1 : 2;
    } else if (name == "--time-rest" || name == "--time-wait") {
        // Given in milliseconds and stored times 1000, so --time-wait 1600 stores 1600000; the cap
        // of 600000 keeps the product, 600000000, within 32 bits.
        ok = ParseBounded(value, 1, 600000, n);
        (name == "--time-rest" ? options.settings.TimeRest : options.settings.TimeWait) =
            static_cast<std::int32_t>(n * 1000);
    } else if (name == "--device") {
        // ParseDevice checks its own value and returns its own failure text.
        if (Result<void> taken = ParseDevice(value, options); !taken) return taken.failure();
    } else {
        // Not a line option: the calling program decides what it is.
        return OptionMatch::kOther;
    }
    if (!ok) return Failure{.text = "bad value for " + name + ": " + value};
    return OptionMatch::kTaken;
}

std::string ResolvePortPath(const LineOptions& options) {
    // A bare number such as "3" is tried again as "COM3". A network path is returned as written;
    // otherwise a COM number is resolved through the folder's links, and any other text is used as
    // the path itself.
    int com = ComNumberFromName(options.port);
    if (com == 0 && !options.port.empty() &&
        options.port.find_first_not_of("0123456789") == std::string::npos) {
        com = ComNumberFromName("COM" + options.port);
    }
    if (IsNetworkPath(options.port)) return options.port;
    return com != 0 ? ResolveComPath(com, options.folder) : options.port;
}

}  // namespace veltrona
