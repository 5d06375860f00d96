// The stand-ins against Modbus peers written by others: libmodbus in-process, mbpoll against
// the veltrona-sim program.
#include <modbus.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/running_program.h"
#include "sim/sim_bus.h"

namespace veltrona::sim {
namespace {

// Holds a libmodbus RTU context aimed at one slave address. The context is null after construction
// when it could not be made or connected, and the tests check that through operator*.
class Peer {
  public:
    Peer(const std::string& path, int slave) {
        ctx_ = modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1);
        if (ctx_ == nullptr) return;
        modbus_set_slave(ctx_, slave);
        // Generous: every request of the tests is answered, so only a busy machine waits.
        modbus_set_response_timeout(ctx_, 30, 0);
        // On a failed connect the context is freed here and nulled, so the destructor, which only
        // checks for null, never closes or frees it again.
        if (modbus_connect(ctx_) != 0) {
            modbus_free(ctx_);
            ctx_ = nullptr;
        }
    }
    ~Peer() {
        if (ctx_ != nullptr) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
    }
    // Hands out the raw context for the modbus_* calls; the Peer still owns it and frees it.
    modbus_t* operator*() const { return ctx_; }

  private:
    modbus_t* ctx_ = nullptr;
};

TEST(ModbusPeers, LibmodbusReadsAndWrites) {
    SimOptions options;
    SimBus bus(options);
    ASSERT_EQ(bus.Start(), "");
    Peer charger(bus.ClientPath(), 1);
    ASSERT_NE(*charger, nullptr);

    std::uint16_t live[64] = {};
    // One request covers the whole block 0x0600..0x063F. libmodbus returns the number of registers
    // read, so 64 means every one was served.
    ASSERT_EQ(modbus_read_registers(*charger, 0x0600, 64, live), 64);
    EXPECT_EQ(live[0x02], 1);  // firmware 1.2.0.7
    EXPECT_EQ(live[0x05], 7);
    // live[0x13] is register 0x0613, the register the bus test pins with "set charger".
    EXPECT_GT(live[0x13], 22000);  // mains voltage
    EXPECT_LT(live[0x13], 24000);

    const std::uint16_t settings[3] = {7, 0x8001, 65535};
    ASSERT_EQ(modbus_write_registers(*charger, 0x28F0, 3, settings), 3);
    std::uint16_t back[3] = {};
    ASSERT_EQ(modbus_read_registers(*charger, 0x28F0, 3, back), 3);
    EXPECT_EQ(std::vector<std::uint16_t>(back, back + 3),
              std::vector<std::uint16_t>(settings, settings + 3));

    std::uint16_t none[2];
    // 0x0700 is outside the block address 1 serves, so the reply is Modbus exception 2. libmodbus
    // reports that as -1 with errno set to EMBXILADD.
    EXPECT_EQ(modbus_read_registers(*charger, 0x0700, 2, none), -1);
    EXPECT_EQ(errno, EMBXILADD);

    // A second context on the same pty, for address 3. The inverter and the BMS share address 3 by
    // default, and the block asked for decides which one answers.
    Peer shared(bus.ClientPath(), 3);
    ASSERT_NE(*shared, nullptr);
    std::uint16_t ident[13] = {};
    ASSERT_EQ(modbus_read_registers(*shared, 0, 13, ident), 13);
    EXPECT_EQ(ident[0], 3);
    std::uint16_t status[50] = {};
    // A 50-register read from 0 at address 3 reaches the BMS status block, so register 2 holds its
    // cell count.
    ASSERT_EQ(modbus_read_registers(*shared, 0, 50, status), 50);
    EXPECT_EQ(status[2], BmsSim::kCells);
}

// Runs the program with a Modbus TCP side, reads the paths it prints, and ends it with SIGTERM.
class SimProgram {
  public:
    // Forks the program with its stdout on a pipe, then reads two lines: the pty path first, then
    // the network path. A line that never comes leaves its path empty, which the test catches.
    explicit SimProgram(const std::string& folder) {
        int out[2];
        if (pipe(out) != 0) return;
        const std::string program = BesideRunningProgram(VELTRONA_SIM_PROGRAM);
        pid_ = fork();
        if (pid_ == 0) {
            // The child's stdout becomes the pipe's write end. Both original ends are then closed,
            // so stdout is the child's only handle on the pipe.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl(program.c_str(), program.c_str(), "--folder", folder.c_str(), "--com", "9",
                  "--turnaround-us", "0", "--tcp", "127.0.0.1:0", "--modbus-tcp",
                  static_cast<char*>(nullptr));
            // Reached only when execl fails; _exit keeps the child from running the test process's
            // exit handlers.
            _exit(127);
        }
        // The parent drops its copy of the write end. If the child dies before printing, fgets
        // then sees end of file instead of waiting forever.
        close(out[1]);
        stdout_ = fdopen(out[0], "r");
        for (std::string* path : {&path_, &network_path_}) {
            char line[256] = {};
            if (stdout_ != nullptr && std::fgets(line, sizeof line, stdout_) != nullptr) {
                *path = line;
                if (!path->empty() && path->back() == '\n') path->pop_back();
            }
        }
    }
    ~SimProgram() {
        // The flag keeps the destructor from signalling and waiting on a process that Stop has
        // already reaped.
        if (pid_ > 0 && !stopped_) Stop();
        if (stdout_ != nullptr) std::fclose(stdout_);
    }
    // Sends SIGTERM and blocks until the child exits, returning the raw waitpid status for the
    // WIFEXITED checks.
    int Stop() {
        stopped_ = true;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        return status;
    }
    const std::string& Path() const { return path_; }
    const std::string& NetworkPath() const { return network_path_; }

  private:
    pid_t pid_ = -1;
    FILE* stdout_ = nullptr;
    std::string path_;
    std::string network_path_;
    bool stopped_ = false;
};

// Runs a shell command and returns everything it wrote to stdout, or an empty string when popen
// fails. Errors show up only when the command itself redirects stderr with 2>&1.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        output += buffer.data();
    pclose(pipe);
    return output;
}

TEST(ModbusPeers, MbpollReadsTheProgram) {
    char pattern[] = "/tmp/veltrona-sim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    {
        SimProgram program(folder);
        ASSERT_FALSE(program.Path().empty());
        // Because of --com 9, the program announces its pty as ports/COM9 inside the folder.
        const std::string link = folder + "/ports/COM9";
        EXPECT_EQ(std::filesystem::read_symlink(link), program.Path());

        const std::string mbpoll = "mbpoll -q -m rtu -b 115200 -P none -o 10 -1 ";
        // mbpoll counts references from 1, so -r 1537 starts at register 0x0600. [1542] is
        // therefore register 0x0605, the 7 libmodbus saw at live[0x05].
        const std::string live = Output(mbpoll + "-a 1 -t 4:hex -r 1537 -c 8 " + link);
        EXPECT_NE(live.find("[1537]: \t0x00E0"), std::string::npos) << live;
        EXPECT_NE(live.find("[1542]: \t0x0007"), std::string::npos) << live;
        // 50 registers from 0 at address 3: the BMS status block, not the inverter's.
        const std::string cells = Output(mbpoll + "-a 3 -t 4 -r 1 -c 50 " + link);
        // Here -r 1 is register 0, so [3] is register 2, the cell count.
        EXPECT_NE(cells.find("[3]: \t16"), std::string::npos) << cells;
        // Reference 1601 is register 0x0640, one past the charger's block 0x0600..0x063F.
        const std::string outside = Output(mbpoll + "-a 1 -t 4 -r 1601 -c 2 " + link + " 2>&1");
        EXPECT_NE(outside.find("Illegal data address"), std::string::npos) << outside;
        // The same stand-ins as a Modbus TCP gateway, at the port the program printed.
        const std::string network = program.NetworkPath();
        ASSERT_EQ(network.rfind("modbus-tcp://127.0.0.1:", 0), 0u) << network;
        const std::string tcp = "mbpoll -q -m tcp -o 10 -1 -p " + network.substr(23) + " ";
        const std::string over_tcp = Output(tcp + "-a 1 -t 4:hex -r 1537 -c 8 127.0.0.1");
        EXPECT_NE(over_tcp.find("[1542]: \t0x0007"), std::string::npos) << over_tcp;
        const std::string refused = Output(tcp + "-a 1 -t 4 -r 1601 -c 2 127.0.0.1 2>&1");
        EXPECT_NE(refused.find("Illegal data address"), std::string::npos) << refused;

        const int status = program.Stop();
        // After SIGTERM the program must exit with code 0 and take its COM9 link away.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(std::filesystem::is_symlink(link));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace veltrona::sim
