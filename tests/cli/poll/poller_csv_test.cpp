// The poller's interval rows, its daily files and a rotated file opened again on SIGHUP.

#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/running_program.h"
#include "cli/poll/csv/csv_daily_files.h"
#include "cli/poll/csv/csv_interval_rows.h"
#include "cli/poll/csv/csv_output.h"
#include "cli/poll/csv/csv_poll_client.h"
#include "cli/poll/csv/last_row_values.h"
#include "devices/bus_devices.h"
#include "devices/register_csv.h"
#include "link/event_loop.h"
#include "link/port_worker.h"
#include "tests/cli/tool_test_support.h"

namespace veltrona {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Each step: a register's value, and whether its row goes out with every row and with changes
// only. Registers are told apart by device and address.
TEST(PollerCsv, ChangesOnlyLeavesOutARowThatRepeatsTheRegistersLastValue) {
    struct Step {
        std::size_t device;
        std::uint32_t address;
        std::uint16_t value;
        bool changes_only_writes;
    };
    constexpr Step kSteps[] =
        {
            {0, 0x0600, 5, true},   {0, 0x0600, 5, false}, {1, 0x0600, 5, true},
            {0, 0x0601, 5, true},   {0, 0x0600, 6, true},  {0, 0x0600, 5, true},
            {0, 0x10600, 5, false},  // the address's lower half: the same register
        };
    LastRowValues every(false);
    LastRowValues changes(true);
    for (const Step& step : kSteps) {
        const std::uint32_t key = RegisterKey(step.device, step.address);
        EXPECT_TRUE(every.Take(key, step.value));
        EXPECT_EQ(changes.Take(key, step.value), step.changes_only_writes) << step.address;
    }
    changes.Clear();
    EXPECT_TRUE(changes.Take(RegisterKey(0, 0x0600), 5)) << "a new day starts with every row";
}

TEST(PollerCsv, DailyFilesExpireByTheDateInTheirNameAndIntervalsStartAtTheEpoch) {
    const sys_days today = 2026y / 12 / 13;
    EXPECT_EQ(DailyFileName(today), "rows-2026-12-13.csv");
    const std::pair<const char*, bool> files[] = {
        {"rows-2026-11-13.csv", false}, {"rows-2026-11-12.csv", true},
        {"rows-2025-12-31.csv", true},  {"rows-2026-02-30.csv", false},
        {"rows-2026-1-130.csv", false}, {"rows-2026-11-12.csv.1", false}};
    for (const auto& [name, expired] : files)
        EXPECT_EQ(IsExpiredDailyFile(name, today, 30), expired) << name;
    for (const auto& [millis, index] : {std::pair{59999, 0}, {60000, 1}, {-1, -1}})
        EXPECT_EQ(IntervalIndex(WallClock::time_point(milliseconds(millis)), 60s), index);
}

using PollerCsvOnStandIns = StandInToolTest;

// A new day's rows open its file, with the header, and remove the files past the days kept.
TEST_F(PollerCsvOnStandIns, ANewDayHasAFileOfItsOwn) {
    const auto now = system_clock::now();
    const sys_days today = LocalDay(now);
    for (const sys_days day : {today - days(5), today - days(3), today - days(2)})
        WriteAll(folder_ / DailyFileName(day), "old\n");
    std::atomic<bool> reopen{false};
    {
        CsvOutput csv(kRegisterCsvHeader, reopen, std::cerr);
        ASSERT_TRUE(csv.OpenDaily(folder_.string(), 3));
        csv.WriteHeader();
        csv.Write("a\n", now);
        csv.Write("b\n", now + days(1));
    }
    const std::string header(kRegisterCsvHeader);
    EXPECT_EQ(ReadAll(folder_ / DailyFileName(today)), header + "a\n");
    EXPECT_EQ(ReadAll(folder_ / DailyFileName(today + days(1))), header + "b\n");
    // Three days back is kept until the next day comes.
    for (const auto& [back, kept] : {std::pair{5, false}, {3, false}, {2, true}})
        EXPECT_EQ(fs::exists(folder_ / DailyFileName(today - days(back))), kept) << back;
}

// The last row of each (two seconds from the epoch, device, address); `twice` counts repeats.
std::map<std::string, std::string> ByTwoSeconds(const std::string& text, int& twice) {
    std::map<std::string, std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t fields = line.find(',', line.find(',', 30) + 1);
        const std::string interval = line.substr(0, 18) + char((line[18] - '0') / 2);
        twice += !rows.insert_or_assign(interval + line.substr(29, fields - 29), line).second;
    }
    return rows;
}

// Both outputs take the same reports: each interval's row is the last read's row in it.
TEST_F(PollerCsvOnStandIns, EachIntervalHasTheLatestReadOfEachRegisterOnce) {
    DeviceList devices = BuildBusDevices({.enabled = {true, false, false}});
    EventLoop loop;
    // The rows come on the sinks' thread.
    std::mutex rows_mutex;
    std::string every_read;
    std::ostringstream by_interval, log;
    CsvPollClient client(
        [&](std::string_view rows) {
            const std::lock_guard lock(rows_mutex);
            every_read += rows;
        },
        log, false);
    IntervalRows intervals(2s, false, [&](std::string_view rows, auto) { by_interval << rows; });
    TThreadSyncComPort worker(devices, loop, client, MakeSystemSerialLine());
    worker.AddSink(client);
    worker.AddSink(intervals);
    PortSettings port;
    port.TimeRest = 1000;
    ASSERT_TRUE(worker.StartPort(port, port_, {}));
    // Until a register has been read twice in one interval, and that interval has ended.
    int repeats = 0;
    const auto repeated = [&] {
        const std::lock_guard lock(rows_mutex);
        repeats = 0;
        ByTwoSeconds(every_read, repeats);
        return repeats > 0;
    };
    const bool seen = loop.RunUntil(repeated, 60s);
    loop.RunUntil([] { return false; }, 2s);
    worker.StopPort();
    ASSERT_TRUE(loop.RunUntil([&] { return !worker.IsWorkerActive(); }, 60s));
    intervals.Flush();
    ASSERT_TRUE(seen) << "no register was read twice in an interval: " << log.str()
                      << every_read.substr(0, 300);

    repeats = 0;
    const auto latest = ByTwoSeconds(every_read, repeats);
    repeats = 0;
    EXPECT_EQ(ByTwoSeconds(by_interval.str(), repeats), latest);
    EXPECT_EQ(repeats, 0);
}

// A rotation moves today's file away: SIGHUP has the next rows open it again, with its header.
TEST_F(PollerCsvOnStandIns, HangUpReopensTheDailyFileAndAnUnwritableFolderFailsAtStart) {
    const fs::path today = folder_ / DailyFileName(LocalDay(system_clock::now()));
    const ChildProgram poller = StartChild(BesideRunningProgram(VELTRONA_POLL_PROGRAM),
                                           {"--port", port_, "--device", "TARVOLEN=1",
                                            "--csv-every", "1", "--csv-daily", folder_.string()},
                                           folder_);
    const auto rows_in = [](const fs::path& file) {
        for (int i = 0; i < 600 && ReadAll(file).size() <= kRegisterCsvHeader.size(); ++i)
            std::this_thread::sleep_for(100ms);
        return ReadAll(file);
    };
    ASSERT_TRUE(rows_in(today).starts_with(kRegisterCsvHeader));
    fs::rename(today, folder_ / "rotated.csv");
    kill(poller.pid, SIGHUP);
    EXPECT_TRUE(rows_in(today).starts_with(kRegisterCsvHeader));
    kill(poller.pid, SIGTERM);
    EXPECT_EQ(FinishChild(poller).code, 143);

    const ChildRun refused =
        FinishChild(StartChild(BesideRunningProgram(VELTRONA_POLL_PROGRAM),
                               {"--port", port_, "--csv-daily", "/proc/veltrona"}, folder_));
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.starts_with("veltrona-poll: cannot open /proc/veltrona/rows-"));
}

}  // namespace
}  // namespace veltrona
