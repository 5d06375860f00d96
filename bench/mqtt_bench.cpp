// Prints the poller's CPU seconds per minute over the three stand-ins: without and with
// publishing every turn to a broker on the loopback, then with discovery configs as well (the
// broker's own CPU is not counted), and with its metrics scraped every second by a thread of
// the bench (whose CPU is not counted).
// Figures from one run; nothing is asserted.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/running_program.h"
#include "bench/bench_process.h"

namespace {

namespace fs = std::filesystem;
namespace bench = veltrona::bench;

constexpr int kSeconds = 60;

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t size = sizeof at;
    bind(fd, reinterpret_cast<sockaddr*>(&at), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    close(fd);
    return ntohs(at.sin_port);
}

// The bytes of one GET /metrics on the loopback: 0 when the poller did not answer.
std::size_t Scrape(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{AF_INET, htons(static_cast<std::uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
    constexpr std::string_view kRequest = "GET /metrics HTTP/1.0\r\n\r\n";
    std::size_t bytes = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(kRequest.size())) {
        char chunk[16384];
        for (ssize_t n = 0; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;)
            bytes += static_cast<std::size_t>(n);
    }
    close(fd);
    return bytes;
}

// The poller's user and system CPU over kSeconds of polling.
double PollerCpu(const fs::path& folder, const std::vector<std::string>& more) {
    std::vector<std::string> args = {veltrona::BesideRunningProgram(VELTRONA_POLL_PROGRAM),
                                     "--port",
                                     "COM9",
                                     "--folder",
                                     folder.string(),
                                     "--device",
                                     "TARVOLEN=1",
                                     "--device",
                                     "TL_7150=3",
                                     "--device",
                                     "BMS=4",
                                     "--seconds",
                                     std::to_string(kSeconds)};
    args.insert(args.end(), more.begin(), more.end());
    return bench::CpuSecondsOf(bench::Spawn(args));
}

}  // namespace

int main() {
    const bench::StandIns sim =
        bench::StartStandIns(veltrona::BesideRunningProgram(VELTRONA_SIM_PROGRAM),
                             "veltrona-mqtt-bench", {"--bms-address", "4"});
    const fs::path& folder = sim.folder;
    const int port = FreePort();
    std::ofstream(folder / "broker.conf") << "listener " << port
                                          << " 127.0.0.1\nallow_anonymous true\n"
                                             "persistence false\nuser root\n";
    const std::string broker_program =
        fs::exists("/usr/sbin/mosquitto") ? "/usr/sbin/mosquitto" : "mosquitto";
    const pid_t broker = bench::Spawn({broker_program, "-c", (folder / "broker.conf").string()});

    const double without = PollerCpu(folder, {});
    // What reached the broker, so that the figure with --mqtt is known to include publishing.
    const fs::path received = folder / "received";
    const pid_t subscriber = bench::Spawn(
        {"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", "bench/#", "-v"},
        received.string());
    const std::string url = "mqtt://127.0.0.1:" + std::to_string(port) + "/bench";
    const double with = PollerCpu(folder, {"--mqtt", url});
    bench::Stop(subscriber);
    std::ifstream lines(received);
    std::size_t states = 0, messages = 0;
    for (std::string line; std::getline(lines, line); ++messages)
        states += line.find("/state ") != std::string::npos;
    const double discovery = PollerCpu(folder, {"--mqtt", url, "--mqtt-discovery", "benchha"});

    // Scraped once a second as a Prometheus server would, for the whole run.
    const int http_port = FreePort();
    std::atomic<bool> scraping{true};
    std::size_t scrapes = 0, page_bytes = 0;
    std::thread scraper([&] {
        for (auto next = std::chrono::steady_clock::now(); scraping;
             next += std::chrono::seconds(1)) {
            std::this_thread::sleep_until(next);
            if (const std::size_t bytes = Scrape(http_port); bytes != 0) {
                ++scrapes;
                page_bytes = bytes;
            }
        }
    });
    const double scraped =
        PollerCpu(folder, {"--serve", "http://127.0.0.1:" + std::to_string(http_port)});
    scraping = false;
    scraper.join();

    std::printf("poller CPU seconds per minute, three stand-ins:\n");
    std::printf("  without --mqtt: %.3f\n", without * 60.0 / kSeconds);
    std::printf("  with --mqtt:    %.3f (%zu messages, %zu of them states, in %d s)\n",
                with * 60.0 / kSeconds, messages, states, kSeconds);
    std::printf("  with --mqtt --mqtt-discovery: %.3f\n", discovery * 60.0 / kSeconds);
    std::printf("  with --serve http, scraped every second: %.3f (%zu scrapes, %zu bytes each)\n",
                scraped * 60.0 / kSeconds, scrapes, page_bytes);

    bench::Stop(broker);
    bench::StopStandIns(sim);
    return 0;
}
