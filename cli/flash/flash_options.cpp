/*
 * Parses the flashing program's command line into FlashOptions and supplies its usage text. Only
 * the inverter is enabled on the bus, and options it does not know go to the shared line-option
 * parser. The parse ends by checking that a port was named and that exactly one of a file and
 * --close was given.
 */
#include "cli/flash/flash_options.h"

#include "devices/device_descriptions.h"

namespace veltrona {

// The shared line-option lines sit between the program's own lines and --address, so the programs
// list them alike.
std::string FlashUsage() {
    return std::string(
               "usage: veltrona-flash --port PATH|COMn [options] [--address A] FILE\n"
               "       veltrona-flash --port PATH|COMn [options] [--address A] --close\n"
               "  FILE                   a binary image, programmed into the inverter's flash "
               "from 0x08004000\n"
               "                         through its loader: open, processor information, "
               "erase, program,\n"
               "                         close; the information block goes to standard output, "
               "progress to\n"
               "                         standard error\n"
               "  --close                only closes the loader: the way back to the application "
               "after a\n"
               "                         failed run\n") +
           kLineOptionsUsage +
           "  --address A            the inverter's bus address, 1 to 247 (default 3)\n"
           "  --help                 this text\n"
           "Exit status: 0 every program request answered without exception and the close sent\n"
           "(--close: the close sent); 1 failed, the step and whether the loader was left open "
           "are\n"
           "said on standard error; 2 usage error; 128+N a signal N ended the run.\n";
}

// --help returns at once and skips the closing checks, but a failure in an earlier argument still
// wins.
Result<FlashOptions> ParseFlashOptions(const std::vector<std::string>& args) {
    FlashOptions options;
    // Every device is disabled except the loader device, so polling can reach nothing else.
    options.line.devices.enabled = {};
    options.line.devices.enabled[LoaderDevice()] = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help") {
            options.help = true;
            return options;
        }
        // --echo takes no value, so it is tried before the value-taking options.
        if (ParseLineFlag(arg, options.line)) continue;
        if (arg == "--close") {
            options.close = true;
            continue;
        }
        // Any argument not starting with "--" is the file, and a second one is refused.
        if (arg.rfind("--", 0) != 0) {
            if (!options.file.empty()) {
                return Failure{.text = "more than one file: " + arg};
            }
            options.file = arg;
            continue;
        }
        // Every remaining option takes the next argument as its value, even if that argument
        // starts with "--".
        if (i + 1 >= args.size()) {
            return Failure{.text = "missing value for " + arg};
        }
        const std::string& value = args[++i];
        if (arg == "--address") {
            std::int64_t address = 0;
            if (!ParseBounded(value, 1, 247, address)) {
                return Failure{.text = "--address wants 1 to 247: " + value};
            }
            options.line.devices.address[LoaderDevice()] = static_cast<std::uint8_t>(address);
            continue;
        }
        // Refused here so the shared parser cannot enable other devices.
        if (arg == "--device") {
            return Failure{.text = "unknown option --device (the inverter's address is --address)"};
        }
        const Result<OptionMatch> match = ParseLineOption(arg, value, options.line);
        if (!match) return match.failure();
        if (*match == OptionMatch::kOther) return Failure{.text = "unknown option " + arg};
    }
    if (options.line.port.empty()) {
        return Failure{.text = "--port is required"};
    }
    // Both given or neither fails. For example, "--close fw.bin" gives "--close takes no file",
    // and neither gives "a firmware file is required".
    if (options.close != options.file.empty()) {
        return Failure{.text =
                           options.close ? "--close takes no file" : "a firmware file is required"};
    }
    return options;
}

}  // namespace veltrona
