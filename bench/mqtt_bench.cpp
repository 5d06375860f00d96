// Prints the poller's CPU seconds per minute over the three stand-ins, without and with
// publishing every turn to a broker on the loopback, then with discovery configs as well (the
// broker's own CPU is not counted).
// Figures from one run; nothing is asserted.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// The poller's user and system CPU over kSeconds of polling.
double PollerCpu(const fs::path& folder, const std::vector<std::string>& more) {
    std::vector<std::string> args = {VELTRONA_POLL_PROGRAM,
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
        bench::StartStandIns(VELTRONA_SIM_PROGRAM, "veltrona-mqtt-bench", {"--bms-address", "4"});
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

    std::printf("poller CPU seconds per minute, three stand-ins:\n");
    std::printf("  without --mqtt: %.3f\n", without * 60.0 / kSeconds);
    std::printf("  with --mqtt:    %.3f (%zu messages, %zu of them states, in %d s)\n",
                with * 60.0 / kSeconds, messages, states, kSeconds);
    std::printf("  with --mqtt --mqtt-discovery: %.3f\n", discovery * 60.0 / kSeconds);

    bench::Stop(broker);
    bench::StopStandIns(sim);
    return 0;
}
