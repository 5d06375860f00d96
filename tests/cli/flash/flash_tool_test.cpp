// veltrona-flash as a child process against the stand-in inverter's loader on a
// pseudo-terminal: what reached the loader and what its flash holds afterwards.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/running_program.h"
#include "cli/flash/flash_client.h"
#include "devices/bus_devices.h"
#include "link/frames.h"
#include "link/link_inbox.h"
#include "link/transaction_cycle.h"
#include "sim/flash_loader.h"
#include "sim/sim_bus.h"
#include "tests/cli/tool_test_support.h"

namespace veltrona {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kInverter = 3;
constexpr std::size_t kChunkBytes = 240;

using ToolRun = ChildRun;

Bytes WithCrc(Bytes frame) {
    const std::uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 256 + 5);
    return bytes;
}

// Program request `k` of an image: words low byte first, an odd image padded with a zero.
Bytes ProgramFrame(const Bytes& image, std::size_t k) {
    const std::uint32_t address = sim::FlashLoader::kBase + static_cast<std::uint32_t>(k * 240);
    Bytes frame{kInverter, 0x21};
    for (const int shift : {24, 16, 8, 0})
        frame.push_back(static_cast<std::uint8_t>(address >> shift));
    const std::size_t end = std::min(image.size(), (k + 1) * kChunkBytes);
    frame.push_back(static_cast<std::uint8_t>((end - k * kChunkBytes + 1) / 2 * 2));
    frame.insert(frame.end(), image.begin() + static_cast<std::ptrdiff_t>(k * kChunkBytes),
                 image.begin() + static_cast<std::ptrdiff_t>(end));
    if (frame.size() % 2 == 0) frame.push_back(0);
    return WithCrc(frame);
}

// The information block as the flasher prints it: two 32-bit values, low word first.
std::string InformationText(const std::array<std::uint16_t, sim::FlashLoader::kInfoWords>& w) {
    const char* labels[] = {"IDreg0",   "IDreg1",    "IDreg2",    "IDreg3",           "Revision",
                            "DeviceID", "FlashSize", "FlashFree", "AppIntegrityFalse"};
    const std::string separator(49, '=');
    std::string text = separator + "\n";
    for (std::size_t row = 0, word = 0; row < std::size(labels); ++row, ++word) {
        const bool wide = row == 2 || row == 3;
        const std::uint32_t value = wide ? w[word] | std::uint32_t{w[word + 1]} << 16 : w[word];
        char line[64];
        std::snprintf(line, sizeof line, "%-40s0x%.*x\n", labels[row], wide ? 8 : 4, value);
        text += line;
        word += wide ? 1 : 0;
    }
    return text + separator + "\n";
}

class FlashTool : public StandInToolTest {
  protected:
    fs::path Image(const Bytes& bytes) {
        const fs::path path = folder_ / "image.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The flasher with `args` after the stand-in's line. A reply normally comes at once, but a
    // busy machine's kernel has held the pseudo-terminal's bytes back for seconds, and a reply
    // taken late makes a programming run unclean; every lost request costs two waits.
    ToolRun Run(std::vector<std::string> args, bool line_options = true) {
        if (line_options) {
            args.insert(args.begin(), {"--port", port_, "--time-rest", "1", "--time-wait", "3000"});
        }
        return FinishTool(
            StartChild(BesideRunningProgram(VELTRONA_FLASH_PROGRAM), std::move(args), folder_));
    }

    std::vector<Bytes> FramesSince(std::size_t count) const {
        const std::vector<Bytes> frames = bus_->RequestFrames();
        const std::size_t fresh = std::min(bus_->RequestCount() - count, frames.size());
        return {frames.end() - static_cast<std::ptrdiff_t>(fresh), frames.end()};
    }

    // The loader's flash, dumped by the line command, holds the first `programmed` bytes of
    // `image` and is erased beyond.
    void ExpectFlash(const Bytes& image, std::size_t programmed) {
        const fs::path dump = folder_ / "flash.bin";
        ASSERT_EQ(bus_->Command("dump-flash " + dump.string()), "ok");
        const std::string flash = ReadAll(dump);
        std::string expected(bus_->Flash().size(), '\xFF');
        std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(programmed),
                  expected.begin());
        if (programmed % 2 != 0) expected[programmed] = 0;
        ASSERT_EQ(flash.size(), expected.size());
        const auto differ = std::mismatch(flash.begin(), flash.end(), expected.begin()).first;
        EXPECT_TRUE(differ == flash.end()) << "first difference at byte " << differ - flash.begin();
    }
};

// On the pseudo-terminal, and the last image through a network converter.
TEST_F(FlashTool, ProgramsASmallImageFrameByFrame) {
    auto info = sim::FlashLoader(3, 1).Info();
    for (const std::size_t size : {std::size_t{1000}, std::size_t{241}, std::size_t{999}}) {
        if (size == 999) port_ = bus_->NetworkPath();
        const Bytes image = Pattern(size);
        const std::size_t before = bus_->RequestCount();
        const ToolRun run = Run({Image(image).string()});
        EXPECT_EQ(run.code, 0) << size << run.err;
        // What the run before left: the second run finds the first image whole.
        EXPECT_EQ(run.out, InformationText(info));
        info[9] = static_cast<std::uint16_t>((sim::FlashLoader::kSize - size) / 1024);

        std::vector<Bytes> expected = {WithCrc({kInverter, 0x30, 0x01}),
                                       WithCrc({kInverter, 0x03, 0, 0, 0, 11}),
                                       WithCrc({kInverter, 0x20, 0x00})};
        for (std::size_t k = 0; k * kChunkBytes < size; ++k)
            expected.push_back(ProgramFrame(image, k));
        expected.push_back(WithCrc({kInverter, 0x31, 0x01}));
        EXPECT_EQ(FramesSince(before), expected) << size;
        ExpectFlash(image, size);
        EXPECT_FALSE(bus_->LoaderOpen());
    }
}

// A frame no request accounts for (a damaged reply, one late) makes a programming run unclean:
// it is erased and programmed again, and after three unclean passes the run fails with the
// loader open.
struct LoaderFault {
    const char* fault;
    int code;
    std::size_t opens;       // open requests sent
    std::size_t programs;    // program requests sent, resends included
    std::size_t programmed;  // image bytes in the flash afterwards
    bool closed;             // the close was sent
    const char* frame_end = "silence";
    const char* says = nullptr;
    const char* wait = "3000";  // ms; a device that never answers needs no long one
};
void PrintTo(const LoaderFault& c, std::ostream* out) {
    *out << c.fault << ", " << c.frame_end;
}
constexpr std::size_t kFaultImageSize = 2000;  // 9 program requests
// Each case a test of its own, on fresh stand-ins, so that they run side by side.
constexpr LoaderFault kLoaderFaults[] = {
    {"refuse-open 17", 1, 17, 0, 0, false},
    {"refuse-open 16", 0, 17, 9, kFaultImageSize, true},
    // The flash of fresh stand-ins is erased.
    {"mute inverter", 1, 17, 0, 0, false, "silence", "veltrona-flash --close", "500"},
    {"drop-program 2 4", 0, 1, 13, kFaultImageSize, true},
    {"drop-program 2 5", 1, 1, 6, kChunkBytes, false},
    {"corrupt-program 9 4", 1, 1, 27, 8 * kChunkBytes, false},
    {"corrupt-program 3 2", 0, 1, 15, kFaultImageSize, true},
    {"program-exception 4", 1, 1, 4, 3 * kChunkBytes, false},
    // The second program reply after the wait, heard in the quiet before the resend.
    {"late-reply 5 4000000", 0, 1, 12, kFaultImageSize, true},
    {"late-reply 5 4000000", 0, 1, 12, kFaultImageSize, true, "length"},
    {"late-reply 13 4000000", 0, 1, 9, kFaultImageSize, true, "silence", "close was sent but not"},
};

class FlashToolFault : public FlashTool, public ::testing::WithParamInterface<LoaderFault> {};

TEST_P(FlashToolFault, EndsTheRunOrIsRetried) {
    const LoaderFault& c = GetParam();
    const Bytes image = Pattern(kFaultImageSize);
    // It shares the inverter's address and would refuse the opens a muted inverter leaves.
    ASSERT_EQ(bus_->Command("mute bms"), "ok");
    ASSERT_EQ(bus_->Command(c.fault), "ok");

    const std::size_t before = bus_->RequestCount();
    const ToolRun run =
        Run({"--frame-end", c.frame_end, "--time-wait", c.wait, Image(image).string()});
    EXPECT_EQ(run.code, c.code) << run.err;
    const std::vector<Bytes> frames = FramesSince(before);
    const auto count = [&](std::uint8_t function) {
        return static_cast<std::size_t>(std::count_if(
            frames.begin(), frames.end(), [&](const Bytes& f) { return f[1] == function; }));
    };
    EXPECT_EQ(count(0x30), c.opens);
    EXPECT_EQ(count(0x21), c.programs);
    EXPECT_EQ(count(0x31), c.closed ? 1u : 0u);
    // Refused opens: nothing else follows.
    if (c.programs == 0) {
        EXPECT_EQ(frames.size(), c.opens);
    }
    ExpectFlash(image, c.programmed);
    EXPECT_EQ(bus_->LoaderOpen(), c.code != 0 && c.opens == 1);
    if (c.code != 0 && c.opens == 1) {
        EXPECT_NE(run.err.find("left open"), std::string::npos) << run.err;
    }
    if (c.says != nullptr) {
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FlashToolFault, ::testing::ValuesIn(kLoaderFaults));

TEST_F(FlashTool, CloseAloneBringsTheApplicationBack) {
    ASSERT_EQ(bus_->Command("drop-program 1 5"), "ok");
    ASSERT_EQ(Run({Image(Pattern(100)).string()}).code, 1);
    ASSERT_TRUE(bus_->LoaderOpen());
    for (int run = 0; run < 2; ++run) {
        const std::size_t before = bus_->RequestCount();
        EXPECT_EQ(Run({"--close"}).code, 0);
        EXPECT_EQ(FramesSince(before), (std::vector<Bytes>{WithCrc({kInverter, 0x31, 0x01})}));
        EXPECT_FALSE(bus_->LoaderOpen());
    }
}

TEST_F(FlashTool, UsageErrorsSendNothing) {
    const std::string port = bus_->ClientPath();
    const std::string file = Image(Pattern(10)).string();
    const std::vector<std::vector<std::string>> bad = {
        {},
        {file},
        {"--port", port},
        {"--port", port, "--close", file},
        {"--port", port, file, file},
        {"--port", port, "--address", "0", file},
        {"--port", port, "--address", "248", file},
        {"--port", port, "--device", "TL_7150=3", file},
        {"--port", port, "--colour", "red", file},
        {"--port", port, file, "--time-wait"},
        {"--port", "tcp://127.0.0.1:99999", file},
    };
    for (const auto& args : bad) {
        const std::size_t before = bus_->RequestCount();
        EXPECT_EQ(Run(args, false).code, 2) << (args.empty() ? "" : args.back());
        EXPECT_EQ(bus_->RequestCount(), before);
    }
    // A file that cannot be read, or TMPDIR naming no folder for its working copy, is no usage
    // error, but nothing is sent either.
    EXPECT_EQ(Run({(folder_ / "missing.bin").string()}).code, 1);
    const char* temp = std::getenv("TMPDIR");
    const std::string saved = temp != nullptr ? temp : "";
    setenv("TMPDIR", (folder_ / "missing").c_str(), 1);
    EXPECT_EQ(Run({file}).code, 1);
    temp != nullptr ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(bus_->RequestCount(), 0u);
}

// The close's reply hands polling back to the model; the flasher's cycle must not act on it,
// or a read of the application follows the close on the line.
TEST(FlashClientCycle, NothingIsQueuedAfterTheClose) {
    DeviceList devices = BuildBusDevices({{false, true, false}, {1, 3, 3}});
    DeviceModel& inverter = *devices.At(kInverterIndex);
    std::ostringstream out;
    std::ostringstream err;
    FlashClient client(out, err, false);
    LinkInbox inbox(devices, &client);
    inbox.SelectBoot(kInverterIndex, {.selected = true, .headless = true});
    inbox.Boot(kInverterIndex, BootStep::kClose);
    ASSERT_TRUE(client.step().requested);
    TransactionQueue queue;
    TransactionCycle cycle(devices, queue);
    cycle.StartCycle();
    ASSERT_EQ(queue.Take(), &inverter);
    queue.Finish();
    inverter.boot->loader_result = 1;

    // As the worker reports the transaction.
    TransactionReport report = ReportOf(kInverterIndex, inverter, TransactionOutcome::kReply, true);
    report.boot = FollowBootReply(inverter, TransactionOutcome::kReply);
    client.OnTransactionReport(report);
    cycle.AfterReply();
    EXPECT_TRUE(client.closed());
    EXPECT_EQ(queue.Take(), nullptr);
}

}  // namespace
}  // namespace veltrona
