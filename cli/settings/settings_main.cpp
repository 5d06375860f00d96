// veltrona-settings: backs up, restores and compares a charger's or an inverter's settings
// block from scripts, and backs up a BMS's settings, with the monitor's device model, cycle,
// file format and checks and without a window.

#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>

#include "cli/settings/settings_actions.h"
#include "cli/settings/settings_device.h"
#include "cli/settings/settings_options.h"
#include "cli/settings/settings_session.h"

namespace {

// The signal that asked the program to end, 0 while none did.
volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int number) {
    g_signal = number;
}

int UsageError(const std::string& error) {
    std::cerr << "veltrona-settings: " << error << "\n\n" << veltrona::SettingsUsage();
    return veltrona::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace veltrona;
    const Result<SettingsOptions> options =
        ParseSettingsOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) return UsageError(options.error());
    if (options->help) {
        std::cout << SettingsUsage();
        return kExitDone;
    }
    const SettingsDevice& device = *FindSettingsDevice(SettingsDeviceIndex(*options));
    if (options->save_eeprom && device.save_command == 0) {
        return UsageError("--save-eeprom: the " + std::string(device.name) +
                          " has no command that saves its settings");
    }
    const std::string path = ResolvePortPath(options->line);
    if (path.empty()) {
        std::cerr << "veltrona-settings: " << options->line.port << " names no serial device\n";
        return kExitFailed;
    }

    SettingsViews views;
    // The file is read before the port opens: a file that cannot be used sends nothing.
    std::vector<std::uint16_t> file_values;
    if (options->action == SettingsAction::kWrite &&
        !OpenRestoreFile(device, views, options->file, std::cerr)) {
        return kExitFailed;
    }
    if (options->action == SettingsAction::kDiff) {
        file_values = LoadCompleteFile(device, views, options->file, std::cerr);
        if (file_values.empty()) return kExitFailed;
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    SettingsSession session(options->line, device, views, std::cerr, isatty(STDERR_FILENO) == 1,
                            g_signal);
    if (!session.Start(path)) return g_signal != 0 ? 128 + g_signal : kExitFailed;
    int status = kExitFailed;
    switch (options->action) {
        case SettingsAction::kRead:
            status = ReadSettingsToFile(session, views, options->file, std::cerr);
            break;
        case SettingsAction::kWrite:
            status = WriteSettingsToDevice(session, views, options->save_eeprom, std::cerr);
            break;
        case SettingsAction::kDiff:
            status = DiffDeviceWithFile(session, views, file_values, std::cout, std::cerr);
            break;
    }
    session.Stop();
    // A half-written device is what a script must hear of, whatever ended the run.
    return g_signal == 0 || status == kExitStopped ? status : 128 + g_signal;
}
