// veltrona-settings as a child process against the stand-ins on a pseudo-terminal; what the
// charger holds is read over the line by the test itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/running_program.h"
#include "devices/bms/bms_settings_file.h"
#include "devices/charger/charge_profile.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_settings_workflow.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_settings_workflow.h"
#include "link/frames.h"
#include "sim/sim_bus.h"
#include "tests/cli/tool_test_support.h"

namespace veltrona {
namespace {

namespace fs = std::filesystem;

using ToolRun = ChildRun;
using ToolChild = ChildProgram;

std::string SettingsFile(const ChargerSettingsValues& values) {
    return ComposeDeviceSettings(kChargerSettingsTitle, ChargerSettingsKeys(), values).value();
}

// The settings block as the stand-in holds it, by function 3 requests of the test's own. A
// reply to the tool's last request may still come first: bytes before our reply are passed over.
std::optional<ChargerSettingsValues> StandInSettings(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    ChargerSettingsValues values{};
    constexpr std::uint8_t kCount = 64;
    constexpr std::size_t kReply = 5 + 2 * kCount;
    bool ok = true;
    for (std::size_t first = 0; ok && first < values.size(); first += kCount) {
        std::uint8_t request[8] = {1, 3, 0x28, static_cast<std::uint8_t>(first), 0, kCount};
        const std::uint16_t crc = Crc16(request, 6);
        request[6] = static_cast<std::uint8_t>(crc);
        request[7] = static_cast<std::uint8_t>(crc >> 8);
        ok = write(fd, request, sizeof request) == sizeof request;
        std::vector<std::uint8_t> bytes;
        std::optional<std::size_t> at;
        while (ok && !at && bytes.size() < 4096) {
            std::uint8_t buffer[512];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            ok = n > 0;
            if (ok) bytes.insert(bytes.end(), buffer, buffer + n);
            for (std::size_t p = 0; !at && p + kReply <= bytes.size(); ++p) {
                if (bytes[p] == 1 && bytes[p + 1] == 3 && bytes[p + 2] == 2 * kCount &&
                    CheckCrc(bytes.data() + p, kReply)) {
                    at = p;
                }
            }
        }
        ok = ok && at;
        for (std::size_t i = 0; ok && i < kCount; ++i) {
            const std::uint8_t* word = bytes.data() + *at + 3 + 2 * i;
            values[first + i] = static_cast<std::uint16_t>(word[0] << 8 | word[1]);
        }
    }
    close(fd);
    return ok ? std::optional(values) : std::nullopt;
}

ChargerSettingsValues Presets(std::uint16_t voltage_code, std::uint16_t type_code) {
    ChargerSettingsValues values{};
    EXPECT_TRUE(ApplyPresets(values, voltage_code, type_code));
    return values;
}

class SettingsTool : public StandInToolTest {
  protected:
    void SetUp() override {
        StandInToolTest::SetUp();
        if (HasFatalFailure()) return;
        const std::optional<ChargerSettingsValues> held = Held();
        ASSERT_TRUE(held);
        factory_ = *held;
    }

    std::optional<ChargerSettingsValues> Held() { return StandInSettings(bus_->ClientPath()); }
    // The same without a request on the line.
    ChargerSettingsValues Block() const {
        return StandInBlock<256>(sim::DeviceId::kCharger, 0x2800);
    }
    fs::path File(const std::string& name) const { return folder_ / name; }

    // The tool on the stand-ins' line with `args` after the line options. A reply normally
    // comes at once; the wait for it is long enough for a loaded machine.
    ToolChild Spawn(std::vector<std::string> args, bool line_options = true) {
        if (line_options) {
            args.insert(args.begin(), {"--port", port_, "--device", device_, "--time-rest", "1",
                                       "--time-wait", "500", "--frame-end", "length"});
        }
        return StartChild(BesideRunningProgram(VELTRONA_SETTINGS_PROGRAM), std::move(args),
                          folder_);
    }
    ToolRun Run(std::vector<std::string> args, bool line_options = true) {
        return FinishTool(Spawn(std::move(args), line_options));
    }
    // Until the stand-ins have framed `count` requests in all or the tool has ended.
    void AwaitRequests(const ToolChild& child, std::size_t count) {
        siginfo_t info{};
        while (bus_->RequestCount() < count) {
            info.si_pid = 0;
            waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if (info.si_pid != 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // What the stand-ins framed since they had framed `count` requests.
    std::vector<sim::RequestHead> RequestsSince(std::size_t count) const {
        const std::vector<sim::RequestHead> heads = bus_->RequestHeads();
        const std::size_t fresh = std::min(bus_->RequestCount() - count, heads.size());
        return {heads.end() - static_cast<std::ptrdiff_t>(fresh), heads.end()};
    }

    ChargerSettingsValues factory_{};
    std::string device_ = "TARVOLEN=1";
};

TEST_F(SettingsTool, ReadReplacesTheFileWithTheChargersBlockOnlyWhenItAnswers) {
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        ASSERT_EQ(bus_->Command(muted ? "mute charger" : "unmute charger"), "ok");
        WriteAll(File("backup.ini"), "kept");
        const ToolRun run = Run({"read", File("backup.ini").string()});
        EXPECT_EQ(run.code, muted ? 1 : 0) << run.err;
        EXPECT_EQ(ReadAll(File("backup.ini")), muted ? "kept" : SettingsFile(factory_));
    }
}

// Presets unlike the stand-in's own profile, then the stand-in's own file back: a restore;
// on the pseudo-terminal, then through a network converter.
TEST_F(SettingsTool, WriteSendsTheFileAndABackupRestoresTheCharger) {
    ASSERT_EQ(Run({"read", File("factory.ini").string()}).code, 0);
    WriteAll(File("presets.ini"), SettingsFile(Presets(120, 0)));
    for (const std::string& port : {bus_->ClientPath(), bus_->NetworkPath()}) {
        port_ = port;
        for (const auto& [file, expected] :
             {std::pair{"presets.ini", Presets(120, 0)}, std::pair{"factory.ini", factory_}}) {
            SCOPED_TRACE(port + " " + file);
            const ToolRun run = Run({"write", File(file).string()});
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(Held(), expected);
        }
    }
}

TEST_F(SettingsTool, RefusedFilesWriteNothing) {
    ChargerSettingsValues type_99 = Presets(120, 0);
    type_99[kSetTypeBatt] = 99;
    ChargerSettingsValues voltage_110 = Presets(120, 0);
    voltage_110[kSetTypeBattVoltage] = 110;
    std::string bad_value = SettingsFile(Presets(120, 0));
    bad_value.replace(bad_value.find("=    0"), 6, "= 12x4");
    const std::string inverter_title =
        ComposeDeviceSettings("НАСТРОЙКИ ПРИБОРА ТЛ-7150", ChargerSettingsKeys(), Presets(120, 0))
            .value();
    const struct {
        const char* name;
        std::string bytes;
        const char* reported;  // the register named, or null when no request may go out
    } kCases[] = {
        {"type code 99", SettingsFile(type_99), "TypeBatt"},
        {"voltage code 110", SettingsFile(voltage_110), "TypeBattVoltage"},
        {"wrong title", inverter_title, nullptr},
        {"bad value", bad_value, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteAll(File("refused.ini"), c.bytes);
        const std::size_t requests = bus_->RequestCount();
        const ToolRun run = Run({"write", File("refused.ini").string()});
        EXPECT_EQ(run.code, 1) << run.err;
        if (c.reported != nullptr) {
            EXPECT_NE(run.err.find(kSettingsInvalid), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(std::string("  ") + c.reported + ":"), std::string::npos);
        } else {
            EXPECT_EQ(bus_->RequestCount(), requests);
        }
        EXPECT_EQ(Held(), factory_);
    }
}

// The other requests still go out; the refused one leaves its registers as they were.
TEST_F(SettingsTool, ARefusedWriteFailsTheRun) {
    WriteAll(File("presets.ini"), SettingsFile(Presets(120, 0)));
    ASSERT_EQ(bus_->Command("exception 0x2810 0x2810 2"), "ok");
    const ToolRun run = Run({"write", File("presets.ini").string()});
    EXPECT_EQ(run.code, 1) << run.err;
    ASSERT_EQ(bus_->Command("exception 0x2810 0x2810 off"), "ok");
    ChargerSettingsValues expected = Presets(120, 0);
    std::copy_n(factory_.begin() + 0x10, 8, expected.begin() + 0x10);
    EXPECT_EQ(Held(), expected);
}

// A restore takes only a whole file: what is missing, repeated or unreadable is named, and
// nothing goes out (a key left out used to be written as 0).
TEST_F(SettingsTool, IncompleteFilesSendNothing) {
    ChargerSettingsValues values = Presets(120, 0);
    values[0xFF] = 12345;  // Reserve_11, the last line (257)
    const std::string whole = SettingsFile(values);
    const std::size_t last = whole.rfind("Reserve_11");
    const std::size_t value = whole.find("12345", last);
    const auto changed = [&](std::size_t at, std::size_t count, const std::string& with) {
        return std::string(whole).replace(at, count, with);
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* reported;
    } kCases[] = {
        {"last line deleted", whole.substr(0, last), "Reserve_11"},
        {"value cut", whole.substr(0, value + 2), "line 257"},
        {"value empty", changed(value, 5, "     "), "line 257"},
        {"NUL in a key", changed(last + 5, 0, std::string(1, '\0')), "line 257"},
        {"line past the reader's limit", changed(whole.size() - 2, 0, std::string(300, '-')),
         "line 257"},
        {"key twice", whole + "WaySaveSettings = 1\r\n", "WaySaveSettings"},
        {"line without a key", whole + "Reserve_12\r\n", "line 258"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteAll(File("damaged.ini"), c.bytes);
        const std::size_t requests = bus_->RequestCount();
        const ToolRun run = Run({"write", File("damaged.ini").string()});
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find(c.reported), std::string::npos) << run.err;
        EXPECT_EQ(bus_->RequestCount(), requests);
        EXPECT_EQ(Block(), factory_);
    }
}

// A pass with a time-out, a dropped frame or a frame after its last reply may hold one chunk's
// reply in another's place: it is read again, and a device that never gives a clean pass
// fails the run. Counts of requests name where the fault falls on a clean run: a backup is
// 32 reads; a restore reads 4 capability registers' chunks, writes 32 chunks, reads back 32.
TEST_F(SettingsTool, OnlyACleanPassIsTaken) {
    const ChargerSettingsValues presets = Presets(120, 0);
    WriteAll(File("presets.ini"), SettingsFile(presets));
    const struct {
        const char* name;
        const char* action;
        const char* fault;
        int code;
        bool network = false;
    } kCases[] = {
        {"read, one reply late", "read", "late-reply 5 750000", 0},
        {"read, one reply twice", "read", "repeat-reply 10 5000", 0},
        {"read, the last reply twice", "read", "repeat-reply 32 5000", 0},
        {"read, every reply twice", "read", "repeat-reply every 5000", 1},
        {"write, a read-back reply late", "write", "late-reply 40 750000", 0},
        {"write, a read-back reply twice", "write", "repeat-reply 46 5000", 0},
        // The copy comes while the next request is out, and is taken for it by its length.
        {"read over the network, one reply twice", "read", "repeat-reply 10 25000", 0, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        port_ = c.network ? bus_->NetworkPath() : bus_->ClientPath();
        const bool read = std::string(c.action) == "read";
        WriteAll(File("backup.ini"), "kept");
        ASSERT_EQ(bus_->Command(c.fault), "ok");
        const ToolRun run = Run({c.action, File(read ? "backup.ini" : "presets.ini").string()});
        ASSERT_EQ(bus_->Command("late-reply off"), "ok");
        ASSERT_EQ(bus_->Command("repeat-reply off"), "ok");
        EXPECT_EQ(run.code, c.code) << run.err;
        if (read) {
            const std::string saved = ReadAll(File("backup.ini"));
            EXPECT_TRUE(saved == (c.code == 0 ? SettingsFile(Block()) : "kept")) << saved.size();
        } else {
            EXPECT_EQ(Block(), presets);
        }
    }
}

// A write that stops part-way exits 3 and names the requests the charger acknowledged, which
// are what it holds of the file; one that stopped before it sent anything exits 1.
TEST_F(SettingsTool, AStoppedWriteNamesWhatTheChargerTook) {
    enum class Then { kWait, kUnplug, kSignal };
    const struct {
        const char* name;
        const char* fault;
        Then then;
        std::size_t acknowledged;  // write requests of 8 registers
        int code;
        const char* reported;
    } kCases[] = {
        {"silent at the 11th write", "silent 0x2850 0x2850", Then::kWait, 10, 3,
         "acknowledged: 0x2800-0x284F"},
        {"port lost at the 11th write", "silent 0x2850 0x2850", Then::kUnplug, 10, 3,
         "acknowledged: 0x2800-0x284F"},
        {"SIGTERM at the 11th write", "silent 0x2850 0x2850", Then::kSignal, 10, 3,
         "acknowledged: 0x2800-0x284F"},
        {"silent at the first write", "silent 0x2800 0x2800", Then::kWait, 0, 3,
         "acknowledged: none"},
        {"silent at the capability read", "silent 0x3000 0x3000", Then::kWait, 0, 1, "0x3000"},
    };
    std::uint16_t mark = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Reserves at both ends of the block tell a row's file from what the charger held.
        ChargerSettingsValues file = Presets(120, 0);
        ++mark;
        for (const std::size_t i : {0x20, 0x37, 0xF8, 0xFF})
            file[i] = mark;
        WriteAll(File("restore.ini"), SettingsFile(file));
        ChargerSettingsValues expected = Block();
        std::copy_n(file.begin(), 8 * c.acknowledged, expected.begin());
        ASSERT_EQ(bus_->Command(c.fault), "ok");
        const std::size_t requests = bus_->RequestCount();
        const ToolChild child = Spawn({"write", File("restore.ini").string()});
        AwaitRequests(child, requests + 4 + c.acknowledged + 1);
        if (c.then == Then::kUnplug) {
            EXPECT_EQ(bus_->Command("unplug"), "ok");
        } else if (c.then == Then::kSignal) {
            kill(child.pid, SIGTERM);
        }
        const ToolRun run = FinishChild(child);
        if (c.then == Then::kUnplug) {
            EXPECT_EQ(bus_->Command("plug"), "ok");
            port_ = bus_->ClientPath();  // another test may hold the freed pty number by now
        }
        ASSERT_EQ(bus_->Command(std::string(c.fault) + " off"), "ok");
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.reported), std::string::npos) << run.err;
        EXPECT_EQ(Block(), expected);
    }
}

TEST_F(SettingsTool, UsageErrorsExitTwoAndSendNothing) {
    const std::string port = bus_->ClientPath();
    const std::string file = File("any.ini").string();
    const std::vector<std::vector<std::string>> kCases = {
        {"--port", port, "read", file},
        {"--device", "TARVOLEN=1", "read", file},
        {"--port", port, "--device", "TARVOLEN=1"},
        {"--port", port, "--device", "BMS=3", "write", file},
        {"--port", port, "--device", "BMS=3", "diff", file},
        {"--port", port, "--device", "BMS=3", "--device", "TL_7150=3", "read", file},
        {"--port", port, "--device", "TARVOLEN=1", "read", file, "write", file},
        {"--port", port, "--device", "TARVOLEN=1", "--baud", "12345", "read", file},
        {"--port", port, "--device", "TARVOLEN=1", "--verbose", "read", file},
        {"--port", port, "--device", "TARVOLEN=1", "read"},
        {"--port", port, "--device", "TARVOLEN=1", "--device", "TL_7150=3", "read", file},
        {"--port", port, "--device", "TARVOLEN=1", "--save-eeprom", "write", file},
        {"--port", port, "--device", "TL_7150=3", "--save-eeprom", "read", file},
        {"--port", port, "--device", "TL_7150=3", "--save-eeprom", "diff", file},
        {"--port", port, "--device", "TL_7150=3", "diff"},
        {"--port", "tcp://::1:502", "--device", "TARVOLEN=1", "read", file},
        {"--port", "tcp://127.0.0.1:99999", "--device", "TARVOLEN=1", "read", file},
        {"--port", "modbus-tcp://127.0.0.1", "--device", "TARVOLEN=1", "read", file},
    };
    const std::size_t requests = bus_->RequestCount();
    for (const auto& args : kCases) {
        const ToolRun run = Run(args, false);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(args);
        EXPECT_NE(run.err.find("usage: veltrona-settings"), std::string::npos);
    }
    EXPECT_EQ(bus_->RequestCount(), requests);
    EXPECT_FALSE(fs::exists(file));
}

// The BMS's settings only go to a file: the settings page's file of what the stand-in holds.
TEST_F(SettingsTool, ReadSavesTheBmsSettingsPagesFile) {
    device_ = "BMS=3";
    BmsView held;
    for (const std::uint16_t block : kBmsSettingsBlocks) {
        const std::span<std::uint16_t> set = ReceivedSet(held, block);
        for (std::size_t i = 0; i < set.size(); ++i)
            set[i] = bus_->Register(sim::DeviceId::kBms,
                                    static_cast<std::uint16_t>(kBmsBlocks[block].base + i));
    }
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        ASSERT_EQ(bus_->Command(muted ? "mute bms" : "unmute bms"), "ok");
        WriteAll(File("bms.ini"), "kept");
        const ToolRun run = Run({"read", File("bms.ini").string()});
        EXPECT_EQ(run.code, muted ? 1 : 0) << run.err;
        EXPECT_EQ(ReadAll(File("bms.ini")), muted ? "kept" : ComposeBmsSettings(held).value());
    }
}

// The same tool on the inverter: its 56-line file, limits and RAM and EEPROM copies.
class InverterSettingsTool : public SettingsTool {
  protected:
    void SetUp() override {
        SettingsTool::SetUp();
        device_ = "TL_7150=3";
        inverter_factory_ = InverterBlock();
    }
    InverterSettingsValues InverterBlock() const {
        return StandInBlock<kInverterSettingsCount>(sim::DeviceId::kInverter, 0x3600);
    }
    static std::string InverterFile(const InverterSettingsValues& values) {
        return ComposeDeviceSettings(kInverterSettingsTitle, InverterSettingsKeys(), values)
            .value();
    }
    // The file with a few settings within the stand-in's limits changed, a signed one among them.
    InverterSettingsValues Changed() const {
        InverterSettingsValues values = inverter_factory_;
        values[0x00] = 0x000F;                           // Control_Mode
        values[0x17] = 2500;                             // Charging_Current
        values[0x24] = static_cast<std::uint16_t>(-50);  // Battery_Temperature_Compensation
        values[0x36] = 2;                                // Buzzer_Mode
        return values;
    }

    InverterSettingsValues inverter_factory_{};
};

bool IsWrite(const sim::RequestHead& head) {
    return head.function == 0x10;
}

TEST_F(InverterSettingsTool, ReadIsTheMonitorsFileOfWhatTheInverterHolds) {
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        ASSERT_EQ(bus_->Command(muted ? "mute inverter" : "unmute inverter"), "ok");
        WriteAll(File("inverter.ini"), "kept");
        const ToolRun run = Run({"read", File("inverter.ini").string()});
        EXPECT_EQ(run.code, muted ? 1 : 0) << run.err;
        const std::string saved = ReadAll(File("inverter.ini"));
        EXPECT_EQ(saved, muted ? "kept" : InverterFile(InverterBlock()));
        if (!muted) {
            EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 56);
        }
    }
}

// One register per request; a power cycle keeps the file only when it was saved to EEPROM. A
// reply that is not the save's own does not count as the save done.
struct EepromCase {
    const char* name;
    bool save;
    const char* command_exception;  // the stand-in's answer to a command, "off" for none
    int code;
    bool survives;
    const char* spoiled = nullptr;  // how a command is answered and not carried out
    bool silent = false;            // a command gets no reply and is not carried out
    // ms; where one command is counted, a late reply would have it sent again
    const char* wait = "500";
};
void PrintTo(const EepromCase& c, std::ostream* out) {
    *out << c.name;
}
// Each case a test of its own, on fresh stand-ins, so that they run side by side.
constexpr EepromCase kEepromCases[] = {
    {"RAM only", false, "off", 0, false},
    {"save refused", true, "4", 1, false, nullptr, false, "1500"},
    {"save answered with a broken CRC", true, "off", 1, false, "crc"},
    {"save answered for start 0x0000", true, "off", 1, false, "start"},
    {"save answered from address 4", true, "off", 1, false, "address"},
    {"save unanswered", true, "off", 1, false, nullptr, true},
    {"saved", true, "off", 0, true, nullptr, false, "1500"},
};

class InverterEepromSave : public InverterSettingsTool,
                           public ::testing::WithParamInterface<EepromCase> {};

TEST_P(InverterEepromSave, WriteHoldsThroughAPowerCycleOnlyWithSaveEeprom) {
    const EepromCase& c = GetParam();
    const InverterSettingsValues file = Changed();
    WriteAll(File("inverter.ini"), InverterFile(file));
    std::vector<std::string> args{"--time-wait", c.wait, "write", File("inverter.ini").string()};
    if (c.save) args.insert(args.begin(), "--save-eeprom");
    ASSERT_EQ(bus_->Command(std::string("exception 0x000A 0x000C ") + c.command_exception), "ok");
    if (c.spoiled) {
        ASSERT_EQ(bus_->Command(std::string("spoil 0x000A 0x000C ") + c.spoiled), "ok");
    }
    if (c.silent) {
        ASSERT_EQ(bus_->Command("silent 0x000A 0x000C"), "ok");
    }
    const std::size_t requests = bus_->RequestCount();
    const ToolRun run = Run(args);
    ASSERT_EQ(bus_->Command("exception 0x000A 0x000C off"), "ok");
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(InverterBlock(), file);
    std::set<std::uint16_t> written;
    std::size_t commands = 0;
    for (const sim::RequestHead& head : RequestsSince(requests)) {
        if (!IsWrite(head)) continue;
        if (head.start == 0x000A && head.count == 3) {
            ++commands;
            continue;
        }
        EXPECT_EQ(head.count, 1) << std::hex << head.start;
        EXPECT_GE(head.start, 0x3600);
        EXPECT_LT(head.start, 0x3600 + kInverterSettingsCount);
        written.insert(head.start);
    }
    EXPECT_EQ(written.size(), kInverterSettingsCount);
    // An unconfirmed save goes again.
    EXPECT_TRUE(c.spoiled || c.silent ? commands > 1 : commands == (c.save ? 1u : 0u)) << commands;
    EXPECT_EQ(run.err.find("RAM") != std::string::npos, !c.survives) << run.err;
    EXPECT_EQ(run.err.find("EEPROM save was not confirmed") != std::string::npos, c.code == 1);
    ASSERT_EQ(bus_->Command("power-cycle"), "ok");
    EXPECT_EQ(InverterBlock(), c.survives ? file : inverter_factory_);
}

INSTANTIATE_TEST_SUITE_P(Cases, InverterEepromSave, ::testing::ValuesIn(kEepromCases));

TEST_F(InverterSettingsTool, FilesThatCannotGoOutWriteNothing) {
    InverterSettingsValues above = Changed();
    above[0x17] = 4001;  // Charging_Current, maximum 40.00 A
    InverterSettingsValues signed_below = Changed();
    signed_below[0x2D] = static_cast<std::uint16_t>(-41);  // Battery_UTC_Threshold, minimum -40
    const std::string whole = InverterFile(Changed());
    const std::string last_missing = whole.substr(0, whole.rfind("Buzzer_Mode"));
    const struct {
        const char* name;
        std::string bytes;
        const char* reported;
        bool reads;  // the limits are read before the file is refused
        // Charging_Current's published minimum 3000 above its maximum 2000, from then on
        bool crossed = false;
    } kCases[] = {
        {"above a limit", InverterFile(above), "Charging_Current: 4001", true},
        {"below a signed limit", InverterFile(signed_below), "Battery_UTC_Threshold: -41", true},
        {"a key missing", last_missing, "missing: Buzzer_Mode", false},
        {"the charger's file", SettingsFile(Presets(120, 0)), kInverterSettingsTitle.data(), false},
        {"limits crossed", InverterFile(Changed()), "Charging_Current: 2500", true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteAll(File("refused.ini"), c.bytes);
        for (const char* pin : {"set inverter 0x3717 3000", "set inverter 0x3817 2000"})
            ASSERT_TRUE(!c.crossed || bus_->Command(pin) == "ok");
        const std::size_t requests = bus_->RequestCount();
        const ToolRun run = Run({"write", File("refused.ini").string()});
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find(c.reported), std::string::npos) << run.err;
        const std::vector<sim::RequestHead> sent = RequestsSince(requests);
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), IsWrite), 0);
        EXPECT_EQ(sent.empty(), !c.reads);
        EXPECT_EQ(InverterBlock(), inverter_factory_);
    }
}

// Values as the file writes them: a signed register as its 16-bit pattern.
TEST_F(InverterSettingsTool, DiffNamesEachDifferenceOfEitherDevice) {
    ChargerSettingsValues charger = factory_;
    charger[0x20] = 4321;
    charger[0xFF] = 7;
    const std::string charger_lines = std::string(ChargerSettingsKeys()[0x20].key) + ": " +
                                      std::to_string(factory_[0x20]) + " -> 4321\n" +
                                      std::string(ChargerSettingsKeys()[0xFF].key) + ": " +
                                      std::to_string(factory_[0xFF]) + " -> 7\n";
    const struct {
        const char* name;
        const char* device;
        std::string bytes;
        bool mute;  // the inverter does not answer
        int code;
        std::string out;
    } kCases[] = {
        {"charger, equal", "TARVOLEN=1", SettingsFile(factory_), false, 0, ""},
        {"charger, two differ", "TARVOLEN=1", SettingsFile(charger), false, 1, charger_lines},
        {"inverter, equal", "TL_7150=3", InverterFile(inverter_factory_), false, 0, ""},
        {"inverter, four differ", "TL_7150=3", InverterFile(Changed()), false, 1,
         "Control_Mode: 31 -> 15\n"
         "Charging_Current: 1000 -> 2500\n"
         "Battery_Temperature_Compensation: 65500 -> 65486\n"
         "Buzzer_Mode: 1 -> 2\n"},
        {"inverter, not answering", "TL_7150=3", InverterFile(inverter_factory_), true, 1, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        device_ = c.device;
        WriteAll(File("compare.ini"), c.bytes);
        ASSERT_EQ(bus_->Command(c.mute ? "mute inverter" : "unmute inverter"), "ok");
        const std::size_t requests = bus_->RequestCount();
        const ToolRun run = Run({"diff", File("compare.ini").string()});
        ASSERT_EQ(bus_->Command("unmute inverter"), "ok");
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(run.out, c.out);
        if (c.mute) {
            EXPECT_NE(run.err.find("cannot be read"), std::string::npos) << run.err;
        }
        const std::vector<sim::RequestHead> sent = RequestsSince(requests);
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), IsWrite), 0);
        EXPECT_EQ(Block(), factory_);
        EXPECT_EQ(InverterBlock(), inverter_factory_);
    }
}

}  // namespace
}  // namespace veltrona
