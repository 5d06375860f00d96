#include "link/port_worker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

#include "devices/bus_devices.h"
#include "devices/charger/charger_blocks.h"
#include "link/block_helpers.h"
#include "link/boot_requests.h"
#include "link/boot_sequence.h"
#include "link/event_loop.h"
#include "tests/link/fake_line.h"
#include "tests/link/on_worker.h"
#include "ui/link_texts.h"

namespace veltrona {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::FakeLine;
using testing::Reply;

struct Recorder final : LinkClient {
    std::vector<std::uint16_t> statuses;
    std::vector<int> wait_errors;
    int lost = 0;
    std::vector<std::string> messages;
    std::vector<std::pair<std::size_t, bool>> transactions;
    std::vector<TransactionReport> reports;
    std::vector<Bytes> received;
    int opened = 0;
    int closed = 0;
    int ticks = 0;
    bool wants_ticks = true;
    std::function<void()> on_closed;

    void OnStatusLine(std::uint16_t code, WallClock::time_point) override {
        statuses.push_back(code);
    }
    void OnWaitError(int code, WallClock::time_point) override { wait_errors.push_back(code); }
    void OnLineLost(WallClock::time_point) override { ++lost; }
    void OnOpened() override { ++opened; }
    void OnClosed() override {
        ++closed;
        if (on_closed) on_closed();
    }
    void OnTick() override { ++ticks; }
    bool WantsTicks() const override { return wants_ticks; }
    void OnReceived(const FrameSlot& frame) override {
        received.emplace_back(frame.data, frame.data + frame.length);
    }
    void OnTransactionReport(const TransactionReport& report) override {
        transactions.emplace_back(report.device, Answered(report.outcome));
        unclean.push_back(report.boot && report.boot->reply.message == BootMessage::kUncleanRun);
        reports.push_back(report);
    }
    // The device as its last transaction left it: the models are the worker's while it runs.
    TransactionReport Last(std::size_t device) const {
        const auto it = std::find_if(reports.rbegin(), reports.rend(),
                                     [&](const auto& r) { return r.device == device; });
        if (it != reports.rend()) return *it;
        ADD_FAILURE() << "no transaction of device " << device;
        return {};
    }
    // Whether the loader judged its run unclean (a frame no request accounts for) as each
    // transaction ended.
    std::vector<bool> unclean;
    void OnFault(const LinkFault& fault) override {
        messages.push_back(std::string(kLinkWarningCaption) + ": " + LinkFaultText(fault));
    }
};

class PortWorkerTest : public ::testing::Test {
  protected:
    void Make(std::array<bool, 3> enabled) {
        BusDeviceSettings settings;
        settings.enabled = enabled;
        devices = BuildBusDevices(settings);
        auto line = std::make_unique<FakeLine>(&script, &mutex, &written, &last_byte_at);
        worker = std::make_unique<TThreadSyncComPort>(devices, loop, client, std::move(line));
        worker->AttachInbox(inbox);
    }

    void Start(std::array<bool, 3> enabled, PortSettings port = Fast(), LineMode mode = {}) {
        Make(enabled);
        ASSERT_TRUE(worker->StartPort(port, "/dev/fake", mode));
    }

    // Frames written since the given count, failed writes left out.
    std::vector<testing::WrittenFrame> WrittenSince(std::size_t from) {
        std::lock_guard lock(mutex);
        std::vector<testing::WrittenFrame> frames;
        for (std::size_t i = from; i < written.size(); ++i) {
            if (!written[i].failed) frames.push_back(written[i]);
        }
        return frames;
    }

    void Locked(const std::function<void()>& fn) {
        std::lock_guard lock(mutex);
        fn();
    }

    // A short rest; the wait is far beyond any reply of the fake line, even on a busy machine,
    // so that only tests that give their own wait see time-outs.
    static PortSettings Fast() {
        PortSettings port;
        port.TimeRest = 2000;
        port.TimeWait = 5000000;
        return port;
    }

    // Fast with the test's own wait, for tests that look at time-outs.
    static PortSettings Waiting(std::int32_t wait_us) {
        PortSettings port = Fast();
        port.TimeWait = wait_us;
        return port;
    }

    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        return loop.RunUntil(done, limit);
    }

    std::size_t Written() {
        std::lock_guard lock(mutex);
        return written.size();
    }

    bool Ended() {
        return RunUntil([&] { return !worker->IsWorkerActive(); });
    }

    template <typename Fn>
    auto OnWorker(Fn fn) -> decltype(fn()) {
        return testing::OnWorker(*worker, loop, fn);
    }

    int OpenAttempts() {
        std::lock_guard lock(mutex);
        return script.open_attempts;
    }

    // The next open waits until hold_open is cleared; the attempts made so far.
    int HoldNextOpen() {
        script.hold_open = true;
        return OpenAttempts();
    }

    // Pulls the adapter and brings it back, the worker's open of it held until hold_open is
    // cleared.
    void PullAndHoldTheReturn() {
        Locked([&] { script.unplugged = true; });
        ASSERT_TRUE(RunUntil([&] { return client.lost == 1; }));
        const int attempts = HoldNextOpen();
        Locked([&] { script.unplugged = false; });
        ASSERT_TRUE(RunUntil([&] { return OpenAttempts() > attempts; }));
    }

    bool Stop() {
        worker->StopPort();
        return Ended();
    }

    void TearDown() override {
        if (!worker) return;
        ASSERT_TRUE(Stop());
        worker.reset();
        std::lock_guard lock(mutex);
        written.clear();
    }

    std::mutex mutex;
    FakeLine::Script script;
    // What the responders keep between requests: members, since the worker may still call a
    // responder after the test body has ended, until TearDown has stopped it.
    int calls = 0;
    bool mute = false;
    bool late_sent = false;
    bool bms_muted = false;
    std::int64_t bus_free = 0;
    std::vector<testing::WrittenFrame> written;
    std::int64_t last_byte_at = 0;
    EventLoop loop;
    Recorder client;
    DeviceList devices;
    LinkInbox inbox{devices};
    std::unique_ptr<TThreadSyncComPort> worker;
};

// A wait that the timely replies meet on a busy machine, and that the late ones miss.
constexpr std::int32_t kLateWait = 1000000;

std::uint16_t StartOf(const Bytes& frame) {
    return static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
}

// The first request of a fresh turn: the charger's first chunk of its first block.
bool IsFirstChargerRead(const Bytes& frame) {
    return frame.size() == 8 && frame[0] == 1 && frame[1] == 0x03 &&
           StartOf(frame) == kChargerBlocks[0].base;
}

TEST_F(PortWorkerTest, ChargerTurnReadsEveryChunkInOrderWithRestAfterEachReply) {
    script.responder = [](const Bytes& r) { return testing::EchoSlave(r); };
    Start({true, false, false});
    ASSERT_TRUE(RunUntil([&] { return Written() >= 2 * 51; }));

    std::vector<std::uint16_t> expected;
    for (const BlockLayout& b : kChargerBlocks) {
        for (std::uint16_t i = 0; i < b.read_requests; ++i)
            expected.push_back(b.base + i * 8);
    }
    ASSERT_EQ(expected.size(), 51u);
    ASSERT_TRUE(Stop());
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < 2 * 51; ++i) {
        const Bytes& frame = written[i].bytes;
        ASSERT_EQ(frame.size(), 8u);
        EXPECT_EQ(frame[0], 1);
        EXPECT_EQ(frame[1], 0x03);
        EXPECT_EQ(StartOf(frame), expected[i % 51]) << "request " << i;
        EXPECT_EQ(frame[5], expected[i % 51] == 0x2000 ? 3 : 8);
    }
    // Each reply (1 ms after its request) needs 32 ms of silence, then TimeRest passes.
    for (std::size_t i = 1; i < 2 * 51; ++i) {
        EXPECT_GE(written[i].at_us - written[i - 1].at_us, 1000 + kFrameSilenceMicros + 2000);
    }
    EXPECT_EQ(client.statuses.front(), kStatusOpened);
    EXPECT_EQ(client.opened, 1);
    EXPECT_EQ(devices.At(0)->blocks[kChargerBlockLive].values_read[5], 0x0605);
}

// A gateway that says the device did not answer (0x0A, 0x0B) speaks for no device.
TEST_F(PortWorkerTest, FiveMissesMarkUnreachableAndOneAnswerClearsIt) {
    for (const std::uint8_t gateway : {0x00, 0x0A, 0x0B}) {
        SCOPED_TRACE(int(gateway));
        mute = true;
        client.transactions.clear();
        client.reports.clear();
        script.responder = [&, gateway](const Bytes& r) -> std::optional<Reply> {
            if (!mute) return testing::EchoSlave(r);
            if (gateway == 0) return std::nullopt;
            return Reply{testing::WithCrc({r[0], static_cast<std::uint8_t>(r[1] | 0x80), gateway})};
        };
        // Covers a 1 ms answer and the 32 ms that end its frame, on a busy machine too.
        Start({true, false, false}, Waiting(300000));

        ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 4; }));
        EXPECT_TRUE(client.Last(0).reachable);
        ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 5; }));
        EXPECT_FALSE(client.Last(0).reachable);
        // Still asked after being marked.
        ASSERT_TRUE(RunUntil([&] { return Written() >= 7; }));
        Locked([&] { mute = false; });
        ASSERT_TRUE(RunUntil(
            [&] { return !client.transactions.empty() && client.transactions.back().second; }));
        EXPECT_TRUE(client.Last(0).reachable);
        EXPECT_EQ(client.Last(0).failures, 0);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_FALSE(client.transactions[i].second);
        TearDown();
    }
}

TEST_F(PortWorkerTest, LateReplyIsDiscardedAndNotCreditedToTheNextRequest) {
    script.responder = [&](const Bytes& r) -> std::optional<Reply> {
        // The charger's first reply starts 5 ms after its time-out.
        return testing::EchoSlave(r, ++calls == 1 ? kLateWait + 5000 : 1000);
    };
    PortSettings port = Waiting(kLateWait);
    port.TimeRest = 20000;  // the line would be free again while the late frame arrives
    Start({true, true, false}, port);

    ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 2; }));
    EXPECT_EQ(client.transactions[0], std::make_pair(std::size_t{0}, false));
    EXPECT_EQ(client.transactions[1], std::make_pair(std::size_t{1}, true));
    EXPECT_EQ(worker->traffic(0).Figures().dropped, 1u);
    ASSERT_GE(client.received.size(), 1u);
    EXPECT_EQ(client.received[0][0], 3) << "the inverter's own reply, not the charger's";
    EXPECT_TRUE(client.Last(1).reachable);
    std::lock_guard lock(mutex);
    // The inverter's request waited until the late frame had ended in silence.
    EXPECT_GE(written[1].at_us - written[0].at_us, kLateWait + 5000 + kFrameSilenceMicros);
}

TEST_F(PortWorkerTest, NoRequestIsSentWhileAFrameIsStillArriving) {
    script.responder = [](const Bytes& r) -> std::optional<Reply> {
        auto reply = testing::EchoSlave(r, 2000);
        reply->split_gap_us = 20000;  // halves 20 ms apart: one frame, under the 32 ms gap
        return reply;
    };
    PortSettings port = Fast();
    port.TimeWait = 10000;  // expires between the halves
    port.TimeRest = 1000;
    Start({true, false, false}, port);

    ASSERT_TRUE(RunUntil([&] { return Written() >= 3; }));
    std::lock_guard lock(mutex);
    // The second half of reply i lands 22 ms after request i; the frame then needs 32 ms of
    // silence before the line is used again.
    for (std::size_t i = 1; i < written.size(); ++i) {
        EXPECT_GE(written[i].at_us - written[i - 1].at_us, 22000 + kFrameSilenceMicros);
    }
}

TEST_F(PortWorkerTest, RequestThatBuildsToNothingIsSkippedWithoutWaiting) {
    script.responder = [](const Bytes& r) { return testing::EchoSlave(r); };
    BusDeviceSettings settings;
    settings.enabled = {false, true, false};
    devices = BuildBusDevices(settings);
    DeviceModel& inverter = *devices.At(1);
    inverter.boot->info1_count = 0;  // a read of no registers: nothing to send
    ASSERT_TRUE(RequestInfo1(inverter));
    auto line = std::make_unique<FakeLine>(&script, &mutex, &written, &last_byte_at);
    worker = std::make_unique<TThreadSyncComPort>(devices, loop, client, std::move(line));
    ASSERT_TRUE(worker->StartPort(Fast(), "/dev/fake"));

    // One turn: 8 reads, the skipped operation, then the next turn's reads.
    ASSERT_TRUE(RunUntil([&] { return Written() >= 12; }));
    for (const auto& t : client.transactions)
        EXPECT_TRUE(t.second);
    EXPECT_EQ(worker->traffic(1).Figures().timed_out, 0u);
    ASSERT_TRUE(Stop());
    EXPECT_EQ(inverter.boot->pending_operations, 0);
}

TEST_F(PortWorkerTest, HangUpReportsEachNewErrorCodeOnce) {
    // A hang-up on every reopen: each loss is reported, each error code only when it is new.
    script.hangup_errors = {EIO, EIO, ENXIO};
    Start({true, false, false});
    ASSERT_TRUE(RunUntil([&] { return client.wait_errors.size() >= 2; }));
    const int losses = client.lost;
    ASSERT_TRUE(RunUntil([&] { return client.lost > losses; }));
    EXPECT_EQ(client.wait_errors, (std::vector<int>{EIO, ENXIO}));
    EXPECT_GE(client.lost, 3);
}

TEST_F(PortWorkerTest, UnpluggedAdapterTurnsTheDeviceUnreachableAndPollingResumesWhenBack) {
    script.responder = [](const Bytes& r) { return testing::EchoSlave(r); };
    Start({true, false, false});
    DeviceModel& charger = *devices.At(0);
    ASSERT_TRUE(RunUntil([&] { return Written() >= 3; }));
    Locked([&] { script.unplugged = true; });
    // The loss marks it unreachable at once: told after the mark, and nothing answers since.
    ASSERT_TRUE(RunUntil([&] { return client.lost != 0; }));
    ASSERT_TRUE(OnWorker([&] { return IsUnreachable(charger); }));
    EXPECT_EQ(client.lost, 1);
    EXPECT_EQ(client.wait_errors, (std::vector<int>{EIO}));
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard lock(mutex);
        return script.opens >= 3;  // the first open and two tries since
    }));
    EXPECT_EQ(client.statuses, (std::vector<std::uint16_t>{kStatusOpened}));
    const std::size_t before = client.transactions.size();
    Locked([&] { script.unplugged = false; });
    ASSERT_TRUE(RunUntil(
        [&] { return client.transactions.size() > before && client.transactions.back().second; }));
    EXPECT_TRUE(client.Last(0).reachable);
    EXPECT_EQ(client.statuses, (std::vector<std::uint16_t>{kStatusOpened, kStatusOpened}));
    EXPECT_EQ(client.opened, 2);
    EXPECT_EQ(client.lost, 1);
    EXPECT_TRUE(worker->IsPortOpen());
}

TEST_F(PortWorkerTest, CloseWhileTheLineIsLostEndsAtOnce) {
    Start({true, false, false});
    ASSERT_TRUE(RunUntil([&] { return client.opened == 1; }));
    Locked([&] { script.unplugged = true; });
    ASSERT_TRUE(RunUntil([&] { return client.lost == 1; }));
    worker->StopPort();
    ASSERT_TRUE(RunUntil([&] { return !worker->IsWorkerActive(); }, 2s));
    EXPECT_EQ(client.closed, 1);
}

// The adapter is back and the worker is opening it again when the user closes the port.
TEST_F(PortWorkerTest, StopDuringAReconnectLogsNoReopenBeforeTheClose) {
    Start({true, false, false});
    ASSERT_TRUE(RunUntil([&] { return client.opened == 1; }));
    ASSERT_NO_FATAL_FAILURE(PullAndHoldTheReturn());
    worker->StopPort();
    script.hold_open = false;
    ASSERT_TRUE(Ended());
    EXPECT_EQ(client.statuses, (std::vector<std::uint16_t>{kStatusOpened, kStatusClosed}));
    EXPECT_EQ(client.opened, 1);
    EXPECT_EQ(client.closed, 1);
    EXPECT_FALSE(worker->IsPortOpen());
}

// Nothing heard before the loss counts after it: a whole reply still in its frame gap when
// the line goes is no answer.
TEST_F(PortWorkerTest, LostLineMarksEveryEnabledDeviceAtOnceAndAReplyClearsEach) {
    for (const bool reply_in_its_gap : {false, true}) {
        SCOPED_TRACE(reply_in_its_gap);
        client = Recorder();
        script.responder = [](const Bytes& r) { return testing::EchoSlave(r); };
        // Shorter than the loss: what was heard before it would be handed on meanwhile.
        Start({true, true, false}, Waiting(kLateWait));
        const auto answered_since = [&](std::size_t from, std::size_t device) {
            return std::any_of(client.transactions.begin() + static_cast<std::ptrdiff_t>(from),
                               client.transactions.end(),
                               [&](const auto& t) { return t.first == device && t.second; });
        };
        ASSERT_TRUE(RunUntil([&] { return answered_since(0, 0) && answered_since(0, 1); }));
        // The marks, on the worker's thread; nothing answers while the adapter is out.
        const auto marked = [&] {
            return OnWorker([&] {
                std::vector<bool> marks;
                for (std::size_t device = 0; device < 3; ++device)
                    marks.push_back(IsUnreachable(*devices.At(device)));
                return marks;
            });
        };
        const int opens = OpenAttempts();
        Locked([&] { (reply_in_its_gap ? script.unplug_after_reply : script.unplugged) = true; });
        ASSERT_TRUE(RunUntil([&] { return client.lost == 1; }));
        EXPECT_EQ(marked(), (std::vector<bool>{true, true, false}));
        // Long after any frame gap: the worker has looked for the adapter again.
        ASSERT_TRUE(RunUntil([&] { return OpenAttempts() > opens + 1; }));
        const std::vector<bool> still = marked();
        EXPECT_TRUE(still[0]);
        EXPECT_TRUE(still[1]);

        const std::size_t before = client.transactions.size();
        Locked([&] { script.unplugged = false; });
        ASSERT_TRUE(
            RunUntil([&] { return answered_since(before, 0) && answered_since(before, 1); }));
        for (std::size_t device = 0; device < 2; ++device) {
            EXPECT_TRUE(client.Last(device).reachable) << device;
            EXPECT_EQ(client.Last(device).failures, 0) << device;
        }
        TearDown();
    }
}

TEST_F(PortWorkerTest, StopCancelsAStartStillPending) {
    Start({true, false, false});
    ASSERT_TRUE(RunUntil([&] { return client.opened == 1; }));
    // Nothing runs on the interface thread between these calls: the worker is still closing.
    worker->StopPort();
    ASSERT_TRUE(worker->StartPort(Fast(), "/dev/fake"));
    worker->StopPort();
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(worker->IsPortOpen());
    EXPECT_EQ(client.opened, 1);
    EXPECT_EQ(client.closed, 1);
    Locked([&] { EXPECT_EQ(script.opens, 1); });
}

// Aborts the program when the interface thread is stuck for the limit since the last Pet: a
// join that waits for a worker which waits for the interface thread never returns, and a hung
// test would report nothing.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit)
        : limit_(limit), thread_([this] {
              std::unique_lock lock(mutex_);
              while (!done_) {
                  const int pets = pets_;
                  wake_.wait_for(lock, limit_, [&] { return done_ || pets_ != pets; });
                  if (done_ || pets_ != pets) continue;
                  std::fputs("the interface thread is blocked\n", stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void Pet() {
        {
            std::lock_guard lock(mutex_);
            ++pets_;
        }
        wake_.notify_one();
    }

  private:
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    int pets_ = 0;
    std::thread thread_;
};

TEST_F(PortWorkerTest, StartsAndStopsInAnyOrderNeverBlockAndEndInTheStateAskedLast) {
    script.responder = [](const Bytes& r) { return testing::EchoSlave(r); };
    Make({true, false, false});
    Watchdog watchdog(30s);
    std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        watchdog.Pet();
        // What the call that ran last asked for: posted calls run after later direct ones.
        bool open = false;
        for (int call = 0, calls = 1 + static_cast<int>(random() % 6); call < calls; ++call) {
            const auto ask = [this, &open, start = random() % 2 == 0] {
                open = start;
                if (start) {
                    worker->StartPort(Fast(), "/dev/fake");
                } else {
                    worker->StopPort();
                }
            };
            // Posted calls run between what the worker posts, when it may be at the end of its
            // run; the others meet it anywhere.
            if (random() % 2 == 0) {
                loop.Post(ask);
            } else {
                ask();
            }
            if (random() % 2 == 0)
                loop.RunUntil([] { return false; }, std::chrono::milliseconds(1 + random() % 4));
        }
        loop.RunPending();  // what is still posted
        if (open) {
            // A port still open from before may close and open again first; the open is told
            // after the port shows open.
            ASSERT_TRUE(RunUntil([&] {
                return worker->IsPortOpen() && worker->state() == kWorkerRunning &&
                       client.opened == client.closed + 1;
            }));
        } else {
            ASSERT_TRUE(Ended());
            EXPECT_FALSE(worker->IsPortOpen());
        }
        ASSERT_EQ(client.opened, client.closed + (open ? 1 : 0));
    }
    EXPECT_TRUE(client.messages.empty());
}

TEST_F(PortWorkerTest, StartsAtTheEndOfAWorkersRunNeverBlockAndRunItAgain) {
    Make({true, false, false});
    Watchdog watchdog(30s);
    // They run right after the closed callback returns, as the worker goes on to end its run.
    client.on_closed = [this] {
        loop.Post([this] {
            worker->StartPort(Fast(), "/dev/fake");
            worker->StartPort(Fast(), "/dev/fake");
        });
    };
    ASSERT_TRUE(worker->StartPort(Fast(), "/dev/fake"));
    const auto running = [&] { return worker->IsPortOpen() && worker->state() == kWorkerRunning; };
    ASSERT_TRUE(RunUntil(running));
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        watchdog.Pet();
        worker->StopPort();
        const int closed = client.closed;
        ASSERT_TRUE(RunUntil([&] { return client.closed > closed && running(); }));
    }
    client.on_closed = nullptr;
}

TEST_F(PortWorkerTest, FramesNobodyAskedForRightAfterTheOpenAreCountedForNoDevice) {
    client.wants_ticks = false;  // no posted calls that would order the two threads
    script.unasked = testing::WithCrc({1, 0x03, 2, 0, 0});
    script.unasked_every_us = 60000;
    Start({false, false, false});
    ASSERT_TRUE(RunUntil([&] { return client.opened == 1; }));
    // A window asks for the cycle, idle with no device enabled, while the frames arrive.
    loop.RunUntil(
        [&] {
            worker->StartCycle();
            return false;
        },
        1s);
    Locked([&] { EXPECT_GE(script.unasked_sent, 3); });
    for (std::size_t device = 0; device < 3; ++device)
        EXPECT_EQ(worker->traffic(device).Figures().dropped, 0u) << device;
}

TEST_F(PortWorkerTest, RequestAskedWhileTheAdapterComesBackGoesOutAfterTheReconnect) {
    client.wants_ticks = false;
    script.responder = [](const Bytes& r) { return testing::EchoSlave(r); };
    Start({false, false, false});
    ASSERT_TRUE(RunUntil([&] { return client.opened == 1; }));
    ASSERT_NO_FATAL_FAILURE(PullAndHoldTheReturn());
    const std::size_t before = Written();
    // A window switches the charger on while the worker is opening the adapter again.
    inbox.Enable(0, true);
    worker->StartCycle();
    script.hold_open = false;
    ASSERT_TRUE(RunUntil([&] { return !client.transactions.empty(); }));
    EXPECT_EQ(client.transactions.front(), std::make_pair(std::size_t{0}, true));
    EXPECT_TRUE(IsFirstChargerRead(WrittenSince(before).front().bytes));
}

TEST_F(PortWorkerTest, ClosingWhileARequestIsOutAbandonsItAndEnds) {
    PortSettings port = Fast();
    port.TimeWait = 60000000;  // a minute: only the close can end the wait
    Start({true, true, true}, port);
    ASSERT_TRUE(RunUntil([&] { return Written() >= 1; }));
    ASSERT_TRUE(Stop());
    EXPECT_EQ(client.closed, 1);
    EXPECT_FALSE(worker->IsPortOpen());
    ASSERT_EQ(client.statuses.size(), 2u);
    EXPECT_EQ(client.statuses[1], kStatusClosed);
    EXPECT_TRUE(client.transactions.empty());
    EXPECT_EQ(Written(), 1u);
}

TEST_F(PortWorkerTest, FailedOpenShowsThePlatformTextAndNeverOpens) {
    script.open_ok = false;
    Start({true, true, true});
    ASSERT_TRUE(Ended());
    EXPECT_EQ(client.messages,
              (std::vector<std::string>{"Предупреждение: No such file or directory"}));
    EXPECT_EQ(client.statuses, (std::vector<std::uint16_t>{kStatusOpenFailed}));
    EXPECT_EQ(client.opened, 0);
    EXPECT_FALSE(worker->IsPortOpen());
    // A new start is possible once the old worker has ended.
    script.open_ok = true;
    EXPECT_TRUE(worker->StartPort(Fast(), "/dev/fake"));
    ASSERT_TRUE(RunUntil([&] { return client.opened == 1; }));
}

TEST_F(PortWorkerTest, ReopenedPortPollsAgainFromTheFirstDevice) {
    script.responder = [](const Bytes& r) { return testing::EchoSlave(r); };
    Start({true, false, false});
    // A close while the cycle is busy (a request is always queued or out while polling).
    ASSERT_TRUE(RunUntil([&] { return Written() >= 5; }));
    ASSERT_TRUE(Stop());
    EXPECT_TRUE(worker->IsCycleBusy());
    const std::size_t before = Written();

    ASSERT_TRUE(worker->StartPort(Fast(), "/dev/fake"));
    ASSERT_TRUE(RunUntil([&] { return Written() >= before + 5; }));
    const auto again = WrittenSince(before);
    EXPECT_TRUE(IsFirstChargerRead(again[0].bytes));
    EXPECT_EQ(client.opened, 2);
    // The counters start again at the open.
    EXPECT_LE(worker->traffic(0).Figures().requests, Written() - before);
}

TEST_F(PortWorkerTest, StartRightAfterStopEndsTheOldWorkerAndRunsTheNewOne) {
    script.responder = [](const Bytes& r) { return testing::EchoSlave(r); };
    Start({true, false, false});
    ASSERT_TRUE(RunUntil([&] { return Written() >= 3; }));
    // A worker that runs and was not told to stop keeps the port.
    EXPECT_FALSE(worker->StartPort(Fast(), "/dev/fake"));
    worker->StopPort();
    ASSERT_TRUE(worker->StartPort(Fast(), "/dev/fake"));
    EXPECT_FALSE(worker->StartPort(Fast(), "/dev/fake")) << "one start is pending already";
    const std::size_t before = Written();
    ASSERT_TRUE(RunUntil([&] { return client.opened == 2 && Written() >= before + 3; }));
    EXPECT_EQ(client.closed, 1);
    EXPECT_EQ(client.statuses,
              (std::vector<std::uint16_t>{kStatusOpened, kStatusClosed, kStatusOpened}));
    EXPECT_TRUE(worker->IsPortOpen());
}

TEST_F(PortWorkerTest, StopAskedWhileTheOpenIsUnderWayIsKept) {
    script.hold_open = true;
    Start({true, true, true});
    worker->StopPort();
    Locked([&] { script.hold_open = false; });
    ASSERT_TRUE(Ended());
    EXPECT_EQ(client.closed, 1);
    EXPECT_FALSE(worker->IsPortOpen());
}

TEST_F(PortWorkerTest, ThreadThatCannotStartIsReportedAndLeavesNoWorker) {
    Make({true, false, false});
    worker->SetThreadLauncher([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_FALSE(worker->StartPort(Fast(), "/dev/fake"));
    EXPECT_EQ(client.messages,
              (std::vector<std::string>{"Предупреждение: Ошибка создания потока"}));
    EXPECT_FALSE(worker->IsWorkerActive());
    worker->SetThreadLauncher([](std::function<void()> body) { return std::thread(body); });
    ASSERT_TRUE(worker->StartPort(Fast(), "/dev/fake"));
    ASSERT_TRUE(RunUntil([&] { return client.opened == 1; }));
}

TEST_F(PortWorkerTest, DestroyingTheWorkerNeverWaitsOnTheIdleInterfaceThread) {
    Start({true, false, false});
    // Nobody runs the loop: what the worker posts (the status line first) is never run.
    auto destroyed = std::async(std::launch::async, [&] { worker.reset(); });
    ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(client.opened, 0) << "no callback runs once the owner is going";
}

TEST_F(PortWorkerTest, FailedWriteKeepsTheLineSilentForAFrameGapBeforeTheNextTry) {
    script.responder = [](const Bytes& r) { return testing::EchoSlave(r); };
    script.failing_writes = 1;
    Start({true, false, false}, Waiting(80000));  // the refused request waits it out
    ASSERT_TRUE(RunUntil([&] { return Written() >= 3; }));
    std::lock_guard lock(mutex);
    ASSERT_TRUE(written[0].failed);
    EXPECT_EQ(written[1].bytes, written[0].bytes) << "the same request is sent again";
    EXPECT_GE(written[1].at_us - written[0].at_us, kFrameSilenceMicros);
}

TEST_F(PortWorkerTest, WorkerThreadAsksForARaisedPriority) {
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, 0);
    bool may_raise = false;
    std::thread([&] { may_raise = setpriority(PRIO_PROCESS, gettid(), own - 1) == 0; }).join();
    if (!may_raise) GTEST_SKIP() << "this user may not raise a thread's priority";
    Start({true, false, false});
    ASSERT_TRUE(RunUntil([&] { return client.opened == 1; }));
    std::lock_guard lock(mutex);
    ASSERT_TRUE(script.open_nice.has_value());
    EXPECT_LT(*script.open_nice, own);
}

TEST_F(PortWorkerTest, EventWithoutBytesStartsNoFrame) {
    script.bare_rxchar = true;  // and nothing ever answers
    PortSettings port = Fast();
    port.TimeWait = 60000;
    Start({true, false, false}, port);
    ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 3; }));
    for (const auto& t : client.transactions)
        EXPECT_FALSE(t.second) << "an empty frame ended a transaction as answered";
}

// Replies by kind: a good read, an exception, silence (which shows them clean), a bad CRC.
std::optional<Reply> MixedSlave(const Bytes& r, int& n) {
    switch (n++ % 4) {
        case 0:
            return testing::EchoSlave(r);
        case 1:
            return Reply{testing::WithCrc({r[0], static_cast<std::uint8_t>(r[1] | 0x80), 2})};
        case 3: {
            Reply reply = *testing::EchoSlave(r);
            reply.bytes.back() ^= 0xFF;
            return reply;
        }
        default:
            return std::nullopt;
    }
}

TEST_F(PortWorkerTest, TrafficCountersCountEachOutcome) {
    script.responder = [&](const Bytes& r) { return MixedSlave(r, calls); };
    Start({true, false, false}, Waiting(kLateWait));
    ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 8; }));
    ASSERT_TRUE(Stop());
    const TrafficFigures f = worker->traffic(0).Figures();
    // Transaction k ended as MixedSlave's case k % 4, a refused frame as a time-out after it;
    // the close may abandon the request out, perhaps after its refused frame, and two held.
    const std::uint32_t ended = f.replies + f.timed_out;
    ASSERT_EQ(ended, client.transactions.size());
    EXPECT_LE(f.requests - ended, 3u);
    EXPECT_EQ(f.exceptions, (ended + 2) / 4);
    EXPECT_EQ(f.replies, (ended + 3) / 4 + f.exceptions);
    EXPECT_EQ(f.timed_out, ended / 4 + (ended + 1) / 4);
    EXPECT_GE(f.dropped, ended / 4);
    EXPECT_LE(f.dropped, ended / 4 + (f.requests > ended && ended % 4 == 3 ? 1u : 0u));
    EXPECT_EQ(FormatTrafficFigures("Тарволен", {1520, 1518, 2, 0, 1}),
              "Тарволен 1520/1518 t2 c0 e1");
}

// By length, over a network line (whose pauses mark nothing) and behind an adapter that
// echoes, replies in pieces are taken whole as soon as they are.
TEST_F(PortWorkerTest, FrameEndByLengthEndsRepliesWithoutTheSilenceAndReadsTheSameValues) {
    struct Case {
        const char* name;
        LineMode mode;
        bool network;
        std::int64_t gap_us;
    };
    const Case cases[] = {
        {"by length", {FrameEnd::kLength}, false, 10000},
        {"network line, pieces 50 ms apart", {}, true, 50000},
        {"echoing adapter", {FrameEnd::kLength, true}, false, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = 0;
        client.transactions.clear();
        client.received.clear();
        script.splits_frames = c.network;
        script.responder = [&](const Bytes& r) -> std::optional<Reply> {
            auto reply = testing::EchoSlave(r);
            // Every third reply comes in halves: its first half is no whole reply.
            if (calls++ % 3 == 0) reply->split_gap_us = c.gap_us;
            return c.mode.echo ? testing::Echoed(r, reply) : reply;
        };
        Start({true, false, false}, Fast(), c.mode);
        ASSERT_TRUE(RunUntil([&] { return Written() >= 2 * 51; }));
        const auto frames = WrittenSince(0);
        std::size_t quick = 0;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (frames[i].at_us - frames[i - 1].at_us < kFrameSilenceMicros) ++quick;
        }
        EXPECT_GT(quick, frames.size() / 2) << "most replies end before 32 ms of silence";
        for (const auto& t : client.transactions)
            EXPECT_TRUE(t.second);
        for (const Bytes& reply : client.received)
            EXPECT_TRUE(CheckCrc(reply.data(), reply.size())) << "a half reply was taken as whole";
        ASSERT_TRUE(Stop());
        EXPECT_EQ(devices.At(0)->blocks[kChargerBlockLive].values_read[5], 0x0605);
        EXPECT_EQ(worker->traffic(0).Figures().dropped, 0u);
        TearDown();
    }
}

// A reply laid out for the request but with values no register holds: recognisable anywhere.
Reply Foreign(const Bytes& request, std::int64_t delay_us) {
    Reply reply = *testing::EchoSlave(request, delay_us);
    for (std::size_t i = 3; i + 2 < reply.bytes.size(); ++i)
        reply.bytes[i] = 0xBA;
    reply.bytes = testing::WithCrc(Bytes(reply.bytes.begin(), reply.bytes.end() - 2));
    return reply;
}

// A slave that holds the bus: no reply starts before the last has ended and it turned round.
Reply OnBus(Reply reply, std::int64_t& bus_free, std::int64_t turnaround_us) {
    const std::int64_t now = MonotonicMicros();
    const std::int64_t at = std::max(now + reply.delay_us, bus_free);
    reply.delay_us = at - now;
    bus_free = at + reply.split_gap_us + turnaround_us;
    return reply;
}

// True when every register holds 0 or what EchoSlave sends for it (its own address).
bool HoldsOnlyItsOwnValues(const DeviceModel& model) {
    for (const RegisterBlock& block : model.blocks) {
        for (std::size_t i = 0; i < block.count; ++i) {
            if (block.values_read[i] != 0 && block.values_read[i] != block.base + i) return false;
        }
    }
    return true;
}

// RTU replies name no request: a frame late or repeated, of the right shape, would otherwise
// be taken for the next request, its values landing in other registers.
TEST_F(PortWorkerTest, FramesOutOfTurnAreNeverTakenForTheNextRequest) {
    struct Case {
        const char* name;
        LineMode mode;
        bool network;
        std::int32_t wait_us;
        // The first reply this long after its time-out; the third sent again 25 ms later, or
        // with stray bytes behind it.
        std::int64_t late_us;
        bool repeat, stray;
        std::int64_t turnaround_us;  // the slave's, after a reply
        std::size_t marked;          // a transaction, and whether it ended answered
        bool answered;
    };
    const LineMode length{FrameEnd::kLength};
    const Case cases[] = {
        {"late, within a frame gap", {}, false, kLateWait, 10000, false, false, 1000, 0, false},
        // The next reply comes a frame gap after the late one, which would be taken for it.
        {"late, beyond a frame gap", {}, false, kLateWait, 96000, false, false, 40000, 0, false},
        // The copy lands while the next request is out, whose reply comes just after it.
        {"repeated, by length", length, false, Fast().TimeWait, 0, true, false, 1000, 3, false},
        {"repeated, network line", {}, true, Fast().TimeWait, 0, true, false, 1000, 3, false},
        // Answers slower than the rest: each reply is taken for the request after its own.
        {"repeated, then late", length, false, Fast().TimeWait, 0, true, false, 10000, 3, false},
        {"stray bytes, network line", {}, true, kLateWait, 0, false, true, 1000, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = 0;
        bus_free = 0;
        client.transactions.clear();
        script.splits_frames = c.network;
        script.responder = [&](const Bytes& r) -> std::optional<Reply> {
            Reply reply = ++calls == 1 && c.late_us != 0 ? Foreign(r, kLateWait + c.late_us)
                                                         : *testing::EchoSlave(r);
            if (calls == 3 && c.stray) reply.bytes.insert(reply.bytes.end(), {0xBA, 0xBA, 0xBA});
            if (calls == 3 && c.repeat) {
                reply.split_at = reply.bytes.size();
                reply.split_gap_us = 25000;
                reply.bytes.insert(reply.bytes.end(), reply.bytes.begin(), reply.bytes.end());
            }
            return OnBus(reply, bus_free, c.turnaround_us);
        };
        Start({true, false, false}, Waiting(c.wait_us), c.mode);
        ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 6; }));
        ASSERT_TRUE(Stop());
        EXPECT_TRUE(HoldsOnlyItsOwnValues(*devices.At(0)));
        EXPECT_EQ(client.transactions[c.marked].second, c.answered);
        EXPECT_GE(worker->traffic(0).Figures().dropped, 1u);
        TearDown();
    }
}

// A program reply names no request: one that comes late is heard in a quiet of the reply wait
// before the request goes again, and the run's last reply is handed on only after that quiet,
// so that a frame still owed to the run is counted before the run is judged.
TEST_F(PortWorkerTest, LoaderRepliesOwedToTheLineAreHeardBeforeTheRunGoesOn) {
    constexpr std::int32_t kWait = 300000;
    constexpr std::int64_t kLate = 150000;
    for (const bool late_first : {true, false}) {
        SCOPED_TRACE(late_first);
        calls = 0;
        script.responder = [&, late_first](const Bytes& r) -> std::optional<Reply> {
            const Bytes ok = testing::WithCrc({r[0], 0x21});
            if (r[1] != 0x21) return std::nullopt;
            if (calls++ == 0 && late_first) return Reply{ok, kWait + kLate};
            if (calls == 2 && !late_first) {
                // The last reply, and the same again a little later.
                Bytes twice = ok;
                twice.insert(twice.end(), ok.begin(), ok.end());
                return Reply{twice, 1000, 2 * kFrameSilenceMicros, ok.size()};
            }
            return Reply{ok};
        };
        client.transactions.clear();
        client.unclean.clear();
        Make({false, true, false});
        DeviceModel& inverter = *devices.At(1);
        SuspendPolling(inverter);
        ASSERT_TRUE(SetFirmware(inverter, 0x08004000, 240, 120));
        // The run's own retries send a lost program request again.
        ASSERT_TRUE(
            RequestBootStep(inverter.boot->session, inverter, BootStep::kProgram).requested);
        ASSERT_TRUE(worker->StartPort(Waiting(kWait), "/dev/fake"));
        ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 2; }));
        if (late_first) {
            EXPECT_FALSE(client.transactions[0].second);
            ASSERT_TRUE(Stop());
            EXPECT_EQ(inverter.boot->stray_frames, 1u);
            std::lock_guard lock(mutex);
            EXPECT_GE(written[1].at_us - written[0].at_us, 2 * kWait + kLate);
        } else {
            EXPECT_FALSE(client.unclean[0]);
            EXPECT_TRUE(client.unclean[1]) << "the last reply went on before its quiet";
        }
        TearDown();
    }
}

TEST_F(PortWorkerTest, LateReplyOfOneDeviceNeverLandsInAnotherAtTheSameAddress) {
    // Inverter and BMS share address 3; the inverter's (0x3600, 55) read is answered so late
    // that the BMS's (0x0000, 50) read is out when it arrives, and the BMS says nothing.
    script.responder = [&](const Bytes& r) -> std::optional<Reply> {
        if (StartOf(r) == 0x3600 && r[5] == 55 && !late_sent) {
            late_sent = true;
            return Foreign(r, kLateWait + kFrameSilenceMicros + 40000);
        }
        if (late_sent && StartOf(r) == 0x0000 && r[5] == 50 && !bms_muted) {
            bms_muted = true;
            return std::nullopt;
        }
        return testing::EchoSlave(r);
    };
    Start({false, true, true}, Waiting(kLateWait));
    ASSERT_TRUE(RunUntil([&] {
        return std::count_if(client.transactions.begin(), client.transactions.end(),
                             [](const auto& t) { return t.first == 2; }) >= 3;
    }));
    ASSERT_TRUE(Stop());
    EXPECT_TRUE(HoldsOnlyItsOwnValues(*devices.At(2)));
    EXPECT_TRUE(HoldsOnlyItsOwnValues(*devices.At(1)));
    EXPECT_EQ(worker->traffic(2).Figures().dropped + worker->traffic(1).Figures().dropped, 1u);
}

// Frames that answer the charger's first read (0x0000, 8) with what no device sends for it.
std::optional<Reply> Hostile(const Bytes& request, int kind) {
    Bytes read = Foreign(request, 1000).bytes;
    read.resize(read.size() - 2);
    switch (kind) {
        case 0:  // two bytes longer than 5 + 2N
            read.insert(read.end(), {0xBA, 0xBA});
            break;
        case 1:  // the layout of a read reply under another function code
            read[1] = 0x04;
            break;
        case 2:  // an exception reply one byte too long
            read = {read[0], 0x83, 0x02, 0xBA};
            break;
        case 3:  // the reply of another address
            read[0] = 4;
            break;
        case 4: {  // a broken CRC
            Bytes broken = testing::WithCrc(read);
            broken.back() ^= 0xFF;
            return Reply{broken};
        }
        case 5: {  // an adapter's echo that differs from the request
            Bytes echo = request;
            echo[3] ^= 0xFF;
            return Reply{echo};
        }
        default:  // a burst far over a slot
            read.resize(1000, 0xBA);
            break;
    }
    return Reply{testing::WithCrc(read)};
}

// A refused frame is no reply: the request stays out and the device's own reply, a frame gap
// later, is the one taken.
TEST_F(PortWorkerTest, RepliesThatDoNotBelongChangeNoRegisterAndCountAsDropped) {
    for (int kind = 0; kind < 7; ++kind) {
        SCOPED_TRACE(kind);
        calls = 0;
        const LineMode mode{FrameEnd::kSilence, kind == 5};
        script.responder = [&](const Bytes& r) -> std::optional<Reply> {
            if (calls++ != 0) {
                return mode.echo ? testing::Echoed(r, testing::EchoSlave(r))
                                 : testing::EchoSlave(r);
            }
            Reply both = *Hostile(r, kind);
            const Bytes own = testing::EchoSlave(r)->bytes;
            both.split_at = both.bytes.size();
            both.split_gap_us = 3 * kFrameSilenceMicros;
            both.bytes.insert(both.bytes.end(), own.begin(), own.end());
            return both;
        };
        client.transactions.clear();
        Start({true, false, false}, Fast(), mode);
        ASSERT_TRUE(RunUntil([&] { return client.transactions.size() >= 1; }));
        EXPECT_TRUE(client.transactions[0].second);
        ASSERT_TRUE(Stop());
        EXPECT_EQ(devices.At(0)->blocks[0].values_read[5], devices.At(0)->blocks[0].base + 5);
        EXPECT_TRUE(HoldsOnlyItsOwnValues(*devices.At(0)));
        EXPECT_EQ(worker->traffic(0).Figures().dropped, 1u);
        TearDown();
    }
}

// A write reply is taken at 8 bytes or more, so only the overflow refuses the start of a burst
// whose first 256 bytes happen to end in a valid CRC.
TEST_F(PortWorkerTest, BurstOverASlotIsNoWriteReply) {
    script.responder = [](const Bytes& r) -> std::optional<Reply> {
        if (r[1] != 0x10) return testing::EchoSlave(r);
        Bytes burst(r.begin(), r.begin() + 6);
        burst.resize(254, 0xBA);
        burst = testing::WithCrc(burst);
        burst.resize(1000, 0xBA);
        return Reply{burst};
    };
    Make({true, false, false});
    RegisterBlock& settings = devices.At(0)->blocks[kChargerBlockSettings];
    settings.values_to_write[5] = 0x1234;
    SetBit(settings.write_request_map, 5);
    RequestWriteOnce(settings);
    ASSERT_TRUE(worker->StartPort(Fast(), "/dev/fake"));
    const auto writes = [&] {
        std::lock_guard lock(mutex);
        return std::count_if(written.begin(), written.end(),
                             [](const auto& w) { return w.bytes[1] == 0x10; });
    };
    // Refused, so the write is sent again at the charger's next turn.
    ASSERT_TRUE(RunUntil([&] { return writes() >= 2; }));
    loop.RunPending();  // the first write's report, told before the second went out
    const auto write = std::find_if(
        client.reports.rbegin(), client.reports.rend(),
        [](const auto& r) { return r.phase == kPhaseWrite && r.block == kChargerBlockSettings; });
    ASSERT_NE(write, client.reports.rend());
    EXPECT_FALSE(TestBit(write->write.done_map, 5));
    EXPECT_GE(worker->traffic(0).Figures().dropped, 1u);
}

}  // namespace
}  // namespace veltrona
