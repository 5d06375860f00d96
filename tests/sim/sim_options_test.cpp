/*
 * Checks that veltrona-sim's switches and its line commands leave a SimBus in the same state.
 * Switches go through ApplySwitches into a bus that has not started, and StartSettingsError then
 * judges what they left. Line commands go through RunCommand. The single-purpose parsers return
 * nullopt for a line that is not theirs, an empty string on success and a reason otherwise. A
 * table test walks every entry of Commands(), applies it both ways to fresh buses and compares
 * everything Look can see, including what Start then does. The last test checks the wire-time and
 * frame-silence arithmetic.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "sim/pty_line.h"
#include "sim/sim_bus.h"

namespace veltrona::sim {
namespace {

// ApplySwitches takes argc and argv as main gets them, so the program name goes in front as
// argv[0]. The vector is a copy, so the caller's list is not changed.
std::string Parse(std::vector<const char*> args, SimBus& bus) {
    args.insert(args.begin(), "veltrona-sim");
    return ApplySwitches(static_cast<int>(args.size()), args.data(), bus);
}

// Why veltrona-sim would not start with these switches; empty when it would.
std::string Refusal(const std::vector<const char*>& args) {
    // A fresh bus for each call, so no switch from an earlier list carries over.
    SimBus bus{SimOptions{}};
    const std::string error = Parse(args, bus);
    // A parse error is returned first. Only a list that parsed cleanly is judged as start
    // settings, so a folder without a COM number is refused at this second step.
    return error.empty() ? StartSettingsError(*bus.StartSettings()) : error;
}

// The switches a line command leaves to stand-ins that have not started: "" or the reason.
std::string ApplySwitchCommand(std::string_view line, SimSwitches& switches) {
    SimOptions options;
    options.switches = switches;
    SimBus bus(options);
    // RunCommand answers "" on success, unlike SimBus::Command, which answers "ok".
    const std::string error = RunCommand(line, bus);
    // The switches are copied back even when the command was refused. The checks after the bad
    // lists therefore see anything a refused command left behind.
    switches = bus.Switches();
    return error;
}

// Same order as the index of muted[]: charger, inverter, bms.
std::array<std::uint8_t, kDeviceCount> Addresses(const SimBus& bus) {
    return {bus.Address(DeviceId::kCharger), bus.Address(DeviceId::kInverter),
            bus.Address(DeviceId::kBms)};
}

TEST(SimOptions, CommandLine) {
    SimBus o{SimOptions{}};
    ASSERT_EQ(Parse({"--folder", "/tmp/x", "--com", "12"}, o), "");
    EXPECT_EQ(StartSettingsError(*o.StartSettings()), "");
    EXPECT_EQ(o.StartSettings()->folder, "/tmp/x");
    EXPECT_EQ(o.StartSettings()->com, 12);
    // With no address switches, the charger sits at 1 and the inverter and BMS share 3.
    EXPECT_EQ(Addresses(o), (std::array<std::uint8_t, 3>{1, 3, 3}));
    EXPECT_EQ(o.Switches().turnaround_us, 2000u);

    SimBus a{SimOptions{}};
    ASSERT_EQ(Parse({"--port",
                     "/dev/ttyUSB0",
                     "--baud",
                     "9600",
                     "--charger-address",
                     "0x10",
                     "--bms-address",
                     "247",
                     "--turnaround-us",
                     "500",
                     "--mute",
                     "bms",
                     "--corrupt-crc",
                     "--reply-address",
                     "9",
                     "--exception",
                     "0x0600",
                     "0x063F",
                     "4",
                     "--time-scale",
                     "600",
                     "--link-adopt",
                     "now",
                     "--set",
                     "inverter",
                     "0x0713",
                     "0x8001"},
                    a),
              "");
    EXPECT_EQ(a.StartSettings()->port, "/dev/ttyUSB0");
    EXPECT_EQ(a.StartSettings()->baud, 9600u);
    // Addresses are read in hex too, so 0x10 becomes 16; 247, the highest Modbus slave address, is
    // kept.
    EXPECT_EQ(Addresses(a), (std::array<std::uint8_t, 3>{16, 3, 247}));
    const SimSwitches s = a.Switches();
    EXPECT_EQ(s.turnaround_us, 500u);
    // muted is indexed charger, inverter, bms, so --mute bms sets index 2.
    EXPECT_TRUE(s.muted[2]);
    EXPECT_TRUE(s.corrupt_crc);
    EXPECT_EQ(s.reply_address, 9);
    ASSERT_EQ(s.exceptions.size(), 1u);
    EXPECT_EQ(s.exceptions[0].last, 0x063F);
    EXPECT_EQ(s.time_scale, 600u);
    EXPECT_TRUE(s.link_adopt_now);
    // Each SimBus keeps its own switches and registers, so parsing into a leaves o at its
    // defaults.
    EXPECT_FALSE(o.Switches().link_adopt_now);
    EXPECT_EQ(a.Register(DeviceId::kInverter, 0x0713), 0x8001);
    EXPECT_EQ(o.Register(DeviceId::kInverter, 0x0713), 0);

    // Each list must be refused, either by the parser or by the start check. They include
    // out-of-range addresses (0, 248) and COM numbers (256), switches missing their words, an
    // unknown switch, and a folder plus COM given together with a port.
    for (const std::vector<const char*>& bad : std::vector<std::vector<const char*>>{
             {},
             {"--folder", "/tmp/x"},
             {"--folder", "/tmp/x", "--com", "256"},
             {"--folder", "/tmp/x", "--com", "1", "--port", "/dev/ttyS0"},
             {"--port", "/dev/ttyS0", "--inverter-address", "248"},
             {"--port", "/dev/ttyS0", "--bms-address", "0"},
             {"--port", "/dev/ttyS0", "--exception", "1", "2"},
             {"--port", "/dev/ttyS0", "--mute", "toaster"},
             {"--port", "/dev/ttyS0", "--time-scale", "fast"},
             {"--port", "/dev/ttyS0", "--link-adopt", "later"},
             {"--port", "/dev/ttyS0", "--set", "inverter", "0x0713"},
             {"--com"},
             {"--colour"},
             {"--tcp", "10.0.0.1:502"},
             {"--tcp", "127.0.0.1"},
             {"--folder", "/tmp/x", "--tcp", "127.0.0.1:0"},
             {"--port", "/dev/ttyS0", "--modbus-tcp"},
         }) {
        // The failure message names the list by its first word, or by nothing for the empty list.
        EXPECT_NE(Refusal(bad), "") << (bad.empty() ? "" : bad[0]);
    }
    SimBus n{SimOptions{}};
    // A bracketed IPv6 host is split into host ::1 and port 1502.
    ASSERT_EQ(Parse({"--tcp", "[::1]:1502", "--modbus-tcp"}, n), "");
    EXPECT_EQ(StartSettingsError(*n.StartSettings()), "");
    EXPECT_EQ(n.StartSettings()->tcp, (NetworkServe{"::1", 1502}));
    // With only the network side given, no serial line is served, and the start check still
    // accepts that.
    EXPECT_FALSE(n.ServesSerial()) << "the network side alone";
    SimBus h{SimOptions{}};
    EXPECT_EQ(Parse({"--help"}, h), "");
    EXPECT_TRUE(h.TakeHelp());
}

TEST(SimOptions, LineCommands) {
    SimSwitches s;
    EXPECT_EQ(ApplySwitchCommand("mute inverter", s), "");
    EXPECT_TRUE(s.muted[1]);
    // Leading, repeated and trailing whitespace between words is ignored, a carriage return
    // included.
    EXPECT_EQ(ApplySwitchCommand("  unmute   inverter\r", s), "");
    EXPECT_FALSE(s.muted[1]);
    EXPECT_EQ(ApplySwitchCommand("delay-us 30000", s), "");
    EXPECT_EQ(s.turnaround_us, 30000u);
    EXPECT_EQ(ApplySwitchCommand("corrupt-crc on", s), "");
    EXPECT_TRUE(s.corrupt_crc);
    EXPECT_EQ(ApplySwitchCommand("reply-address 5", s), "");
    EXPECT_EQ(s.reply_address, 5);
    // "off" clears the reply-address override, so it tests false.
    EXPECT_EQ(ApplySwitchCommand("reply-address off", s), "");
    EXPECT_FALSE(s.reply_address);
    // 0 and 100000 are the two ends of the accepted range; 100001 is in the bad list below.
    EXPECT_EQ(ApplySwitchCommand("time-scale 0", s), "");
    EXPECT_EQ(s.time_scale, 0u);
    EXPECT_EQ(ApplySwitchCommand("time-scale 100000", s), "");
    EXPECT_EQ(s.time_scale, 100'000u);
    EXPECT_EQ(ApplySwitchCommand("link-adopt now", s), "");
    EXPECT_TRUE(s.link_adopt_now);
    EXPECT_EQ(ApplySwitchCommand("link-adopt after", s), "");
    EXPECT_FALSE(s.link_adopt_now);
    // Set once more, so the check after the bad list shows that "link-adopt now after" and the
    // other refused lines left it on.
    EXPECT_EQ(ApplySwitchCommand("link-adopt now", s), "");

    EXPECT_EQ(ApplySwitchCommand("exception 0x0600 0x063F 4", s), "");
    // Same first and last address: the code is replaced in place, so this rule stays first and the
    // list still holds two rules.
    EXPECT_EQ(ApplySwitchCommand("exception 0x0600 0x063F 6", s), "");  // replaces the rule
    EXPECT_EQ(ApplySwitchCommand("exception 0 9 2", s), "");
    ASSERT_EQ(s.exceptions.size(), 2u);
    EXPECT_EQ(s.exceptions[0].code, 6);
    // A rule is removed by naming its exact range, which leaves the 0..9 rule.
    EXPECT_EQ(ApplySwitchCommand("exception 0x0600 0x063F off", s), "");
    ASSERT_EQ(s.exceptions.size(), 1u);
    EXPECT_EQ(s.exceptions[0].first, 0);

    const SimSwitches before = s;
    // Each line must be refused: the empty line, missing or extra words, unknown names and words,
    // a reversed range, a zero code, an address above 0xFFFF, reply addresses 0 and 248, and
    // out-of-range or fractional scales.
    for (const char* bad : {"",
                            "mute",
                            "mute toaster",
                            "delay-us -1",
                            "delay-us 12x",
                            "corrupt-crc yes",
                            "reply-address 0",
                            "reply-address 248",
                            "exception 9 1 2",
                            "exception 0 1 0",
                            "exception 0 0x10000 2",
                            "time-scale",
                            "time-scale 100001",
                            "time-scale 1.5",
                            "unplug now",
                            "link-adopt",
                            "link-adopt soon",
                            "link-adopt now after",
                            "fly",
                            "dribble",
                            "dribble 10000001",
                            "echo maybe",
                            "strict-baud on off"}) {
        EXPECT_NE(ApplySwitchCommand(bad, s), "") << bad;
    }
    // The refused lines must not have moved any of the values set before them.
    EXPECT_EQ(s.turnaround_us, before.turnaround_us);
    EXPECT_EQ(s.exceptions.size(), before.exceptions.size());
    EXPECT_EQ(s.reply_address, before.reply_address);
    EXPECT_EQ(s.time_scale, before.time_scale);
    EXPECT_TRUE(s.link_adopt_now);
}

TEST(SimOptions, FaultCommands) {
    SimSwitches s;
    EXPECT_EQ(ApplySwitchCommand("silent 0x2850 0x2857", s), "");
    EXPECT_EQ(ApplySwitchCommand("silent 0x3000 0x3000", s), "");
    // Silent ranges are removed by their exact range, which leaves only 0x3000.
    EXPECT_EQ(ApplySwitchCommand("silent 0x2850 0x2857 off", s), "");
    ASSERT_EQ(s.silent.size(), 1u);
    EXPECT_EQ(s.silent[0].first, 0x3000);
    for (const char* bad : {"silent 9 1", "silent 1 2 on", "late-reply 0 10", "late-reply every 10",
                            "repeat-reply 1 10000001"}) {
        EXPECT_NE(ApplySwitchCommand(bad, s), "") << bad;
    }
    // The reply to the 3rd request from now, once; or every one.
    ASSERT_EQ(ApplySwitchCommand("late-reply 3 1", s), "");
    // Each ReplyFaultDue call uses up one request. "late-reply 3 1" is due on the third call only
    // and then spent, giving false, false, true, false, false.
    std::vector<bool> due;
    for (int i = 0; i < 5; ++i)
        due.push_back(ReplyFaultDue(s.late_reply));
    EXPECT_EQ(due, (std::vector<bool>{false, false, true, false, false}));
    ASSERT_EQ(ApplySwitchCommand("repeat-reply every 1", s), "");
    // "every" keeps the fault due on each call, so two calls in a row both give true.
    EXPECT_TRUE(ReplyFaultDue(s.repeat_reply) && ReplyFaultDue(s.repeat_reply));
    ASSERT_EQ(ApplySwitchCommand("repeat-reply off", s), "");
    EXPECT_FALSE(ReplyFaultDue(s.repeat_reply));
}

TEST(SimOptions, ChargerErrorCommands) {
    ChargerErrorCommand e;
    // nullopt means the line is not a charger-error command, the empty line included, so a caller
    // can hand it to the next parser.
    EXPECT_EQ(ParseChargerError("mute charger", e), std::nullopt);
    EXPECT_EQ(ParseChargerError("", e), std::nullopt);
    EXPECT_EQ(ParseChargerError("charger-error big 59", e), "");
    EXPECT_EQ(e.kind, ChargerErrorKind::kBig);
    EXPECT_EQ(e.code, 59);
    // Extra whitespace and a trailing carriage return are allowed, and the code may be hex: 0x10
    // becomes 16.
    EXPECT_EQ(ParseChargerError(" charger-error  err 0x10\r", e), "");
    EXPECT_EQ(e.kind, ChargerErrorKind::kErr);
    EXPECT_EQ(e.code, 16);
    EXPECT_EQ(ParseChargerError("charger-error small 0", e), "");
    EXPECT_EQ(e.kind, ChargerErrorKind::kSmall);
    // Codes run 0..65535; 65536 is in the refused list below.
    EXPECT_EQ(ParseChargerError("charger-error close 65535", e), "");
    EXPECT_EQ(e.kind, ChargerErrorKind::kClose);
    EXPECT_EQ(ParseChargerError("charger-error clear", e), "");
    EXPECT_EQ(e.kind, ChargerErrorKind::kClear);
    for (const char* bad :
         {"charger-error", "charger-error big", "charger-error huge 1", "charger-error small 65536",
          "charger-error clear 1", "charger-error close x", "charger-error err 1 2"}) {
        // Every bad line is still claimed as a charger-error line (has_value) and comes with a
        // non-empty reason.
        const auto reason = ParseChargerError(bad, e);
        ASSERT_TRUE(reason.has_value()) << bad;
        EXPECT_NE(*reason, "") << bad;
    }
}

TEST(SimOptions, RegisterCommands) {
    struct Case {
        const char* line;
        std::optional<std::string> result;
        RegisterCommand command;
    };
    // A value may be 0..65535 or negative down to -32768, which is stored as its 16-bit two's
    // complement: -32768 becomes 0x8000 and -0 becomes 0. -32769, --1 and 0x10000 are refused.
    // unset leaves the value empty.
    const Case cases[] = {
        {"set inverter 0x0713 0x8001", "", {DeviceId::kInverter, 0x0713, 0x8001}},
        {" set  charger 1559 65535\r", "", {DeviceId::kCharger, 1559, 0xFFFF}},
        {"set bms 0xFFFF -32768", "", {DeviceId::kBms, 0xFFFF, 0x8000}},
        {"set inverter 0x070C -0", "", {DeviceId::kInverter, 0x070C, 0}},
        {"unset inverter 0x0713", "", {DeviceId::kInverter, 0x0713, std::nullopt}},
        {"mute inverter", std::nullopt, {}},
        {"set inverter 0x0713", "set needs DEVICE ADDRESS VALUE", {}},
        {"unset inverter", "unset needs DEVICE ADDRESS", {}},
        {"set toaster 1 2", "unknown device", {}},
        {"set inverter 0x10000 1", "bad register address", {}},
        {"set inverter 1 0x10000", "bad register value", {}},
        {"set inverter 1 -32769", "bad register value", {}},
        {"set inverter 1 --1", "bad register value", {}},
    };
    for (const Case& c : cases) {
        // Seeded with values no case expects, so a successful parse that fails to fill a field
        // shows as a mismatch.
        RegisterCommand got{DeviceId::kCharger, 7, 7};
        EXPECT_EQ(ParseRegisterCommand(c.line, got), c.result) << c.line;
        // Fields are compared only on success; for nullopt or a reason, what got holds is not
        // checked.
        if (c.result && c.result->empty()) {
            EXPECT_EQ(got.device, c.command.device) << c.line;
            EXPECT_EQ(got.address, c.command.address) << c.line;
            EXPECT_EQ(got.value, c.command.value) << c.line;
        }
    }
}

TEST(SimOptions, LoaderFaults) {
    struct Case {
        const char* line;
        std::optional<std::string> result;
        LoaderFault fault;
    };
    // Without a second word the fault counts once: "refuse-open 17" gives 17 and 1.
    const Case cases[] = {
        {"refuse-open 17", "", {LoaderFaultKind::kRefuseOpen, 17, 1}},
        {" drop-program 2  5\r", "", {LoaderFaultKind::kDropProgram, 2, 5}},
        {"corrupt-program 0x10 1", "", {LoaderFaultKind::kCorruptProgram, 16, 1}},
        {"program-exception 512", "", {LoaderFaultKind::kProgramException, 512, 1}},
        {"loader-faults off", "", {}},
        {"mute inverter", std::nullopt, {}},
        {"drop-program 2", "drop-program needs K T", {}},
        {"drop-program 0 1", "bad count", {}},
        {"corrupt-program 1 0", "bad times", {}},
        {"program-exception 1 1", "program-exception needs N", {}},
        {"loader-faults on", "loader-faults needs off", {}},
    };
    for (const Case& c : cases) {
        LoaderFault got{LoaderFaultKind::kRefuseOpen, 99, 99};
        EXPECT_EQ(ParseLoaderFault(c.line, got), c.result) << c.line;
        // got must equal the expected fault exactly when the parse succeeds. Every failing case
        // expects a default LoaderFault, which the seeded 99s never match, so a failed parse that
        // reset got to the default would show here.
        EXPECT_EQ(got == c.fault, c.result == "") << c.line;
    }
    SimBus o{SimOptions{}};
    // The loader faults work as switches too, and --wire-time given alone turns wire time on.
    ASSERT_EQ(Parse({"--port", "/dev/ttyS0", "--refuse-open", "3", "--drop-program", "4", "2",
                     "--wire-time"},
                    o),
              "");
    EXPECT_TRUE(o.Switches().wire_time);
    // A count of 0 is refused as a switch, just as "drop-program 0 1" is refused as a line.
    EXPECT_NE(Parse({"--port", "/dev/ttyS0", "--corrupt-program", "0", "1"}, o), "");
    // Command works on a bus that has not started yet and answers "ok".
    EXPECT_EQ(o.Command("wire-time off"), "ok");
    EXPECT_FALSE(o.Switches().wire_time);
}

// What the tests see of stand-ins that have not started, then what starting them leaves.
struct Seen {
    std::tuple<std::string, int, std::string, std::uint32_t, std::optional<NetworkServe>, bool>
        settings;
    SimSwitches switches;
    std::array<std::uint8_t, kDeviceCount> addresses{};
    std::vector<std::uint16_t> registers;
    bool help = false;
    bool quit = false;
    std::string file;
    std::string start;
    bool plugged = false;
    bool operator==(const Seen&) const = default;
};

// The link blocks, the charger's big error and a register the samples below pin.
constexpr std::pair<DeviceId, std::uint16_t> kWatched[] = {
    {DeviceId::kCharger, 0x2000},  {DeviceId::kCharger, 0x2001}, {DeviceId::kInverter, 0x2000},
    {DeviceId::kInverter, 0x2001}, {DeviceId::kBms, 0x6800},     {DeviceId::kCharger, 0x061B},
    {DeviceId::kInverter, 0x0713},
};

// Records what a bus shows before it starts, then reads and deletes the flash dump file so the
// next Look starts without one. Finally it starts and stops the bus, so entries whose effect shows
// only at start, such as a port or unplug, still differ.
Seen Look(SimBus& bus, const std::string& file) {
    Seen seen;
    const SimOptions& s = *bus.StartSettings();
    seen.settings = {s.folder, s.com, s.port, s.baud, s.tcp, s.modbus_tcp};
    seen.switches = bus.Switches();
    seen.addresses = Addresses(bus);
    for (const auto& [id, address] : kWatched)
        seen.registers.push_back(bus.Register(id, address));
    seen.help = bus.TakeHelp();
    seen.quit = bus.QuitAsked();
    std::ifstream in(file, std::ios::binary);
    seen.file.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(file);
    // Start's error text is compared too, so a bad port path must fail the same way by switch and
    // by line.
    seen.start = bus.Start();
    seen.plugged = !bus.ClientPath().empty();
    bus.Stop();
    return seen;
}

TEST(SimOptions, EveryEntryIsASwitchAndALineCommandAlike) {
    char pattern[] = "/tmp/veltrona-table-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string file = folder + "/flash.bin";
    // Each entry's words for a use, and whether its effect shows in what Look sees.
    const std::map<std::string_view, std::pair<std::vector<std::string>, bool>> samples = {
        {"help", {{}, true}},
        {"folder", {{folder}, true}},
        {"com", {{"12"}, true}},
        {"port", {{"/nonexistent/tty"}, true}},
        {"baud", {{"9600"}, true}},
        {"tcp", {{"localhost:0"}, true}},
        {"modbus-tcp", {{}, true}},
        {"charger-address", {{"7"}, true}},
        {"inverter-address", {{"8"}, true}},
        {"bms-address", {{"4"}, true}},
        {"turnaround-us", {{"500"}, true}},
        {"delay-us", {{"700"}, true}},
        {"mute", {{"bms"}, true}},
        {"unmute", {{"charger"}, false}},
        {"corrupt-crc", {{}, true}},
        {"reply-address", {{"9"}, true}},
        {"exception", {{"0x0600", "0x063F", "4"}, true}},
        {"time-scale", {{"600"}, true}},
        {"wire-time", {{"on"}, true}},
        {"link-adopt", {{"now"}, true}},
        {"echo", {{"on"}, true}},
        {"strict-baud", {{}, true}},
        {"dribble", {{"0"}, true}},
        {"silent", {{"0x2850", "0x2857"}, true}},
        {"late-reply", {{"3", "1000"}, true}},
        {"repeat-reply", {{"every", "1000"}, true}},
        {"spoil", {{"0x2000", "0x2002", "start"}, true}},
        {"set", {{"inverter", "0x0713", "0x8001"}, true}},
        {"unset", {{"inverter", "0x0713"}, false}},
        {"charger-error", {{"big", "59"}, true}},
        {"power-cycle", {{}, false}},
        {"dump-flash", {{file}, true}},
        {"refuse-open", {{"3"}, false}},
        {"drop-program", {{"4", "2"}, false}},
        {"corrupt-program", {{"1", "1"}, false}},
        {"program-exception", {{"2"}, false}},
        {"loader-faults", {{"off"}, false}},
        {"unplug", {{}, true}},
        {"plug", {{}, false}},
        {"quit", {{}, true}},
    };
    // The baseline. Each entry's flag says whether its effect must differ from what a bus given
    // nothing shows.
    SimBus fresh{SimOptions{}};
    const Seen untouched = Look(fresh, file);
    // The names are unique in the table, so this and the look-ups below make the two lists one.
    EXPECT_EQ(Commands().size(), samples.size());
    for (const CommandEntry& entry : Commands()) {
        const auto sample = samples.find(entry.name);
        ASSERT_NE(sample, samples.end()) << entry.name;
        const std::string name(entry.name);
        const std::string given = "--" + name;
        // The same words go both ways, e.g. "--exception 0x0600 0x063F 4" as switches and
        // "exception 0x0600 0x063F 4" as a line.
        std::vector<const char*> args{given.c_str()};
        std::string line = name;
        for (const std::string& word : sample->second.first) {
            args.push_back(word.c_str());
            line += " " + word;
        }
        SimBus by_switch{SimOptions{}};
        EXPECT_EQ(Parse(args, by_switch), "") << given;
        const Seen switched = Look(by_switch, file);
        SimBus by_line{SimOptions{}};
        EXPECT_EQ(RunCommand(line, by_line), "") << line;
        // Switch and line must leave identical Seen values, down to the start result and the flash
        // file contents.
        EXPECT_TRUE(switched == Look(by_line, file)) << name;
        // An entry marked false, like "unmute charger" on a bus that mutes nothing, must leave the
        // bus looking fresh.
        EXPECT_EQ(switched != untouched, sample->second.second) << name;
    }
    SimBus bus{SimOptions{}};
    EXPECT_NE(Parse({"--wobble"}, bus), "");
    EXPECT_NE(RunCommand("wobble", bus), "");
    // Once serving, a stand-in still moves; a start setting is refused.
    ASSERT_EQ(bus.Start(), "");
    // Moving the BMS while serving also rewrites its link block register 0x6800, which holds the
    // address.
    EXPECT_EQ(RunCommand("bms-address 4", bus), "");
    EXPECT_EQ(bus.Address(DeviceId::kBms), 4);
    EXPECT_EQ(bus.Register(DeviceId::kBms, 0x6800), 4);
    // com is a start setting, so it is refused once the bus serves.
    EXPECT_NE(RunCommand("com 3", bus), "");
    std::filesystem::remove_all(folder);
}

TEST(LineTiming, WireTimeAndSilence) {
    // 8N1 at 9600: 10 bits a character; a 21-byte reply takes 21.875 ms.
    EXPECT_EQ(WireTimeUs(21, {9600, 10}), 21875);
    // 8E2 at 19200: 12 bits; one character is 625 us.
    EXPECT_EQ(WireTimeUs(1, {19200, 12}), 625);
    // Rounded up: 8 bytes at 115200 are 694.4 us.
    EXPECT_EQ(WireTimeUs(8, {115200, 10}), 695);
    // Zero bytes take no time, rather than a rounding minimum.
    EXPECT_EQ(WireTimeUs(0, {115200, 10}), 0);

    // At 9600, 3.5 characters of 10 bits take 35e6/9600 = 3645.8 us, rounded up to 3646. At 115200
    // the same sum gives about 304 us, so the 1750 us floor of Modbus RTU for fast lines applies
    // instead.
    EXPECT_EQ(FrameSilenceUs({9600, 10}), 3646);    // 3.5 characters
    EXPECT_EQ(FrameSilenceUs({115200, 10}), 1750);  // the floor of fast lines
}

}  // namespace
}  // namespace veltrona::sim
