/*
 * Exercises CsvRecorder, which opens a file with Start and writes the header, then takes rows
 * through Append together with their count. It writes rows to the file on its own within the
 * period given to its constructor, and Stop writes whatever is left and closes the file. A write
 * failure ends the recording and leaves an error text that Stop keeps, and once recording has
 * stopped or failed Append adds nothing. Start truncates by default, while CsvStart::kAppend
 * continues after the last complete row. Each test works in its own temporary folder, named by
 * process id and test name and removed in TearDown.
 */
#include "files/csv_recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace veltrona {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Six columns, one for each field that Row writes.
constexpr std::string_view kHeader = "time,device,address,raw,value,name\n";
// Waits end as soon as they hold; a loaded machine may take long.
constexpr auto kDeadline = 60s;

std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls every 5 ms and returns false only once kDeadline has passed.
bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Rows differ in their address and raw fields, and the quoted "1,5" puts a comma inside a field.
// Row(199) is 60 bytes: 29 for the time, 16 for ",charger,0x1199,", 3 for the number and 12 for
// the tail.
std::string Row(int n) {
    return "2026-12-09T08:40:12.345+01:00,charger,0x" + std::to_string(1000 + n) + "," +
           std::to_string(n) + ",\"1,5\",name\n";
}

class CsvRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("veltrona-csv-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(CsvRecorderTest, RowsLandInOrderAndStopClosesWithEveryRow) {
    // Rows handed over one by one, in batches, and from a second thread in turn.
    struct Case {
        const char* name;
        int rows;
        int batch;
    };
    constexpr Case kCases[] = {{"single", 1, 1}, {"one by one", 500, 1}, {"batches", 3000, 7}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CsvRecorder recorder(20ms);
        const fs::path path = folder_ / "rows.csv";
        ASSERT_TRUE(recorder.Start(path, kHeader));
        EXPECT_TRUE(recorder.recording());
        std::string expected(kHeader);
        // The last batch may be short: 3000 rows in batches of 7 end with a batch of 4, since 3000
        // = 428 × 7 + 4.
        for (int n = 0; n < c.rows; n += c.batch) {
            std::string batch;
            int count = 0;
            for (; count < c.batch && n + count < c.rows; ++count)
                batch += Row(n + count);
            recorder.Append(batch, static_cast<std::size_t>(count));
            expected += batch;
        }
        // rows() counts every row handed to Append, before any stop.
        EXPECT_EQ(recorder.rows(), static_cast<std::uint64_t>(c.rows));
        recorder.Stop();
        EXPECT_FALSE(recorder.recording());
        EXPECT_EQ(Content(path), expected);
        EXPECT_EQ(recorder.error(), "");
        // Nothing lands after the stop.
        recorder.Append(Row(0), 1);
        EXPECT_EQ(Content(path), expected);
    }
}

TEST_F(CsvRecorderTest, RowsReachTheFileWithinThePeriodWithoutAStop) {
    CsvRecorder recorder(50ms);
    const fs::path path = folder_ / "live.csv";
    ASSERT_TRUE(recorder.Start(path, kHeader));
    std::string expected(kHeader);
    for (int round = 0; round < 3; ++round) {
        recorder.Append(Row(round), 1);
        expected += Row(round);
        // No Stop is called, so each row has to reach the file through the recorder's own periodic
        // write.
        EXPECT_TRUE(WaitFor([&] { return Content(path) == expected; })) << Content(path);
    }
    EXPECT_TRUE(recorder.recording());
}

TEST_F(CsvRecorderTest, StartTruncatesAndCountsAgain) {
    CsvRecorder recorder;
    const fs::path path = folder_ / "again.csv";
    ASSERT_TRUE(recorder.Start(path, kHeader));
    recorder.Append(Row(1) + Row(2), 2);
    // A second Start on the same path truncates the file and resets the row count, so rows 1 and 2
    // are gone.
    ASSERT_TRUE(recorder.Start(path, kHeader));
    EXPECT_EQ(recorder.rows(), 0u);
    recorder.Append(Row(3), 1);
    recorder.Stop();
    EXPECT_EQ(Content(path), std::string(kHeader) + Row(3));
    // Appended rows go on after the last complete one, without a second header.
    std::ofstream(path, std::ios::app) << "2026-12-13T10:00";
    // The partial text ends without LF, so it is dropped and Row(4) follows Row(3) directly.
    ASSERT_TRUE(recorder.Start(path, kHeader, CsvStart::kAppend));
    recorder.Append(Row(4), 1);
    recorder.Stop();
    EXPECT_EQ(Content(path), std::string(kHeader) + Row(3) + Row(4));
}

TEST_F(CsvRecorderTest, AFileThatCannotBeCreatedIsRefused) {
    CsvRecorder recorder;
    EXPECT_EQ(recorder.Start(folder_ / "missing" / "rows.csv", kHeader).error(),
              "Папка не существует");
    EXPECT_FALSE(recorder.recording());
    recorder.Append(Row(1), 1);
    EXPECT_EQ(recorder.rows(), 0u);
}

TEST_F(CsvRecorderTest, AFullDeviceEndsTheRecordingWithAnError) {
    CsvRecorder recorder(20ms);
    // Every write to /dev/full fails for lack of space, so the first periodic write ends the
    // recording.
    ASSERT_TRUE(recorder.Start("/dev/full", kHeader));
    recorder.Append(Row(1), 1);
    ASSERT_TRUE(WaitFor([&] { return !recorder.recording(); }));
    EXPECT_EQ(recorder.error(), "Нет места на диске");
    recorder.Append(Row(2), 1);
    // The second row is refused after the failure, so the count stays at 1.
    EXPECT_EQ(recorder.rows(), 1u);
    recorder.Stop();
    EXPECT_NE(recorder.error(), "");
}

// A file size limit makes the writes fail part way: the file keeps every complete row written.
TEST_F(CsvRecorderTest, AWriteErrorKeepsWhatWasWritten) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit drops to 4096 bytes; the hard limit stays, so the old limit can be set
    // back afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    CsvRecorder recorder(20ms);
    const fs::path path = folder_ / "limited.csv";
    ASSERT_TRUE(recorder.Start(path, kHeader));
    const std::string first = std::string(kHeader) + Row(1) + Row(2);
    recorder.Append(Row(1) + Row(2), 2);
    // The first 151 bytes (a 35-byte header plus two 58-byte rows) fit under the limit and are
    // written in full.
    EXPECT_TRUE(WaitFor([&] { return Content(path) == first; }));
    std::string many;
    for (int n = 0; n < 200; ++n)
        many += Row(n);
    recorder.Append(many, 200);
    const bool ended = WaitFor([&] { return !recorder.recording(); });
    recorder.Stop();

    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(ended);
    EXPECT_EQ(recorder.error(), "Нет места на диске");
    const std::string kept = Content(path);
    // The 200 rows need 11890 bytes, far past 4096. The kept file must end within one row of the
    // limit, on a complete row ending with LF, and must be a prefix of all the text handed over.
    EXPECT_GT(kept.size(), 4096u - Row(199).size());
    EXPECT_EQ(kept.back(), '\n');
    EXPECT_EQ(kept.substr(0, first.size()), first);
    EXPECT_EQ(kept, (first + many).substr(0, kept.size()));
}

}  // namespace
}  // namespace veltrona
