// veltrona-flash: programs the inverter's flash through its loader from a script, with the
// monitor's device model, bootloader record, transaction cycle and retries.

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "cli/flash/flash_client.h"
#include "cli/flash/flash_options.h"
#include "devices/bus_devices.h"
#include "files/firmware_file.h"
#include "link/event_loop.h"
#include "link/link_inbox.h"
#include "link/port_worker.h"
#include "ui/link_texts.h"

namespace {

// The handler writes it and the main thread reads it: in the loop's stop test, after the load, and
// when judging the outcome.
volatile std::sig_atomic_t g_signal = 0;

// Only records the number; all reporting waits until the loop has stopped, and the exit status
// becomes 128 plus it.
void OnSignal(int number) {
    g_signal = number;
}

// Appended wherever the loader may still be open after the run.
constexpr std::string_view kCloseHint = "; veltrona-flash --close goes back to the application";

// A folder of its own for the working copy, removed at the end. Empty when none could be made.
class TempFolder {
  public:
    // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable string; if it
    // fails, path_ stays empty.
    explicit TempFolder(const std::filesystem::path& parent) {
        std::string pattern = parent / "veltrona-flash-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        // Removal errors are swallowed so the destructor cannot throw.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The image from `file` through a working copy to the inverter; false, with the reason on
// standard error, when it cannot be loaded.
bool LoadImage(veltrona::LinkInbox& inbox, const veltrona::FlashClient& client,
               const std::filesystem::path& file) {
    using namespace veltrona;
    std::error_code error;
    // The working copy needs the system's temporary folder; without one nothing reaches the
    // inverter.
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) {
        std::cerr << "veltrona-flash: no folder for the working copy (TMPDIR names none); "
                     "nothing sent\n";
        return false;
    }
    // No one is there to answer a question, so every message of the firmware loader goes to
    // standard error and is answered OK.
    const MessageSink messages = [](std::string_view text, std::string_view, MessageButtons) {
        std::cerr << "veltrona-flash: " << text << '\n';
        return MessageAnswer::kOk;
    };
    const std::size_t loader = LoaderDevice();
    // Queues the image for the loader device and reports whether it became a request, as read from
    // the step the client last recorded.
    const FirmwareInstall install = [&](FirmwareImage image) {
        inbox.LoadImage(loader, std::move(image));
        return client.step().requested;
    };
    // The copy goes with the folder as soon as the image is in memory.
    const TempFolder folder(temp);
    // Neither a missing folder nor a failed load sends anything; both give the same message, and
    // the working copy is removed when the function returns.
    if (folder.path().empty() || !LoadFirmwareFile(install, loader, file, FirmwareFormatOf(file),
                                                   folder.path(), messages, FirmwareListing::kSkip)
                                      .loaded) {
        std::cerr << "veltrona-flash: " << file.string() << " was not loaded; nothing sent\n";
        return false;
    }
    return true;
}

}  // namespace

// Parses the options, resolves the port and builds the devices, then queues every request in the
// inbox before the worker starts. After the run it judges the outcome from the client's flags.
// Exit status 2 means a usage error, 0 success or help, 1 any failure, and 128 plus N a signal.
int main(int argc, char** argv) {
    using namespace veltrona;
    const Result<FlashOptions> options =
        ParseFlashOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << "veltrona-flash: " << options.error() << "\n\n" << FlashUsage();
        return 2;
    }
    if (options->help) {
        std::cout << FlashUsage();
        return 0;
    }
    const LineOptions& line = options->line;
    const std::string path = ResolvePortPath(line);
    // An empty path means a COM number that names no device.
    if (path.empty()) {
        std::cerr << "veltrona-flash: " << line.port << " names no serial device\n";
        return 1;
    }
    DeviceList devices = BuildBusDevices(line.devices);
    const std::size_t loader = LoaderDevice();
    DeviceModel* inverter = devices.At(loader);
    // Every request goes through the inverter's boot part, so a model without one stops the run
    // here.
    if (inverter == nullptr || !inverter->boot) {
        std::cerr << "veltrona-flash: the inverter's device model cannot be built\n";
        return 1;
    }

    // A signal during the load ends the run after it, so that the working copy goes too.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The bar is drawn only when standard error is a terminal; otherwise progress goes one line
    // per tenth.
    FlashClient client(std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    LinkInbox inbox(devices, &client);
    // Nothing but the loader's requests goes to the inverter, the close included.
    inbox.SelectBoot(loader, {.selected = true, .headless = true});
    // With --close only the close is queued, and no image is read.
    if (options->close) {
        inbox.Boot(loader, BootStep::kClose);
    } else {
        // The image is loaded and its copy removed before the worker runs; a signal during the
        // load stops the run here, before anything is sent.
        if (!LoadImage(inbox, client, options->file)) return 1;
        if (g_signal != 0) return 128 + g_signal;
        inbox.Boot(loader, BootStep::kAutomatic);
        // If the loader does not take the automatic run, its message says why, and the worker is
        // never started.
        if (!client.step().requested) {
            std::cerr << "veltrona-flash: " << BootMessageText(client.step().message) << '\n';
            return 1;
        }
    }

    EventLoop loop;
    // The worker starts with the requests already waiting in the inbox.
    TThreadSyncComPort worker(devices, loop, client, MakeSystemSerialLine());
    worker.AttachInbox(inbox);
    if (!worker.StartPort(line.settings, path, LineModeOf(line))) {
        std::cerr << "veltrona-flash: cannot start the port worker\n";
        return 1;
    }
    // Ends on a signal, when the client has seen the run finish, or when the worker stops on its
    // own, with 24 hours as the cap.
    loop.RunUntil([&] { return g_signal != 0 || client.finished() || !worker.IsWorkerActive(); },
                  std::chrono::hours(24), std::chrono::milliseconds(200));
    // Gives the worker up to ten seconds to stop before the outcome is read.
    worker.StopPort();
    loop.RunUntil([&] { return !worker.IsWorkerActive(); }, std::chrono::seconds(10));
    std::cout.flush();

    // The outcomes are checked in order, and the first that holds decides the message and status:
    // signal, port not opened, line lost, close-only run, success, unclean run, failed operation.
    if (g_signal != 0) {
        std::cerr << "veltrona-flash: stopped by a signal";
        if (client.loader_may_be_open()) std::cerr << "; the loader may be open" << kCloseHint;
        std::cerr << '\n';
        return 128 + g_signal;
    }
    if (client.open_failed()) {
        std::cerr << "veltrona-flash: cannot open " << path << '\n';
        return 1;
    }
    if (client.line_lost()) {
        std::cerr << "veltrona-flash: " << path << " was lost"
                  << (client.loader_opened() ? "; the loader was left open\n" : "\n");
        return 1;
    }
    if (options->close) {
        if (client.closed()) return 0;
        std::cerr << "veltrona-flash: the close was not sent\n";
        return 1;
    }
    // Success needs a close reply and every program request answered; whether the close was
    // confirmed changes only the message.
    if (client.closed() && client.programmed()) {
        std::cerr << (client.close_confirmed()
                          ? "veltrona-flash: programmed and closed the loader\n"
                          : "veltrona-flash: programmed; the close was sent but not confirmed\n");
        return 0;
    }
    // Checked before the failed operation, because an unclean run leaves the loader open whichever
    // step it ended at.
    if (client.unclean()) {
        std::cerr
            << "veltrona-flash: no programming run of " << int{kBootProgramPasses}
            << " was clean (a frame came that no request accounts for); the flash may be "
               "incomplete and the loader was left open: flash again, or veltrona-flash --close\n";
        return 1;
    }
    std::cerr << "veltrona-flash: failed while " << BootOperationName(client.failed_operation());
    // Three cases: the open was confirmed, the open may have been taken unheard, or the loader
    // refused.
    if (client.loader_opened()) {
        std::cerr << "; the loader was left open (flash again, or veltrona-flash --close)\n";
    } else if (client.loader_may_be_open()) {
        std::cerr << "; no reply was heard, but the loader may be open" << kCloseHint << '\n';
    } else {
        std::cerr << "; the loader refused to open\n";
    }
    return 1;
}
