// Prints, over the stand-ins at 115200 baud, with the poller's Modbus TCP server in-process:
//  - the charger's transaction period over what the line itself needs (wire time of request
//    and reply + the stand-in's turnaround + 32 ms of frame silence + TimeRest), with no
//    server client and with 8 clients each reading 1000 times a second;
//  - the server's reply time, median and 99th percentile, and the reads answered.
// Figures from one run; nothing is asserted.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/running_program.h"
#include "bench/bench_process.h"
#include "bench/period_client.h"
#include "cli/serve/latest_values.h"
#include "cli/serve/modbus_server.h"
#include "devices/bus_devices.h"
#include "link/event_loop.h"
#include "link/monotonic_clock.h"
#include "link/port_worker.h"

namespace {

using namespace veltrona;
namespace fs = std::filesystem;

constexpr std::int64_t kTurnaroundUs = 2000;
constexpr int kBaud = 115200;
constexpr int kClients = 8;
// Each Poll run keeps its loop going this long. main also divides the read count by it to get
// reads per second.
constexpr auto kSpan = std::chrono::seconds(20);

// One client reading the charger's live block every millisecond until told to stop; reply
// times in microseconds.
void ReadEveryMillisecond(std::uint16_t port, const std::atomic<bool>& stop,
                          std::vector<std::int64_t>& times) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // Nagle is off, so each 12-byte request leaves at once and the reply time does not include
    // send coalescing.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    const std::uint8_t request[] = {0, 1, 0, 0, 0, 6, 1, 3, 0x06, 0x00, 0, 8};
    std::uint8_t reply[256];
    // Ticks are absolute, so lateness does not pile up. After a reply slower than 1 ms,
    // sleep_until returns at once and requests go back to back until the schedule is met.
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
        const std::int64_t sent = MonotonicMicros();
        if (send(fd, request, sizeof request, 0) != sizeof request) break;
        std::size_t got = 0;
        // The order matters: while fewer than 6 bytes are in, byte 5 is not read. After that the
        // loop runs until 6 plus the length byte at index 5. For example, 19 there ends it at 25
        // bytes.
        while (got < 6 || got < 6u + reply[5]) {
            const ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
            // On an error or a closed connection the loop ends early. The time is still recorded
            // below.
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // The time covers the send and the whole reply.
        times.push_back(MonotonicMicros() - sent);
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
    }
    close(fd);
}

struct Run {
    double period_ratio = 0;
    std::vector<std::int64_t> reply_us;
};

// Runs one timed poll of the charger over the serial path. It serves the latest values on a
// loopback port to the given number of 1 kHz reading clients. It then returns the period ratio and
// all reply times in sorted order.
Run Poll(const std::string& path, int clients) {
    PortSettings port;
    port.Baudrate = kBaud;
    BusDeviceSettings only_charger;
    // Only the charger is polled, so each measured period belongs to one device's transactions.
    only_charger.enabled = {true, false, false};
    DeviceList devices = BuildBusDevices(only_charger);
    const Result<std::unique_ptr<LatestValues>> made = LatestValues::Of(devices, only_charger);
    // A failure returns an empty Run: ratio 0 and no times.
    if (!made) return {};
    const std::unique_ptr<LatestValues>& latest = *made;
    ModbusServer server(*latest);
    // Port 0 lets the system choose a free port; the clients connect to server.port().
    if (!server.Listen("127.0.0.1", 0)) return {};
    server.Start();
    EventLoop loop;
    bench::PeriodClient period(kBaud, kTurnaroundUs, port.TimeRest);
    TThreadSyncComPort worker(devices, loop, period, MakeSystemSerialLine());
    // The worker feeds latest, the same object the server answers from.
    worker.AddSink(*latest);
    worker.StartPort(port, path);

    std::atomic<bool> stop{false};
    std::vector<std::vector<std::int64_t>> times(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    // Each thread writes only its own vector, and times is never resized after this, so the
    // references stay valid without a lock.
    for (auto& t : times)
        threads.emplace_back([&] { ReadEveryMillisecond(server.port(), stop, t); });
    // The predicate never holds, so the loop runs for the whole kSpan.
    loop.RunUntil([] { return false; }, kSpan);
    // stop is set before the join. Each client ends after its current request.
    stop = true;
    for (std::thread& t : threads)
        t.join();
    worker.StopPort();
    // The loop keeps running after StopPort until the worker reports inactive, for at most 10 s.
    loop.RunUntil([&] { return !worker.IsWorkerActive(); }, std::chrono::seconds(10));
    server.Stop();
    Run run;
    // If no transaction was counted, both sums are 0 and the ratio is NaN.
    run.period_ratio = period.measured_us / period.expected_us;
    for (const auto& t : times)
        run.reply_us.insert(run.reply_us.end(), t.begin(), t.end());
    // Sorted so that main can read percentiles by index.
    std::sort(run.reply_us.begin(), run.reply_us.end());
    return run;
}

}  // namespace

int main() {
    const bench::StandIns sim =
        bench::StartStandIns(BesideRunningProgram(VELTRONA_SIM_PROGRAM), "veltrona-serve-bench",
                             {"--turnaround-us", std::to_string(kTurnaroundUs)});
    const std::string& path = sim.path;

    const Run alone = Poll(path, 0);
    const Run served = Poll(path, kClients);
    std::printf("period / line budget, no client:           %.4f\n", alone.period_ratio);
    std::printf("period / line budget, %d clients at 1 kHz:  %.4f (target <= 1.02)\n", kClients,
                served.period_ratio);
    if (!served.reply_us.empty()) {
        // The index is q times (n minus 1), truncated. For example, with n = 160001 and q = 0.99
        // it picks element 158400.
        const auto at = [&](double q) {
            return served.reply_us[static_cast<std::size_t>(q * (served.reply_us.size() - 1))];
        };
        std::printf("reads answered:                            %zu (%.0f per second)\n",
                    served.reply_us.size(),
                    static_cast<double>(served.reply_us.size()) / kSpan.count());
        std::printf("reply time median / 99th percentile:       %lld / %lld us\n",
                    static_cast<long long>(at(0.5)), static_cast<long long>(at(0.99)));
    }
    bench::StopStandIns(sim);
    return 0;
}
