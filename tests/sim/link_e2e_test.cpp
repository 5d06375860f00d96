// The real port worker, cycle and lines against the stand-ins on a pseudo-terminal and over TCP.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "cli/poll/csv/csv_poll_client.h"
#include "devices/bms/bms_blocks.h"
#include "devices/bus_devices.h"
#include "devices/charger/charger_blocks.h"
#include "devices/csv_record_sink.h"
#include "devices/inverter/inverter_blocks.h"
#include "devices/register_csv.h"
#include "link/event_loop.h"
#include "link/port_worker.h"
#include "sim/sim_bus.h"
#include "tests/link/on_worker.h"

namespace veltrona {
namespace {

using namespace std::chrono_literals;

struct Request {
    std::size_t device;
    std::vector<std::uint8_t> bytes;
    std::int64_t at_us;
};

// The client hears of frames later than they pass: their own stamps tell when.
std::int64_t MicrosOf(WallClock::time_point stamp) {
    return std::chrono::duration_cast<std::chrono::microseconds>(stamp.time_since_epoch()).count();
}

struct Recorder final : LinkClient {
    std::vector<Request> sent;
    std::vector<std::pair<std::size_t, bool>> transactions;
    // When each frame heard while a request was out ended.
    std::vector<std::int64_t> heard_at;
    std::vector<std::uint16_t> statuses;
    std::vector<int> wait_errors;

    void OnSent(std::size_t device, const FrameSlot& frame) override {
        sent.push_back({device, {frame.data, frame.data + frame.length}, MicrosOf(frame.stamp)});
    }
    void OnTransactionReport(const TransactionReport& report) override {
        transactions.emplace_back(report.device, Answered(report.outcome));
        last[report.device] = report;
    }
    // Each device as its last transaction left it: the models are the worker's while it runs.
    std::map<std::size_t, TransactionReport> last;
    void OnReceived(const FrameSlot& frame) override {
        heard_at.push_back(MicrosOf(frame.stamp));
        heard_times.insert(FormatIsoMillis(frame.stamp));
    }
    std::set<std::string> heard_times;
    void OnStatusLine(std::uint16_t code, WallClock::time_point) override {
        statuses.push_back(code);
    }
    void OnWaitError(int code, WallClock::time_point) override { wait_errors.push_back(code); }
    void OnLineLost(WallClock::time_point) override { ++lost; }
    int lost = 0;
};

enum class Transport { kPty, kTcp, kModbusTcp };
constexpr const char* kTransportNames[] = {"Pty", "Tcp", "ModbusTcp"};

class LinkEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("veltrona-e2e-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        options.folder = folder.string();
        options.com = 9;
        options.tcp = sim::NetworkServe{"127.0.0.1", 0};
        options.switches.turnaround_us = 500;
        bus = std::make_unique<sim::SimBus>(options);
        ASSERT_EQ(bus->Start(), "");
    }

    // The path to the stand-ins this way (the pseudo-terminal's behind its COM link, which
    // outlives an unplug); a Modbus TCP gateway, or none, takes new stand-ins.
    std::string Reach(Transport transport) {
        if ((transport == Transport::kModbusTcp) != options.modbus_tcp) {
            bus.reset();
            options.modbus_tcp = transport == Transport::kModbusTcp;
            bus = std::make_unique<sim::SimBus>(options);
            EXPECT_EQ(bus->Start(), "");
        }
        return transport == Transport::kPty ? bus->LinkPath() : bus->NetworkPath();
    }

    void Open(std::array<bool, 3> enabled, PortSettings port, const std::string& path = {},
              LineMode mode = {}, const std::vector<ReportSink*>& sinks = {}) {
        BusDeviceSettings settings;
        settings.enabled = enabled;
        devices = BuildBusDevices(settings);
        worker =
            std::make_unique<TThreadSyncComPort>(devices, loop, client, MakeSystemSerialLine());
        for (ReportSink* sink : sinks)
            worker->AddSink(*sink);
        ASSERT_TRUE(worker->StartPort(port, path.empty() ? bus->ClientPath() : path, mode));
        ASSERT_TRUE(RunUntil([&] { return worker->IsPortOpen(); }));
    }

    // The worker ended; the models are this thread's again.
    bool Stop() {
        worker->StopPort();
        return RunUntil([&] { return !worker->IsWorkerActive(); });
    }

    // The worker gone, and a fresh record for the next.
    void Close() {
        if (!worker) return;
        EXPECT_TRUE(Stop());
        worker.reset();
        client = Recorder();
    }

    template <typename Fn>
    auto OnWorker(Fn fn) -> decltype(fn()) {
        return testing::OnWorker(*worker, loop, fn);
    }

    // A reply needs about 33 ms, but the pseudo-terminal hands bytes to the other end through
    // a kernel worker thread that a busy machine has held back for five seconds. The wait is
    // far beyond that, so that only a lost frame, or a test that gives its own wait, times out.
    static PortSettings Quick() {
        PortSettings port;
        port.TimeRest = 1000;
        port.TimeWait = 60000000;
        return port;
    }

    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
        return loop.RunUntil(done, limit);
    }

    void TearDown() override {
        Close();
        bus->Stop();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    sim::SimOptions options;
    std::unique_ptr<sim::SimBus> bus;
    EventLoop loop;
    Recorder client;
    DeviceList devices;
    std::unique_ptr<TThreadSyncComPort> worker;
};

struct Expected {
    std::size_t device;
    std::uint8_t address;
    std::uint16_t start;
    std::uint16_t count;
};

// A turn's reads; of a read-once block only requests [once_from, once_to).
void AppendReads(std::vector<Expected>& out, std::size_t device, std::uint8_t address,
                 std::span<const BlockLayout> blocks, std::uint16_t once_from = 0,
                 std::uint16_t once_to = 0) {
    for (const BlockLayout& b : blocks) {
        const bool once = (b.poll_mode & kPollReadEvery) == 0;
        for (std::uint16_t i = once ? once_from : 0; i < (once ? once_to : b.read_requests); ++i) {
            const std::uint16_t start = static_cast<std::uint16_t>(b.base + i * b.read_chunk);
            const std::uint16_t left = static_cast<std::uint16_t>(b.count - i * b.read_chunk);
            out.push_back({device, address, start, std::min(left, b.read_chunk)});
        }
    }
}

// The same over each way to the stand-ins.
class LinkOverEachLine : public LinkEndToEnd, public ::testing::WithParamInterface<Transport> {};

TEST_P(LinkOverEachLine, OneRoundAsksEveryChunkOfEveryDeviceInOrder) {
    Open({true, true, true}, Quick(), Reach(GetParam()));
    std::vector<Expected> round;
    // The BMS's journal a few records a turn, where the last turn left it.
    constexpr std::uint16_t kPart = kBmsJournalReadsPerTurn;
    AppendReads(round, 0, 1, kChargerBlocks);
    AppendReads(round, 1, 3, kInverterBlocks);
    AppendReads(round, 2, 3, kBmsBlocks, 0, kPart);
    AppendReads(round, 0, 1, kChargerBlocks);
    AppendReads(round, 1, 3, kInverterBlocks);
    AppendReads(round, 2, 3, kBmsBlocks, kPart, 2 * kPart);
    ASSERT_EQ(round.size(), 2u * (51 + 8 + 11 + kPart));

    ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= round.size(); }, 600s));
    for (std::size_t i = 0; i < round.size(); ++i) {
        const auto& frame = client.sent[i].bytes;
        ASSERT_EQ(frame.size(), 8u) << i;
        EXPECT_EQ(client.sent[i].device, round[i].device) << i;
        EXPECT_EQ(frame[0], round[i].address) << i;
        EXPECT_EQ(frame[1], 0x03) << i;
        EXPECT_EQ(frame[2] << 8 | frame[3], round[i].start) << i;
        EXPECT_EQ(frame[4] << 8 | frame[5], round[i].count) << i;
        EXPECT_TRUE(client.transactions[i].second) << "unanswered request " << i;
    }
    // The line stays quiet for TimeRest after every transaction.
    for (std::size_t i = 1; i < round.size(); ++i) {
        EXPECT_GE(client.sent[i].at_us - client.heard_at[i - 1], Quick().TimeRest);
    }
    ASSERT_TRUE(Stop());
    const DeviceModel& bms = *devices.At(2);
    EXPECT_EQ(bms.blocks[kBmsBlockStatus].values_read[2], 16) << "design cell number";
}

// Behind a Modbus TCP gateway, its word that the charger did not respond (0x0B) is no answer.
TEST_P(LinkOverEachLine, MutedDeviceTimesOutBecomesUnreachableAndRecoversOnOneAnswer) {
    PortSettings port = Quick();
    port.TimeWait = 200000;  // only the muted charger misses it
    const std::string path = Reach(GetParam());
    ASSERT_EQ(bus->Command("mute charger"), "ok");
    Open({true, false, false}, port, path);

    ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 5; }));
    EXPECT_FALSE(client.last.at(0).reachable);
    for (const auto& t : client.transactions)
        EXPECT_FALSE(t.second);
    // Each miss waited TimeWait before the next request.
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_GE(client.sent[i].at_us - client.sent[i - 1].at_us, port.TimeWait);
    }
    ASSERT_EQ(bus->Command("unmute charger"), "ok");
    ASSERT_TRUE(RunUntil([&] { return client.transactions.back().second; }));
    EXPECT_TRUE(client.last.at(0).reachable);
    EXPECT_EQ(client.last.at(0).failures, 0);
}

TEST_F(LinkEndToEnd, RepliesSlowerThanTheWaitAreDiscarded) {
    // A reply 45 ms after its request begins within the 50 ms wait but completes only at about
    // 77 ms, after it: a worker that a busy machine wakes late still sees the wait end first.
    // The long rest keeps the next request apart from a reply that the load delays further.
    PortSettings port = Quick();
    port.TimeWait = 50000;
    port.TimeRest = 500000;
    ASSERT_EQ(bus->Command("delay-us 45000"), "ok");
    Open({true, false, false}, port);
    ASSERT_TRUE(RunUntil([&] { return worker->traffic(0).Figures().dropped >= 3; }));
    for (const auto& t : client.transactions)
        EXPECT_FALSE(t.second);
    ASSERT_TRUE(Stop());
    EXPECT_EQ(devices.At(0)->blocks[kChargerBlockIdent].values_read[0], 0)
        << "a discarded frame is never parsed";
}

TEST_F(LinkEndToEnd, UnplugGivesOneStatusLinePerErrorCode) {
    Open({true, true, true}, Quick());
    ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 3; }));
    ASSERT_EQ(bus->Command("unplug"), "ok");
    ASSERT_TRUE(RunUntil([&] { return !client.wait_errors.empty(); }));
    loop.RunUntil([] { return false; }, 300ms);
    ASSERT_EQ(client.wait_errors.size(), 1u);
    EXPECT_NE(client.wait_errors[0], 0);
    worker->StopPort();
    ASSERT_TRUE(RunUntil([&] { return !worker->IsWorkerActive(); }));
    EXPECT_EQ(client.statuses.back(), kStatusClosed);
}

// The adapter pulled for three seconds and plugged back behind the same COM link; a network
// converter switched off as long, its master's connection closed.
TEST_P(LinkOverEachLine, PulledAdapterTurnsTheDeviceUnreachableAndPollingResumesWhenPluggedBack) {
    Open({true, false, false}, Quick(), Reach(GetParam()));
    ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 3; }));
    ASSERT_EQ(bus->Command("unplug"), "ok");
    ASSERT_TRUE(RunUntil([&] { return client.lost == 1; }));
    // On the worker's thread: nothing answers while the adapter is out.
    const auto marked = [&] { return OnWorker([&] { return IsUnreachable(*devices.At(0)); }); };
    EXPECT_TRUE(marked()) << "marked as the loss is reported";
    loop.RunUntil([] { return false; }, 3s);
    EXPECT_TRUE(marked());
    ASSERT_EQ(bus->Command("plug"), "ok");
    const std::size_t before = client.transactions.size();
    ASSERT_TRUE(RunUntil([&] {
        return client.transactions.size() > before + 3 && client.transactions.back().second;
    }));
    EXPECT_TRUE(client.last.at(0).reachable);
    EXPECT_EQ(client.statuses, (std::vector<std::uint16_t>{kStatusOpened, kStatusOpened}));
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkOverEachLine,
                         ::testing::Values(Transport::kPty, Transport::kTcp, Transport::kModbusTcp),
                         [](const ::testing::TestParamInfo<Transport>& info) -> std::string {
                             return kTransportNames[static_cast<std::size_t>(info.param)];
                         });

// A converter that hands each byte of a reply on by itself, 50 ms after the one before: the
// reply is still one frame, read whole.
TEST_F(LinkEndToEnd, ReplyInOneByteSegmentsIsOneFrame) {
    for (const Transport transport : {Transport::kTcp, Transport::kModbusTcp}) {
        SCOPED_TRACE(kTransportNames[static_cast<std::size_t>(transport)]);
        const std::string path = Reach(transport);
        ASSERT_EQ(bus->Command("dribble 50000"), "ok");
        std::vector<std::uint16_t> pinned;  // the inverter's identification, none of it moving
        for (std::uint16_t r = 0; r < 13; ++r) {
            pinned.push_back(static_cast<std::uint16_t>(0x1100 + r));
            ASSERT_EQ(bus->Command("set inverter " + std::to_string(r) + " " +
                                   std::to_string(pinned.back())),
                      "ok");
        }
        Open({false, true, false}, Quick(), path);
        ASSERT_TRUE(RunUntil([&] { return !client.transactions.empty(); }));
        EXPECT_EQ(worker->traffic(1).Figures().dropped, 0u);
        ASSERT_TRUE(Stop());
        EXPECT_EQ(devices.At(1)->blocks[kInverterBlockIdent].values_read, pinned);
        // 31 bytes, or 35 as Modbus TCP: the stand-ins did send them apart.
        EXPECT_GE(client.heard_at[0] - client.sent[0].at_us, 30 * 50000);
        Close();
    }
}

// An adapter that echoes the request: polled without a miss where the echo is expected, and
// never answered where it is not.
TEST_F(LinkEndToEnd, EchoIsTakenOutOnlyWhenExpected) {
    ASSERT_EQ(bus->Command("echo on"), "ok");
    for (const Transport transport : {Transport::kPty, Transport::kTcp}) {
        for (const bool expected : {true, false}) {
            SCOPED_TRACE(std::string(kTransportNames[static_cast<std::size_t>(transport)]) +
                         (expected ? " --echo" : ""));
            PortSettings port = Quick();
            if (!expected) port.TimeWait = 300000;
            Open({true, false, false}, port, Reach(transport), {FrameEnd::kSilence, expected});
            ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 5; }));
            for (const auto& t : client.transactions)
                EXPECT_EQ(t.second, expected);
            EXPECT_TRUE(!expected || worker->traffic(0).Figures().dropped == 0);
            Close();
        }
    }
}

TEST_F(LinkEndToEnd, ClosingWhileARequestIsOutEndsAtOnce) {
    PortSettings port = Quick();
    port.TimeWait = 60000000;
    ASSERT_EQ(bus->Command("mute charger"), "ok");
    ASSERT_EQ(bus->Command("mute inverter"), "ok");
    ASSERT_EQ(bus->Command("mute bms"), "ok");
    Open({true, true, true}, port);
    ASSERT_TRUE(RunUntil([&] { return !client.sent.empty(); }));
    worker->StopPort();
    ASSERT_TRUE(RunUntil([&] { return !worker->IsWorkerActive(); }));
    EXPECT_TRUE(client.transactions.empty());
    EXPECT_EQ(client.statuses, (std::vector<std::uint16_t>{kStatusOpened, kStatusClosed}));
}

// Every output reads the same report: the monitor's recording and the poller's rows of one
// session agree row for row, each row at the time its reply's frame ended.
TEST_F(LinkEndToEnd, RecordingAndPollerRowsAgreeAtTheirRepliesTimes) {
    const std::filesystem::path file = folder / "recorded.csv";
    CsvRecorder recorder(50ms);
    ASSERT_TRUE(recorder.Start(file, kRegisterCsvHeader));
    CsvRecordSink recording(recorder);
    std::ostringstream rows;
    std::ostringstream log;
    CsvPollClient poller([&rows](std::string_view text) { rows << text; }, log, false);
    Open({true, true, true}, Quick(), {}, {}, {&recording, &poller});
    ASSERT_TRUE(RunUntil([&] { return poller.rounds() >= 1; }, 600s));
    worker->StopPort();
    ASSERT_TRUE(RunUntil([&] { return !worker->IsWorkerActive(); }));
    recorder.Stop();

    std::ifstream in(file, std::ios::binary);
    const std::string recorded{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(rows.str().size(), 1000u);
    EXPECT_EQ(recorded, std::string(kRegisterCsvHeader) + rows.str());
    std::istringstream lines(rows.str());
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(client.heard_times.count(line.substr(0, line.find(','))), 1u) << line;
    }
}

// An output held up in its first report holds up no request, nor does an interface thread
// busy elsewhere: the bus goes on, and each takes every report in order once it is free.
TEST_F(LinkEndToEnd, AnOutputOrAnInterfaceThatTakesItsTimeHoldsUpNoRequest) {
    struct StuckSink final : ReportSink {
        std::mutex mutex;
        std::condition_variable freed;
        bool free = false;
        std::vector<std::uint32_t> firsts;
        std::atomic<std::size_t> taken{0};
        void OnReport(const TransactionReport& report) override {
            std::unique_lock lock(mutex);
            freed.wait(lock, [&] { return free; });
            firsts.push_back(report.first);
            ++taken;
        }
        void Free() {
            {
                const std::lock_guard lock(mutex);
                free = true;
            }
            freed.notify_all();
        }
    } stuck;
    // The worker goes before the sink it feeds, however the test ends.
    const std::unique_ptr<StuckSink, std::function<void(StuckSink*)>> end_first(
        &stuck, [this](StuckSink* sink) {
            sink->Free();
            Close();
        });
    Open({true, false, false}, Quick(), {}, {}, {&stuck});
    ASSERT_TRUE(RunUntil([&] { return !client.transactions.empty(); }));
    // Nothing posted to this thread runs while it waits here.
    const std::size_t heard = client.transactions.size();
    for (int i = 0; i < 6000 && bus->RequestCount() < 40; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(bus->RequestCount(), 40u);
    EXPECT_EQ(client.transactions.size(), heard);
    EXPECT_TRUE(RunUntil([&] { return client.transactions.size() >= 40; }));
    EXPECT_EQ(stuck.taken, 0u);
    stuck.Free();
    ASSERT_TRUE(RunUntil([&] { return stuck.taken >= 40; }));
    const std::lock_guard lock(stuck.mutex);
    for (std::size_t i = 0; i < 40; ++i) {
        const auto& frame = client.sent[i].bytes;
        EXPECT_EQ(stuck.firsts[i], static_cast<std::uint32_t>(frame[2] << 8 | frame[3])) << i;
    }
}

}  // namespace
}  // namespace veltrona
