/*
 * Parses the settings tool's command line into SettingsOptions and builds its usage text.
 * Arguments are taken left to right: line flags and options go to the shared line parser,
 * --save-eeprom and --help are taken here, and an action word takes the next argument as its file.
 * Once every argument is consumed, the combination is checked in a fixed order and the first
 * problem found becomes the failure.
 */
#include "cli/settings/settings_options.h"

#include <algorithm>

#include "devices/device_descriptions.h"

namespace veltrona {

// The tool's own lines are joined around kLineOptionsUsage, so the line options appear between the
// actions and --device.
std::string SettingsUsage() {
    return std::string(
               "usage: veltrona-settings --port PATH|COMn [options] --device KEY=ADDR\n"
               "                         [--save-eeprom] read FILE|write FILE|diff FILE\n"
               "  read FILE              saves the device's settings block to FILE as the "
               "monitor's\n"
               "                         Save does; FILE is replaced only after a clean read "
               "(no reply\n"
               "                         missing, late or extra; up to three tries)\n"
               "  write FILE             sends the settings of FILE as the monitor's Send does, "
               "then reads\n"
               "                         them back; nothing is sent unless FILE holds every key "
               "once,\n"
               "                         each line readable, and the settings pass the charger's "
               "validation\n"
               "                         or lie within the limits the inverter publishes\n"
               "  diff FILE              prints KEY: device -> file for each setting that "
               "differs\n") +
           kLineOptionsUsage +
           "  --device TARVOLEN=ADDR|TL_7150=ADDR|BMS=ADDR  the charger's, the inverter's or "
           "the BMS's bus\n"
           "                         address (required); the BMS's settings (its link, mode, "
           "operating and\n"
           "                         protection registers) can only be read\n"
           "  --save-eeprom          inverter, write: after a verified write, saves the settings "
           "to its\n"
           "                         EEPROM; without it they are lost at its next power cycle\n"
           "  --help                 this text\n"
           "Example: veltrona-settings --port COM7 --device TL_7150=3 --save-eeprom write "
           "inverter.ini\n"
           "Exit status: 0 done (diff: no difference); 1 failed (a write sent nothing, or ran to "
           "its end\n"
           "and the device refused a request or holds other values, as listed; diff: settings "
           "differ\n"
           "or cannot be read); 2 usage error; 3 a write stopped after it had sent settings: the\n"
           "device may hold a mix of old and new ones, the requests it acknowledged are listed, "
           "and\n"
           "write with the same file again finishes the job; 128+N a signal N ended the run "
           "otherwise.\n";
}

// The last enabled entry of the device list gives the index, and 0 when none is enabled;
// ParseSettingsOptions succeeds only with exactly one enabled, so on its output the last is the
// only one.
std::size_t SettingsDeviceIndex(const SettingsOptions& options) {
    const auto& enabled = options.line.devices.enabled;
    const auto last = std::find(enabled.rbegin(), enabled.rend(), true);
    // A reverse iterator at element i lies i + 1 steps before rend: with {false, true, false} the
    // search stops at index 1, rend - last is 2, and the result is 1.
    return last == enabled.rend() ? 0 : static_cast<std::size_t>(enabled.rend() - last - 1);
}

namespace {

struct ActionName {
    const char* name;
    SettingsAction action;
};

constexpr ActionName kActions[] = {
    {"read", SettingsAction::kRead},
    {"write", SettingsAction::kWrite},
    {"diff", SettingsAction::kDiff},
};

const ActionName* FindAction(const std::string& arg) {
    for (const ActionName& entry : kActions) {
        if (arg == entry.name) return &entry;
    }
    return nullptr;
}

}  // namespace

Result<SettingsOptions> ParseSettingsOptions(const std::vector<std::string>& args) {
    SettingsOptions options;
    bool action_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --help ends parsing at once: later arguments are not looked at and none of the checks
        // below apply, even with no port or device given.
        if (arg == "--help") {
            options.help = true;
            return options;
        }
        // Whatever the line parser takes as a flag consumes only itself, so it is tried before the
        // next argument is taken as a value.
        if (ParseLineFlag(arg, options.line)) continue;
        if (arg == "--save-eeprom") {
            options.save_eeprom = true;
            continue;
        }
        const ActionName* action = FindAction(arg);
        // Every argument reaching this point needs a value; as the last argument, an action word
        // or anything starting with "--" is reported as missing its value, any other word as
        // unknown.
        if (i + 1 >= args.size()) {
            return Failure{.text = action != nullptr || arg.rfind("--", 0) == 0
                                       ? "missing value for " + arg
                                       : "unknown option " + arg};
        }
        // The value is consumed before the argument is known to be valid, so an unknown word such
        // as "foo" swallows the argument after it and is reported only once the line parser
        // returns kOther.
        const std::string& value = args[++i];
        if (action != nullptr) {
            if (action_given) {
                return Failure{.text = "one action only: " + arg};
            }
            action_given = true;
            options.action = action->action;
            options.file = value;
            continue;
        }
        const Result<OptionMatch> match = ParseLineOption(arg, value, options.line);
        if (!match) return match.failure();
        if (*match == OptionMatch::kOther) return Failure{.text = "unknown option " + arg};
    }
    const auto& enabled = options.line.devices.enabled;
    const char* problem = nullptr;
    // The first check that fails wins: without a port nothing else is reported, and
    // DeviceDescriptions is indexed only after exactly one device is known to be enabled.
    if (options.line.port.empty()) {
        problem = "--port is required";
    } else if (!options.line.device_given) {
        problem = "--device TARVOLEN=ADDR, TL_7150=ADDR or BMS=ADDR is required";
    } else if (std::count(enabled.begin(), enabled.end(), true) != 1) {
        problem = "one device: the charger (TARVOLEN), the inverter (TL_7150) or the BMS (BMS)";
    } else if (!action_given) {
        problem = "read FILE, write FILE or diff FILE is required";
    } else if (DeviceDescriptions()[SettingsDeviceIndex(options)].settings_read_only &&
               options.action != SettingsAction::kRead) {
        problem =
            "the BMS's settings can only be read: write and diff take the charger or the "
            "inverter";
    } else if (options.file.empty()) {
        problem = "an empty file name";
    } else if (options.save_eeprom && options.action != SettingsAction::kWrite) {
        // Only the action is checked here; main refuses --save-eeprom later for a device whose
        // save_command is 0.
        problem = "--save-eeprom goes with write";
    }
    if (problem != nullptr) return Failure{.text = problem};
    return options;
}

}  // namespace veltrona
