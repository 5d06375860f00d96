// veltrona-settings: backs up and restores a charger's settings block from scripts, with the
// monitor's device model, cycle, file format and validation and without a window.

#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>

#include "cli/settings/settings_actions.h"
#include "cli/settings/settings_options.h"
#include "cli/settings/settings_session.h"

namespace {

// The signal that asked the program to end, 0 while none did.
volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int number) {
    g_signal = number;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace veltrona;
    std::string error;
    const auto options =
        ParseSettingsOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "veltrona-settings: " << error << "\n\n" << SettingsUsage();
        return kExitUsage;
    }
    if (options->help) {
        std::cout << SettingsUsage();
        return kExitDone;
    }
    const std::string path = ResolvePortPath(options->line);
    if (path.empty()) {
        std::cerr << "veltrona-settings: " << options->line.port << " names no serial device\n";
        return kExitFailed;
    }

    ChargerView view;
    // The file is read before the port opens: a file that cannot be used sends nothing.
    const bool writing = options->action == SettingsAction::kWrite;
    if (writing && !OpenRestoreFile(view, options->file, std::cerr)) return kExitFailed;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    SettingsSession session(options->line, view, std::cerr, isatty(STDERR_FILENO) == 1, g_signal);
    if (!session.Start(path)) return g_signal != 0 ? 128 + g_signal : kExitFailed;
    const int status = writing ? WriteSettingsToDevice(session, view, std::cerr)
                               : ReadSettingsToFile(session, view, options->file, std::cerr);
    session.Stop();
    // A half-written charger is what a script must hear of, whatever ended the run.
    return g_signal == 0 || status == kExitStopped ? status : 128 + g_signal;
}
