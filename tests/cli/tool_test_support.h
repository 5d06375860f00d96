#pragma once

// What the tests of the command-line tools share: the stand-ins on a pseudo-terminal beside a
// folder of the test's own, the tool started as a child with its output in files, and the
// registers the stand-ins hold.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_bus.h"

namespace veltrona {

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Whether `done` comes to hold within a minute: only a loaded machine comes near it, and every
// wait ends as soon as its condition holds.
inline bool Eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A loopback port that nothing listens on at the moment.
inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t size = sizeof at;
    bind(fd, reinterpret_cast<sockaddr*>(&at), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    close(fd);
    return ntohs(at.sin_port);
}

// The child as it runs; FinishChild reaps it.
struct ChildProgram {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
};

struct ChildRun {
    int code = -1;  // -1 when it did not exit by itself
    std::string out;
    std::string err;
};

// Starts `program` with `args` under timeout(1), which guards against a hung child only and
// passes a signal on to it; its output goes to folder/stdout.log and folder/stderr.log.
inline ChildProgram StartChild(const std::string& program, std::vector<std::string> args,
                               const std::filesystem::path& folder) {
    args.insert(args.begin(), {"timeout", "120", program});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildProgram child{-1, (folder / "stdout.log").string(), (folder / "stderr.log").string()};
    child.pid = fork();
    if (child.pid == 0) {
        std::freopen(child.out_path.c_str(), "w", stdout);
        std::freopen(child.err_path.c_str(), "w", stderr);
        closefrom(3);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

inline ChildRun FinishChild(const ChildProgram& child) {
    int status = 0;
    waitpid(child.pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(child.out_path),
            ReadAll(child.err_path)};
}

// The stand-ins answering at once, also as RTU over TCP, and a folder removed afterwards.
class StandInToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrona-tool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        sim::SimOptions options;
        options.folder = folder_.string();
        options.com = 1;
        options.tcp = sim::NetworkServe{"127.0.0.1", 0};
        options.switches.turnaround_us = 0;
        bus_ = std::make_unique<sim::SimBus>(options);
        ASSERT_EQ(bus_->Start(), "");
        port_ = bus_->ClientPath();
    }
    void TearDown() override {
        bus_.reset();
        std::filesystem::remove_all(folder_);
    }

    // The child's run once the stand-ins have taken all it sent them.
    ChildRun FinishTool(const ChildProgram& child) {
        ChildRun run = FinishChild(child);
        EXPECT_TRUE(bus_->Settle());
        return run;
    }

    // N registers of a stand-in from `base`, read without a request on the line.
    template <std::size_t N>
    std::array<std::uint16_t, N> StandInBlock(sim::DeviceId device, std::uint16_t base) const {
        std::array<std::uint16_t, N> values{};
        for (std::size_t i = 0; i < N; ++i)
            values[i] = bus_->Register(device, static_cast<std::uint16_t>(base + i));
        return values;
    }

    std::filesystem::path folder_;
    std::unique_ptr<sim::SimBus> bus_;
    std::string port_;  // the tools' --port: the pseudo-terminal unless a test says otherwise
};

}  // namespace veltrona
