// veltrona-poll --serve against the stand-ins, read by libmodbus, mbpoll and raw sockets.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <map>
#include <sstream>

#include "base/running_program.h"
#include "cli/serve/modbus_server.h"
#include "tests/cli/tool_test_support.h"

namespace veltrona {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A connection once the poller listens.
int Connect(int port) {
    int fd = -1;
    Eventually([&] {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{
            AF_INET, htons(static_cast<std::uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
        close(fd);
        fd = -1;
        return false;
    });
    return fd;
}

Bytes Request(std::uint8_t unit, std::uint8_t function, std::uint16_t first, std::uint16_t count) {
    Bytes request{0x12, 0x34, 0, 0, 0, 6, unit, function};
    for (const std::uint16_t word : {first, count}) {
        request.push_back(static_cast<std::uint8_t>(word >> 8));
        request.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    return request;
}

// One whole MBAP reply, or what came before the connection ended.
Bytes Reply(int fd) {
    Bytes reply;
    std::uint8_t byte = 0;
    while (reply.size() < 6 || reply.size() < 6u + reply[5]) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 60000) != 1 || recv(fd, &byte, 1, 0) != 1) break;
        reply.push_back(byte);
    }
    return reply;
}

// The last CSV row's raw value of every register, by device key and address.
std::map<std::string, long> LastRaw(const std::string& csv) {
    std::map<std::string, long> raw;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream split(line);
        for (std::string field; f.size() < 4 && std::getline(split, field, ',');)
            f.push_back(field);
        if (f.size() == 4 && f[0] != "time") raw[f[1] + f[2]] = std::stol(f[3]);
    }
    return raw;
}

std::string Key(const char* device, int address) {
    char text[32];
    std::snprintf(text, sizeof text, "%s0x%04X", device, address);
    return text;
}

class PollerServerTest : public StandInToolTest {
  protected:
    // The charger's measurement block holds values of the test's own, none like another.
    void Pin() {
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(bus_->Command("set charger " + std::to_string(0x600 + i) + " " +
                                    std::to_string(Pinned(0x600 + i))),
                      "ok");
    }
    static int Pinned(int address) { return 20000 + address * 3; }
    // The BMS is not polled; its stand-in leaves the inverter's address to the inverter.
    void SetUp() override {
        StandInToolTest::SetUp();
        ASSERT_EQ(bus_->Command("bms-address 4"), "ok");
    }
    void TearDown() override {
        // timeout(1) passes SIGTERM on to the poller; SIGKILL would leave it running.
        if (poller_.pid > 0) kill(poller_.pid, SIGTERM);
        if (poller_.pid > 0) waitpid(poller_.pid, nullptr, 0);
        StandInToolTest::TearDown();
    }
    // The poller that serves, started on the stand-ins.
    void Serve(std::vector<std::string> more) {
        more.insert(more.begin(), {"--serve", serve});
        poller_ = StartPoller(more);
    }
    int StopServing() {
        kill(poller_.pid, SIGTERM);
        const int code = FinishChild(poller_).code;
        poller_.pid = -1;
        return code;
    }
    // A loaded machine holds replies back for a good part of a second, and five missed in a
    // row would have an answering device served as unreachable; frames end by length, which
    // the tests are not about.
    ChildProgram StartPoller(std::vector<std::string> more) {
        std::vector<std::string> args{"--port",      port_,       "--device",    "TARVOLEN=1",
                                      "--device",    "TL_7150=3", "--time-rest", "1",
                                      "--time-wait", "400",       "--frame-end", "length"};
        args.insert(args.end(), more.begin(), more.end());
        return StartChild(BesideRunningProgram(VELTRONA_POLL_PROGRAM), args, folder_);
    }
    int port = FreePort();
    std::string serve = "modbus-tcp://:" + std::to_string(port);
    ChildProgram poller_;
};

// libmodbus, mbpoll and sixteen clients at once read what the CSV file says the poller read;
// a client sending garbage or leaving its replies unread changes nothing for the others.
TEST_F(PollerServerTest, ClientsReadTheValuesOfTheCsv) {
    Pin();
    const std::string csv = (folder_ / "rows.csv").string();
    Serve({"--csv", csv});
    // The file is flushed while the poller runs.
    ASSERT_TRUE(Eventually([&] {
        auto raw = LastRaw(ReadAll(csv));
        return raw[Key("TARVOLEN", 0x63F)] == Pinned(0x63F) && raw.count(Key("TL_7150", 0x2002));
    })) << ReadAll(poller_.err_path);
    const std::map<std::string, long> raw = LastRaw(ReadAll(csv));

    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    ASSERT_EQ(modbus_connect(ctx), 0);
    std::uint16_t values[64];
    modbus_set_slave(ctx, 1);
    ASSERT_EQ(modbus_read_registers(ctx, 0x600, 64, values), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(values[i], raw.at(Key("TARVOLEN", 0x600 + i))) << i;
    modbus_set_slave(ctx, 3);
    ASSERT_EQ(modbus_read_registers(ctx, 0x2000, 3, values), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(values[i], raw.at(Key("TL_7150", 0x2000 + i))) << i;
    modbus_close(ctx);
    modbus_free(ctx);

    const ChildRun mbpoll =
        FinishChild(StartChild("mbpoll",
                               {"-m", "tcp", "-0", "-1", "-a", "1", "-r", "1568", "-c", "4", "-t",
                                "4", "-p", std::to_string(port), "127.0.0.1"},
                               folder_));
    for (int i = 0; i < 4; ++i) {
        const std::string row = "[" + std::to_string(1568 + i) + "]: \t" +
                                std::to_string(raw.at(Key("TARVOLEN", 1568 + i)));
        EXPECT_NE(mbpoll.out.find(row), std::string::npos) << mbpoll.out;
    }

    // Garbage, half a request, and a flood of requests whose replies are never read.
    const int garbage = Connect(port);
    const int half = Connect(port);
    const int flood = Connect(port);
    ASSERT_EQ(send(garbage, "GET / HTTP/1.1\r\n\r\n", 18, 0), 18);
    ASSERT_EQ(send(half, "\x00\x01\x00", 3, 0), 3);
    fcntl(flood, F_SETFL, O_NONBLOCK);
    const Bytes request = Request(1, 3, 0x600, 64);
    for (int i = 0; i < 100000 && send(flood, request.data(), request.size(), 0) > 0; ++i) {
    }
    EXPECT_TRUE(Reply(garbage).empty()) << "a client that sent garbage stays connected";

    std::vector<int> clients;
    for (int i = 0; i < 16; ++i)
        clients.push_back(Connect(port));
    for (int i = 0; i < 16; ++i)
        send(clients[i], request.data(), 8, 0);  // every request out and incomplete at once
    for (int i = 0; i < 16; ++i)
        send(clients[i], Request(1, 3, 0x600 + i, 1).data() + 8, 4, 0);
    for (int i = 0; i < 16; ++i) {
        const Bytes reply = Reply(clients[i]);
        ASSERT_EQ(reply.size(), 11u) << i;
        EXPECT_EQ(reply[9] << 8 | reply[10], raw.at(Key("TARVOLEN", 0x600 + i))) << i;
        close(clients[i]);
    }
    for (const int fd : {garbage, half, flood})
        close(fd);
    EXPECT_EQ(StopServing(), 128 + SIGTERM);
}

// Each request's exception, or 0 for values; a device muted until marked unreachable; room for a
// new client at the limit of connections.
TEST_F(PollerServerTest, AnswersWhatItCannotServeWithItsException) {
    ASSERT_EQ(bus_->Command("silent 0x3008 0x300F"), "ok");
    Serve({"--csv", "none"});
    struct Row {
        Bytes request;
        int exception;
    };
    const Row rows[] = {
        {Request(1, 3, 0x0600, 64), 0},   {Request(3, 3, 0x0700, 44), 0},
        {Request(1, 3, 0x3000, 8), 0},    {Request(1, 3, 0x5000, 1), 2},
        {Request(1, 3, 0x063F, 2), 2},    {Request(1, 3, 0x3007, 2), 0x0B},
        {Request(1, 4, 0x0600, 1), 1},    {Request(1, 6, 0x2000, 1), 1},
        {Request(1, 3, 0x0600, 126), 3},  {Request(1, 3, 0x0600, 0), 3},
        {Request(9, 3, 0x0600, 1), 0x0A}, {{0, 1, 0, 0, 0, 3, 1, 3, 0}, 3},
    };
    const int fd = Connect(port);
    ASSERT_GE(fd, 0);
    // Exceptions 0x0B until the first turn has read what the first rows ask for.
    for (const Row& row : {rows[0], rows[1], rows[2]}) {
        ASSERT_TRUE(Eventually([&] {
            send(fd, row.request.data(), row.request.size(), 0);
            return Reply(fd).size() == 9u + 2 * row.request[11];
        }));
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.request));
        ASSERT_EQ(send(fd, row.request.data(), row.request.size(), 0), row.request.size());
        const Bytes reply = Reply(fd);
        ASSERT_GE(reply.size(), 9u);
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4),
                  Bytes(row.request.begin(), row.request.begin() + 4));
        EXPECT_EQ(reply[6], row.request[6]);
        EXPECT_EQ(reply[7], row.request[7] | (row.exception != 0 ? 0x80 : 0));
        if (row.exception != 0) {
            EXPECT_EQ(reply[8], row.exception);
        }
    }
    ASSERT_EQ(bus_->Command("mute inverter"), "ok");
    EXPECT_TRUE(Eventually([&] {
        send(fd, rows[1].request.data(), rows[1].request.size(), 0);
        const Bytes reply = Reply(fd);
        return reply.size() == 9 && reply[8] == 0x0B;
    }));
    // At the limit the connection idle longest makes room: a new client is answered, also when
    // a header no client sends follows its request in the same segment, and then closed.
    std::vector<int> idle(ModbusServer::kMaxClients);
    for (int& socket : idle)
        socket = Connect(port);
    Bytes both = rows[0].request;
    both.insert(both.end(), {0, 2, 0, 1, 0, 6, 1});
    ASSERT_EQ(send(idle.back(), both.data(), both.size(), 0), both.size());
    EXPECT_EQ(Reply(idle.back()).size(), 9u + 2 * 64);
    std::uint8_t byte = 0;  // closed in order: nothing more to read, then the stream's end
    for (const int closed : {fd, idle.back()})
        EXPECT_TRUE(Reply(closed).empty() && recv(closed, &byte, 1, MSG_DONTWAIT) == 0) << closed;
    for (const int socket : idle)
        close(socket);
    close(fd);
    EXPECT_EQ(StopServing(), 128 + SIGTERM);
}

// No rows for --csv none; a file is appended to with one header; two devices on one address
// cannot be served.
TEST_F(PollerServerTest, CsvGoesToAFileOrNowhereAndOneAddressServesOneDevice) {
    const std::string csv = (folder_ / "rows.csv").string();
    for (const std::string& target : {std::string("none"), csv, csv}) {
        const ChildRun run = FinishChild(StartPoller({"--csv", target, "--rounds", "1"}));
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const std::string rows = ReadAll(csv);
    EXPECT_EQ(rows.rfind("time,device,address,raw,value,name\n", 0), 0u);
    EXPECT_EQ(rows.find("time,", 1), std::string::npos);
    EXPECT_EQ(LastRaw(rows).count(Key("TL_7150", 0x2000)), 1u);
    const ChildRun clash = FinishChild(StartChild(
        BesideRunningProgram(VELTRONA_POLL_PROGRAM),
        {"--port", port_, "--device", "TL_7150=3", "--device", "BMS=3", "--serve", serve},
        folder_));
    EXPECT_EQ(clash.code, 2);
    EXPECT_NE(clash.err.find("TL_7150 and BMS are both at address 3"), std::string::npos);
}

}  // namespace
}  // namespace veltrona
