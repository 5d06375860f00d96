/*
 * Turns text commands, from standard input lines or from command-line switches, into actions on a
 * CommandTarget. kCommands pairs each name with its arguments, help text and an apply function of
 * one of three kinds. Switch edits a copy of the switches through ChangeSwitches. AtStart edits
 * the start settings only while StartSettings still hands them out. The rest call the target's
 * methods directly. RunCommand finds an entry by the line's first word and gives it the whole
 * line; ApplySwitches rebuilds such lines from argv, and Usage renders the same table as help
 * text.
 */
#include "sim/sim_commands.h"

#include <algorithm>
#include <iterator>

#include "sim/network_side.h"

namespace veltrona::sim {
namespace {

using Words = std::vector<std::string_view>;

// Upper bounds handed to ParseNumber for the time scale, for every microsecond delay and for the
// line speed; the error texts below quote the same figures.
constexpr std::uint32_t kMaxTimeScale = 100'000;
constexpr std::uint32_t kMaxDelayUs = 10'000'000;
constexpr std::uint32_t kMaxBaud = 4'000'000;

constexpr const char* kNoWords = "takes nothing after it";

constexpr NamedValue<SpoiledReply> kSpoiledReplies[] = {
    {"crc", SpoiledReply::kCrc},
    {"start", SpoiledReply::kStart},
    {"address", SpoiledReply::kAddress},
};

// Counting a carriage return as blank lets lines that end in CR LF split into the same words.
bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The text after a command's name: a path, which may hold blanks.
std::string_view Rest(std::string_view line) {
    auto skip_blanks = [&] {
        while (!line.empty() && Blank(line.front()))
            line.remove_prefix(1);
    };
    skip_blanks();
    while (!line.empty() && !Blank(line.front()))
        line.remove_prefix(1);
    skip_blanks();
    while (!line.empty() && Blank(line.back()))
        line.remove_suffix(1);
    return line;
}

// "NAME" or "NAME on" (true), "NAME off" (false).
std::optional<bool> OnOff(const Words& w) {
    // A bare name means on; any word other than on or off, or more words, fails.
    if (w.size() == 1) return true;
    if (w.size() == 2 && (w[1] == "on" || w[1] == "off")) return w[1] == "on";
    return std::nullopt;
}

std::optional<RegisterRange> ParseRange(std::string_view first, std::string_view last) {
    const auto f = ParseNumber(first, 0xFFFF);
    const auto l = ParseNumber(last, 0xFFFF);
    // A first register above the last is refused; equal ends name a single register, as in
    // "exception 5 5 2".
    if (!f || !l || *f > *l) return std::nullopt;
    return RegisterRange{static_cast<std::uint16_t>(*f), static_cast<std::uint16_t>(*l)};
}

// The switches' changes, each given the command's words, its name first.

std::string Mute(const Words& w, SimSwitches& s) {
    // mute and unmute share this function: the command's name decides the flag, the second word
    // the device, whose id indexes muted.
    const auto id = w.size() == 2 ? DeviceByName(w[1]) : std::nullopt;
    if (!id) return "needs charger, inverter or bms";
    s.muted[static_cast<std::size_t>(*id)] = w[0] == "mute";
    return {};
}

std::string Turnaround(const Words& w, SimSwitches& s) {
    const auto us = w.size() == 2 ? ParseNumber(w[1], kMaxDelayUs) : std::nullopt;
    if (!us) return "needs microseconds, up to 10000000";
    s.turnaround_us = *us;
    return {};
}

// One instance per bool member of SimSwitches, picked by the pointer to that member, serves every
// on/off command.
template <bool SimSwitches::*kFlag>
std::string Flag(const Words& w, SimSwitches& s) {
    const auto on = OnOff(w);
    if (!on) return "needs on, off or nothing";
    s.*kFlag = *on;
    return {};
}

// "off" clears the option; any number within the bound, 0 included, sets it.
std::string Dribble(const Words& w, SimSwitches& s) {
    if (w.size() == 2 && w[1] == "off") {
        s.dribble_us.reset();
        return {};
    }
    const auto us = w.size() == 2 ? ParseNumber(w[1], kMaxDelayUs) : std::nullopt;
    if (!us) return "needs microseconds, up to 10000000, or off";
    s.dribble_us = *us;
    return {};
}

std::string ReplyAddress(const Words& w, SimSwitches& s) {
    if (w.size() == 2 && w[1] == "off") {
        s.reply_address.reset();
        return {};
    }
    const auto address = w.size() == 2 ? ParseAddress(w[1]) : std::nullopt;
    if (!address) return "needs an address from 1 to 247, or off";
    s.reply_address = *address;
    return {};
}

std::string TimeScale(const Words& w, SimSwitches& s) {
    // 0 is accepted; the help text gives it as stopping charger time.
    const auto scale = w.size() == 2 ? ParseNumber(w[1], kMaxTimeScale) : std::nullopt;
    if (!scale) return "needs a factor from 0 to 100000";
    s.time_scale = *scale;
    return {};
}

std::string LinkAdopt(const Words& w, SimSwitches& s) {
    if (w.size() != 2 || (w[1] != "after" && w[1] != "now")) return "needs after or now";
    s.link_adopt_now = w[1] == "now";
    return {};
}

// Takes exactly four words: F L and a code, or F L off. A rule with the same two ends is removed
// before the new one is added. So "exception 10 20 2" then "exception 10 20 3" leaves one rule
// with code 3, while "exception 10 12 2" stays a rule of its own. Code 0 is refused.
std::string Exception(const Words& w, SimSwitches& s) {
    const bool off = w.size() == 4 && w[3] == "off";
    const auto range = w.size() == 4 ? ParseRange(w[1], w[2]) : std::nullopt;
    const auto code = w.size() == 4 && !off ? ParseNumber(w[3], 0xFF) : std::nullopt;
    if (!range || (!off && (!code || *code == 0)))
        return "needs F L and a code from 1 to 255 or off";
    std::erase_if(s.exceptions, [&](const ExceptionRule& r) {
        return r.first == range->first && r.last == range->last;
    });
    if (!off) {
        s.exceptions.push_back({range->first, range->last, static_cast<std::uint8_t>(*code)});
    }
    return {};
}

// Three words add the range and four ending in off remove it. Erasing first keeps one copy of a
// range given twice; equality compares the whole range.
std::string Silent(const Words& w, SimSwitches& s) {
    const bool off = w.size() == 4 && w[3] == "off";
    const auto range = w.size() == 3 || off ? ParseRange(w[1], w[2]) : std::nullopt;
    if (!range) return "needs F L, or F L off";
    std::erase(s.silent, *range);
    if (!off) s.silent.push_back(*range);
    return {};
}

// "NAME N US", "NAME every US" (where `every` is allowed) or "NAME off".
std::string ReplyFaultWords(const Words& w, ReplyFault& fault, bool every_allowed) {
    if (w.size() == 2 && w[1] == "off") {
        fault = {};
        return {};
    }
    const bool every = every_allowed && w.size() == 3 && w[1] == "every";
    const auto countdown = every || w.size() != 3 ? std::nullopt : ParseNumber(w[1], kMaxCountdown);
    const auto delay = w.size() == 3 ? ParseNumber(w[2], kMaxDelayUs) : std::nullopt;
    if (!delay || (!every && (!countdown || *countdown == 0))) {
        return every_allowed ? "needs N US, every US or off" : "needs N US or off";
    }
    fault = {every ? 0 : *countdown, *delay, every};
    return {};
}

std::string LateReply(const Words& w, SimSwitches& s) {
    return ReplyFaultWords(w, s.late_reply, false);
}

std::string RepeatReply(const Words& w, SimSwitches& s) {
    return ReplyFaultWords(w, s.repeat_reply, true);
}

// Unlike exception and silent, only one spoil setting exists: each new one replaces the one
// before.
std::string Spoil(const Words& w, SimSwitches& s) {
    if (w.size() == 2 && w[1] == "off") {
        s.spoiled.reset();
        return {};
    }
    const auto range = w.size() == 4 ? ParseRange(w[1], w[2]) : std::nullopt;
    const auto how = w.size() == 4 ? ValueNamed(kSpoiledReplies, w[3]) : std::nullopt;
    if (!range || !how) return "needs F L crc|start|address, or off";
    s.spoiled = SpoiledWrites{*range, *how};
    return {};
}

// The start settings, each given the whole line.

std::string Folder(std::string_view line, SimOptions& o) {
    // Rest keeps a folder path that has blanks in it whole.
    const std::string_view folder = Rest(line);
    if (folder.empty()) return "needs a folder";
    o.folder = folder;
    return {};
}

std::string Com(std::string_view line, SimOptions& o) {
    const Words w = SplitWords(line);
    const auto com = w.size() == 2 ? ParseNumber(w[1], 255) : std::nullopt;
    // 0 is refused because StartSettingsError reads a com of 0 as not given.
    if (!com || *com == 0) return "needs a number from 1 to 255";
    o.com = static_cast<int>(*com);
    return {};
}

std::string Port(std::string_view line, SimOptions& o) {
    const std::string_view port = Rest(line);
    if (port.empty()) return "needs a device path";
    o.port = port;
    return {};
}

std::string Baud(std::string_view line, SimOptions& o) {
    const Words w = SplitWords(line);
    const auto baud = w.size() == 2 ? ParseNumber(w[1], kMaxBaud) : std::nullopt;
    if (!baud || *baud == 0) return "needs a line speed";
    o.baud = *baud;
    return {};
}

// HOST:PORT, an IPv6 host in brackets; localhost stands for 127.0.0.1.
std::string Tcp(std::string_view line, SimOptions& o) {
    const Words w = SplitWords(line);
    const std::size_t colon = w.size() == 2 ? w[1].rfind(':') : std::string_view::npos;
    if (colon == std::string_view::npos) return "needs HOST:PORT";
    std::string host(w[1].substr(0, colon));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host == "localhost") host = "127.0.0.1";
    const auto port = ParseNumber(w[1].substr(colon + 1), 0xFFFF);
    if (!port) return "needs a port from 0 to 65535";
    // The stand-ins are for tests on this machine: nothing beyond it may reach them.
    if (!IsLoopbackAddress(host)) return "HOST must be a loopback address (127.x.x.x or ::1)";
    o.tcp = NetworkServe{host, static_cast<std::uint16_t>(*port)};
    return {};
}

std::string ModbusTcp(std::string_view line, SimOptions& o) {
    if (SplitWords(line).size() != 1) return kNoWords;
    o.modbus_tcp = true;
    return {};
}

// How the entries apply.

template <std::string (*Change)(const Words&, SimSwitches&)>
std::string Switch(std::string_view line, CommandTarget& target) {
    // The words are split once and captured; ChangeSwitches applies them to its copy and keeps the
    // result only when the change returns no error.
    const Words w = SplitWords(line);
    return target.ChangeSwitches([&](SimSwitches& s) { return Change(w, s); });
}

template <std::string (*Set)(std::string_view, SimOptions&)>
std::string AtStart(std::string_view line, CommandTarget& target) {
    // Once serving has begun there are no settings to change, and the reply points to the switch
    // form. The first word exists because RunCommand refuses empty lines.
    SimOptions* settings = target.StartSettings();
    if (settings == nullptr) {
        const std::string name(SplitWords(line)[0]);
        return name + " is taken only at start, as the switch --" + name;
    }
    return Set(line, *settings);
}

template <DeviceId kId>
std::string MoveTo(std::string_view line, CommandTarget& target) {
    const Words w = SplitWords(line);
    // One instance per device; the address check is ParseAddress's, the same one reply-address
    // uses.
    const auto address = w.size() == 2 ? ParseAddress(w[1]) : std::nullopt;
    if (!address) return "needs an address from 1 to 247";
    target.MoveDevice(kId, *address);
    return {};
}

// The parsers below answer nothing only for another command's name, which never reaches them.

std::string Pin(std::string_view line, CommandTarget& target) {
    RegisterCommand command;
    // The parser returns an empty reason on success or an error text, and the fallback covers its
    // empty optional. set and unset share this entry; the parsed command's value tells a pin from
    // a release.
    const std::string error = ParseRegisterCommand(line, command).value_or("not a register");
    return error.empty() ? target.PinRegister(command) : error;
}

std::string ChargerError(std::string_view line, CommandTarget& target) {
    ChargerErrorCommand error;
    const std::string reason = ParseChargerError(line, error).value_or("not a charger error");
    // The error reaches the target only when it parsed; a parse reason is returned unchanged.
    if (reason.empty()) target.InjectChargerError(error);
    return reason;
}

std::string Fault(std::string_view line, CommandTarget& target) {
    LoaderFault fault;
    // Five commands share this entry, from refuse-open to loader-faults, and the parser tells them
    // apart.
    const std::string error = ParseLoaderFault(line, fault).value_or("not a loader fault");
    if (error.empty()) target.FaultLoader(fault);
    return error;
}

std::string DumpFlash(std::string_view line, CommandTarget& target) {
    // Takes the rest of the line, so a file path with blanks stays whole.
    const std::string_view path = Rest(line);
    if (path.empty()) return "needs a file";
    return target.DumpFlash(std::string(path));
}

template <bool kPlugged>
std::string PlugLine(std::string_view line, CommandTarget& target) {
    // Extra words are refused before the target is touched.
    if (SplitWords(line).size() != 1) return kNoWords;
    return target.Plug(kPlugged);
}

template <void (CommandTarget::*Do)()>
std::string Bare(std::string_view line, CommandTarget& target) {
    if (SplitWords(line).size() != 1) return kNoWords;
    (target.*Do)();
    return {};
}

// The table order is the help order. Several names share one apply function, which, or whose
// parser, tells them apart by the first word: turnaround-us and delay-us, mute and unmute, set and
// unset, and the loader faults.
constexpr CommandEntry kCommands[] = {
    {"help", "", "this text", Bare<&CommandTarget::Help>},
    {"folder", "DIR", "announce the pseudo-terminal as DIR/ports/COMN (at start only)",
     AtStart<Folder>},
    {"com", "N", "the COM number of that link, 1 to 255 (at start only)", AtStart<Com>},
    {"port", "PATH", "serve a real serial device instead of a pseudo-terminal (at start only)",
     AtStart<Port>},
    {"baud", "N", "line speed of the port (default 115200, 8N1; at start only)", AtStart<Baud>},
    {"tcp", "HOST:PORT",
     "serve the stand-ins over TCP as well, or alone without folder, com and\n"
     "port; HOST a loopback address, PORT 0 a free one (at start only)",
     AtStart<Tcp>},
    {"modbus-tcp", "",
     "the TCP side is a Modbus TCP gateway instead of passing the RTU frames as\n"
     "they are (at start only)",
     AtStart<ModbusTcp>},
    {"charger-address", "A",
     "bus address of the charger (default 1); given later, the charger moves\n"
     "there, its link block naming it",
     MoveTo<DeviceId::kCharger>},
    {"inverter-address", "A", "bus address of the inverter (default 3), as charger-address",
     MoveTo<DeviceId::kInverter>},
    {"bms-address", "A", "bus address of the BMS (default 3), as charger-address",
     MoveTo<DeviceId::kBms>},
    {"turnaround-us", "N", "pause before each reply besides its wire time (default 2000)",
     Switch<Turnaround>},
    {"delay-us", "N", "the same as turnaround-us", Switch<Turnaround>},
    {"mute", "DEVICE", "charger, inverter or bms does not answer", Switch<Mute>},
    {"unmute", "DEVICE", "it answers again", Switch<Mute>},
    {"corrupt-crc", "[on|off]", "every reply goes with a wrong CRC (on), or a right one (off)",
     Switch<Flag<&SimSwitches::corrupt_crc>>},
    {"reply-address", "A|off", "answer from address A, or from the address asked (off)",
     Switch<ReplyAddress>},
    {"exception", "F L C|off",
     "answer exception C to requests touching registers F..L; off ends it", Switch<Exception>},
    {"time-scale", "N", "charger time runs N times as fast, 0 stops it (default 1)",
     Switch<TimeScale>},
    {"wire-time", "[on|off]",
     "replies also wait out their request's wire time, as if it came in at line\n"
     "speed (a pseudo-terminal brings it at once)",
     Switch<Flag<&SimSwitches::wire_time>>},
    {"link-adopt", "after|now",
     "a written link set is taken after the reply (after, the default) or at\n"
     "once, leaving the write unanswered (now)",
     Switch<LinkAdopt>},
    {"echo", "[on|off]",
     "every byte a master sends comes back to it before any reply, as from an\n"
     "echoing adapter; a Modbus TCP gateway passes no echo on",
     Switch<Flag<&SimSwitches::echo>>},
    {"strict-baud", "[on|off]",
     "on a pseudo-terminal, requests are heard only while the master's line\n"
     "speed equals baud; at any other speed they are noise",
     Switch<Flag<&SimSwitches::strict_baud>>},
    {"dribble", "US|off",
     "every reply goes out a byte at a time, US microseconds apart (over TCP\n"
     "each byte a segment of its own)",
     Switch<Dribble>},
    {"silent", "F L [off]",
     "requests touching registers F..L get no reply and do nothing; off ends it", Switch<Silent>},
    {"late-reply", "N US|off", "the reply to the Nth request from now goes US microseconds late",
     Switch<LateReply>},
    {"repeat-reply", "N US|every US|off",
     "that reply, or every one, goes again US microseconds later", Switch<RepeatReply>},
    {"spoil", "F L HOW|off",
     "writes touching registers F..L are not carried out; their reply has a\n"
     "wrong CRC (HOW crc), echoes start 0 (start) or comes from the next\n"
     "address (address)",
     Switch<Spoil>},
    {"set", "DEVICE A V",
     "register A of charger, inverter or bms reads V (decimal, 0x hex or\n"
     "negative); the stand-in no longer computes it until unset, a master's\n"
     "write to it ends the pin",
     Pin},
    {"unset", "DEVICE A", "the stand-in computes register A again", Pin},
    {"charger-error", "KIND CODE|clear",
     "the charger's error register KIND (big, small, close or err) holds CODE;\n"
     "clear empties them all",
     ChargerError},
    {"power-cycle", "",
     "the inverter restarts: its settings and link set come back from its\n"
     "EEPROM (commands 1 and 2 save them there); its loader closes",
     Bare<&CommandTarget::PowerCycle>},
    {"dump-flash", "PATH", "writes the inverter's application flash, from 0x08004000, to PATH",
     DumpFlash},
    {"refuse-open", "N", "the inverter's loader answers its next N opens with status 0", Fault},
    {"drop-program", "K T",
     "the loader leaves the Kth program request from now unanswered and\n"
     "unwritten, that request and its resends T times in all",
     Fault},
    {"corrupt-program", "K T", "the same, answered with a wrong CRC", Fault},
    {"program-exception", "K",
     "the loader answers the Kth program request with exception 4; a program\n"
     "fault replaces the one before",
     Fault},
    {"loader-faults", "off", "ends every fault of the loader", Fault},
    {"unplug", "",
     "the line closes, as a pulled adapter; the TCP side closes the master's\n"
     "connection and refuses new ones; as a switch, the stand-ins start\n"
     "unplugged",
     PlugLine<false>},
    {"plug", "",
     "a new pseudo-terminal behind the same COM link (or the port again), as\n"
     "a re-plugged adapter; the TCP side takes connections at its port again",
     PlugLine<true>},
    {"quit", "",
     "ends the program; as a switch, once the switches before it are done,\n"
     "without serving",
     Bare<&CommandTarget::Quit>},
};

// Compares every pair at compile time, so a duplicated name fails the build instead of one entry
// hiding another in Find.
constexpr bool NamesDiffer(std::span<const CommandEntry> entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[i].name == entries[j].name) return false;
        }
    }
    return true;
}
static_assert(NamesDiffer(kCommands));

// A linear search; an empty or unknown name gives null.
const CommandEntry* Find(std::string_view name) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const CommandEntry& c) { return c.name == name; });
    return found == std::end(kCommands) ? nullptr : &*found;
}

constexpr std::string_view kUsageHead =
    "usage: veltrona-sim (--folder DIR --com N | --port PATH | --tcp HOST:PORT) [switches]\n"
    "Once serving, the program prints the path a master opens, one a line: the pseudo-\n"
    "terminal's (or --port's) first, then with --tcp the network path, tcp://HOST:PORT or\n"
    "modbus-tcp://HOST:PORT with the port taken (a free one for port 0).\n"
    "Every switch is a line command on standard input as well, and every line command a\n"
    "switch: \"--NAME ARGS\" on the command line, \"NAME ARGS\" on standard input. The switches\n"
    "act in order before the stand-ins start serving, each taking the words after it up to the\n"
    "next switch; the line commands act while they serve, each answered \"ok\" or\n"
    "\"error: REASON\".\n";

constexpr std::string_view kLoaderNotes =
    "The inverter's loader opens with 0x30 (status 1) and then answers only its own codes and\n"
    "reads of registers 0..10 (the processor information); 0x20 erases the application flash,\n"
    "0x21 programs words at their byte address (exception 2 outside the flash, 4 for bits an\n"
    "erase has not set), 0x31 closes it. A program request whose reply is dropped or corrupted\n"
    "is not carried out, so only a resend completes the flash.\n";

// The column where help texts start and where their continuation lines are indented to.
constexpr std::size_t kHelpColumn = 24;

}  // namespace

std::span<const CommandEntry> Commands() {
    return kCommands;
}

// The entry gets the whole line, not its words, because path commands take the rest of the line
// with its blanks.
std::string RunCommand(std::string_view line, CommandTarget& target) {
    const Words w = SplitWords(line);
    if (w.empty()) return "empty command";
    const CommandEntry* entry = Find(w[0]);
    if (entry == nullptr) return "unknown command";
    return entry->apply(line, target);
}

std::string ApplySwitches(int argc, const char* const* argv, CommandTarget& target) {
    for (int i = 1; i < argc;) {
        const std::string_view given = argv[i];
        // Only "-h" and words starting with "--" name a switch; anything else gets an empty name
        // and fails as unknown.
        const std::string_view name = given == "-h"             ? "help"
                                      : given.starts_with("--") ? given.substr(2)
                                                                : std::string_view();
        if (Find(name) == nullptr) return "unknown switch " + std::string(given);
        std::string line(name);
        for (++i; i < argc && !std::string_view(argv[i]).starts_with("--"); ++i) {
            line += ' ';
            line += argv[i];
        }
        // The first failing switch stops the rest, and its reason is prefixed with the switch as
        // given.
        if (const std::string error = RunCommand(line, target); !error.empty()) {
            return std::string(given) + ": " + error;
        }
    }
    return {};
}

std::string StartSettingsError(const SimOptions& settings) {
    // Checks the start settings together: modbus-tcp needs tcp, and port excludes folder and com.
    if (settings.modbus_tcp && !settings.tcp) return "--modbus-tcp needs --tcp";
    if (!settings.port.empty()) {
        return settings.folder.empty() && settings.com == 0 ? ""
                                                            : "--port excludes --folder and --com";
    }
    // With no pseudo-terminal or serial device to serve, only the network side runs, and folder
    // and com are not needed.
    if (!ServesSerialSide(settings)) return {};
    if (settings.folder.empty() || settings.com == 0) {
        return "--folder and --com are needed, or --port or --tcp";
    }
    return {};
}

std::string Usage() {
    std::string text(kUsageHead);
    for (const CommandEntry& c : kCommands) {
        std::string head = "  " + std::string(c.name);
        if (!c.args.empty()) head += " " + std::string(c.args);
        // A head of 23 characters or more leaves no two-column gap, so its help starts on the next
        // line at kHelpColumn; a shorter head is padded to it. "  help" is 6 long and gets 18
        // spaces, while "  repeat-reply N US|every US|off" has its help go below.
        if (head.size() + 2 > kHelpColumn) head += "\n";
        text += head;
        text.append(kHelpColumn - (head.back() == '\n' ? 0 : head.size()), ' ');
        for (const char ch : c.help) {
            text += ch;
            // Each line break inside a help text is followed by the same indent, so its
            // continuation lines line up under the first.
            if (ch == '\n') text.append(kHelpColumn, ' ');
        }
        text += '\n';
    }
    return text + std::string(kLoaderNotes);
}

}  // namespace veltrona::sim
