// Prints, for a 0x1E000-byte image (512 program requests of 249 bytes) programmed through the
// stand-in inverter's loader at 115200 baud, its replies delayed by the wire time of request
// and reply as on a real line:
//  - the programming time, from the first program request sent to the close sent;
//  - its ratio to the wire time of the program requests and their replies alone;
//  - its ratio to the line budget: wire time + the stand-in's turnaround + TimeRest per
//    request, + 32 ms of frame silence per request where silence ends the replies;
// with the default TimeRest and with 5 ms where silence ends the replies, and with 5 ms where
// their length does. The time includes the quiet of one reply wait (here 200 ms) that keeps
// the line after the last reply before the run counts. Ratios from one run; nothing asserted.

#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

#include "cli/flash/flash_client.h"
#include "devices/bus_devices.h"
#include "link/boot_requests.h"
#include "link/event_loop.h"
#include "link/link_inbox.h"
#include "link/monotonic_clock.h"
#include "link/port_worker.h"
#include "sim/sim_bus.h"

namespace {

using namespace veltrona;

constexpr std::uint32_t kImageBytes = 0x1E000;
constexpr std::uint16_t kChunkWords = 120;
constexpr std::uint32_t kBase = 0x08004000;
constexpr std::uint32_t kTurnaroundUs = 2000;
constexpr int kBaud = 115200;
constexpr int kBitsPerChar = 10;
constexpr std::size_t kReplyBytes = 5;  // the loader's 0x21 reply
// A program request without its data: address, function, flash address, length, CRC.
constexpr std::size_t kProgramFrameBytes = 9;

// The flasher's client, timing the program requests as they leave.
class TimedClient final : public FlashClient {
  public:
    using FlashClient::FlashClient;
    void OnRequestReport(const TransactionReport& report) override {
        FlashClient::OnRequestReport(report);
        const std::int64_t now = MonotonicMicros();
        if (report.operation == kOpFlashProgram) {
            if (first_program_us == 0) first_program_us = now;
            ++programs;
            request_bytes += kProgramFrameBytes + 2u * report.count;
        } else if (report.operation == kOpDeviceClose && first_program_us != 0 && close_us == 0) {
            close_us = now;
        }
    }

    std::int64_t first_program_us = 0;
    std::int64_t close_us = 0;
    std::size_t programs = 0;
    std::size_t request_bytes = 0;
};

struct Figures {
    bool ok = false;
    bool flash_equal = false;
    std::size_t programs = 0;
    double seconds = 0;
    double wire_seconds = 0;
    double budget_seconds = 0;
};

double WireSeconds(std::size_t bytes) {
    return static_cast<double>(bytes) * kBitsPerChar / kBaud;
}

constexpr std::int32_t kTimeWaitUs = 200000;

Figures Program(sim::SimBus& bus, std::int32_t time_rest_us, FrameEnd frame_end) {
    BusDeviceSettings only_inverter;
    only_inverter.enabled = {false, true, false};
    DeviceList devices = BuildBusDevices(only_inverter);
    FirmwareImage image{kBase, kChunkWords, std::vector<std::uint16_t>(kImageBytes / 2)};
    for (std::size_t i = 0; i < image.words.size(); ++i)
        image.words[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
    const std::vector<std::uint16_t> words = image.words;
    std::ostringstream out;
    std::ostringstream err;
    TimedClient client(out, err, false);
    LinkInbox inbox(devices, &client);
    inbox.SelectBoot(kInverterIndex, {.selected = true, .headless = true});
    inbox.LoadImage(kInverterIndex, std::move(image));
    inbox.Boot(kInverterIndex, BootStep::kAutomatic);

    PortSettings port;
    port.Baudrate = kBaud;
    port.TimeRest = time_rest_us;
    port.TimeWait = kTimeWaitUs;
    EventLoop loop;
    TThreadSyncComPort worker(devices, loop, client, MakeSystemSerialLine());
    Figures f;
    if (!worker.StartPort(port, bus.ClientPath(), {frame_end})) return f;
    loop.RunUntil([&] { return client.finished() || !worker.IsWorkerActive(); },
                  std::chrono::minutes(10));
    worker.StopPort();
    loop.RunUntil([&] { return !worker.IsWorkerActive(); }, std::chrono::seconds(10));

    f.ok = client.closed() && client.programmed();
    const std::vector<std::uint8_t> flash = bus.Flash();
    f.flash_equal = true;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint16_t word = words[i];
        f.flash_equal =
            f.flash_equal && flash[2 * i] == (word & 0xFF) && flash[2 * i + 1] == word >> 8;
    }
    f.programs = client.programs;
    f.seconds = static_cast<double>(client.close_us - client.first_program_us) / 1e6;
    f.wire_seconds = WireSeconds(client.request_bytes + client.programs * kReplyBytes);
    const std::int64_t silence = frame_end == FrameEnd::kSilence ? kFrameSilenceMicros : 0;
    f.budget_seconds =
        f.wire_seconds + static_cast<double>(client.programs) *
                             static_cast<double>(kTurnaroundUs + silence + time_rest_us) / 1e6;
    return f;
}

}  // namespace

int main() {
    sim::SimOptions options;
    options.switches.turnaround_us = kTurnaroundUs;
    options.switches.wire_time = true;
    sim::SimBus bus(options);
    if (const std::string error = bus.Start(); !error.empty()) {
        std::fprintf(stderr, "flash_bench: %s\n", error.c_str());
        return 1;
    }
    std::printf("image 0x%X bytes, %u words a request, 115200 baud, turnaround %u us\n",
                kImageBytes, kChunkWords, kTurnaroundUs);
    struct Run {
        std::int32_t rest_us;
        FrameEnd frame_end;
    };
    for (const Run run : {Run{PortSettings{}.TimeRest, FrameEnd::kSilence},
                          Run{5000, FrameEnd::kSilence}, Run{5000, FrameEnd::kLength}}) {
        const Figures f = Program(bus, run.rest_us, run.frame_end);
        std::printf(
            "TimeRest %2d ms, frame end by %s: %s, %zu program requests sent, flash %s "
            "the image\n",
            run.rest_us / 1000, run.frame_end == FrameEnd::kLength ? "length" : "silence",
            f.ok ? "programmed and closed" : "FAILED", f.programs,
            f.flash_equal ? "equals" : "DIFFERS FROM");
        std::printf("  programming time:          %.2f s\n", f.seconds);
        std::printf("  wire time alone:           %.2f s, ratio %.3f\n", f.wire_seconds,
                    f.seconds / f.wire_seconds);
        std::printf("  protocol budget:           %.2f s, ratio %.4f\n", f.budget_seconds,
                    f.seconds / f.budget_seconds);
    }
    bus.Stop();
    return 0;
}
