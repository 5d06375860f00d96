// Prints the poller's CPU seconds per minute over the three stand-ins, without and with
// publishing every turn to a broker on the loopback (the broker's own CPU is not counted).
// Figures from one run; nothing is asserted.

#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 60;

// Standard output to `out`, or nowhere.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen(out.c_str(), "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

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
    const pid_t poller = Spawn(args);
    int status = 0;
    rusage usage{};
    wait4(poller, &status, 0, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("veltrona-mqtt-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const int port = FreePort();
    std::ofstream(folder / "broker.conf") << "listener " << port
                                          << " 127.0.0.1\nallow_anonymous true\n"
                                             "persistence false\nuser root\n";
    const std::string broker_program =
        fs::exists("/usr/sbin/mosquitto") ? "/usr/sbin/mosquitto" : "mosquitto";
    const pid_t broker = Spawn({broker_program, "-c", (folder / "broker.conf").string()});
    const pid_t sim = Spawn(
        {VELTRONA_SIM_PROGRAM, "--folder", folder.string(), "--com", "9", "--bms-address", "4"});
    for (int i = 0; i < 500 && !fs::exists(folder / "ports" / "COM9"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const double without = PollerCpu(folder, {});
    // What reached the broker, so that the figure with --mqtt is known to include publishing.
    const fs::path received = folder / "received";
    const pid_t subscriber = Spawn(
        {"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", "bench/#", "-v"},
        received.string());
    const double with =
        PollerCpu(folder, {"--mqtt", "mqtt://127.0.0.1:" + std::to_string(port) + "/bench"});
    kill(subscriber, SIGTERM);
    waitpid(subscriber, nullptr, 0);
    std::ifstream lines(received);
    std::size_t states = 0, messages = 0;
    for (std::string line; std::getline(lines, line); ++messages)
        states += line.find("/state ") != std::string::npos;

    std::printf("poller CPU seconds per minute, three stand-ins:\n");
    std::printf("  without --mqtt: %.3f\n", without * 60.0 / kSeconds);
    std::printf("  with --mqtt:    %.3f (%zu messages, %zu of them states, in %d s)\n",
                with * 60.0 / kSeconds, messages, states, kSeconds);

    kill(sim, SIGTERM);
    kill(broker, SIGTERM);
    waitpid(sim, nullptr, 0);
    waitpid(broker, nullptr, 0);
    fs::remove_all(folder);
    return 0;
}
