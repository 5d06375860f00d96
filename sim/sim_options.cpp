/*
 * Turns the words of line commands into the command structs the simulator acts on. SplitWords
 * breaks a line into words, and ParseNumber and its wrappers check each number against its range.
 * Each Parse function answers nothing when the first word is not its command, an empty string
 * after filling its output, or the reason it refused, leaving the output untouched then. The name
 * tables map devices, charger error kinds and loader faults to their values, and ReplyFaultDue
 * counts a reply fault down to the reply it hits.
 */
#include "sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace veltrona::sim {
namespace {

// A name's position is the DeviceId value that DeviceName and DeviceByName map it to.
constexpr std::string_view kDeviceNames[kDeviceCount] = {"charger", "inverter", "bms"};

constexpr NamedValue<ChargerErrorKind> kErrorKinds[] = {
    {"big", ChargerErrorKind::kBig},
    {"small", ChargerErrorKind::kSmall},
    {"close", ChargerErrorKind::kClose},
    {"err", ChargerErrorKind::kErr},
};

struct LoaderFaultName {
    std::string_view name;
    LoaderFaultKind kind;
    std::size_t numbers;  // after the name
};

// refuse-open takes one number N; the program faults take K and T, the second filling the times
// count.
constexpr LoaderFaultName kLoaderFaults[] = {
    {"refuse-open", LoaderFaultKind::kRefuseOpen, 1},
    {"drop-program", LoaderFaultKind::kDropProgram, 2},
    {"corrupt-program", LoaderFaultKind::kCorruptProgram, 2},
    {"program-exception", LoaderFaultKind::kProgramException, 1},
};

// A register value: 0 to 0xFFFF, or -32768 to -1 as two's complement.
std::optional<std::uint16_t> ParseValue(std::string_view word) {
    const bool negative = word.size() > 1 && word[0] == '-';
    if (negative) word.remove_prefix(1);
    // Negative words may reach 0x8000 so -32768 fits: -1 becomes 0x10000 - 1 = 0xFFFF and -32768
    // becomes 0x8000. A lone '-' is not treated as a sign and fails to parse.
    const auto value = ParseNumber(word, negative ? 0x8000 : 0xFFFF);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(negative ? 0x10000 - *value : *value);
}

}  // namespace

std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        // Spaces, tabs and carriage returns all separate words, so a CRLF line loses its CR. The
        // words view into `line`, which must outlive them, and a blank line gives none.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<std::uint32_t> ParseNumber(std::string_view word, std::uint32_t max) {
    int base = 10;
    // A bare "0x" is too short to take as hex, so it parses as decimal and fails on the x; "0x1F"
    // gives 31.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    // The whole word must be consumed and stay within max, so "12ab" and an empty word are
    // refused.
    if (word.empty() || ec != std::errc() || end != word.data() + word.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint8_t> ParseAddress(std::string_view word) {
    auto value = ParseNumber(word, 247);
    // Only 1 to 247 are accepted; 0, the Modbus broadcast address, is refused.
    if (!value || *value == 0) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::string_view DeviceName(DeviceId id) {
    return kDeviceNames[static_cast<std::size_t>(id)];
}

std::optional<DeviceId> DeviceByName(std::string_view name) {
    for (std::size_t i = 0; i < kDeviceCount; ++i) {
        if (kDeviceNames[i] == name) return static_cast<DeviceId>(i);
    }
    return std::nullopt;
}

bool ServesSerialSide(const SimOptions& options) {
    // False only when serving over TCP with no port, folder or COM number set.
    return !options.tcp || !options.port.empty() || !options.folder.empty() || options.com != 0;
}

bool ReplyFaultDue(ReplyFault& fault) {
    if (fault.every) return true;
    // With `every` each reply is hit. Otherwise a countdown of 3 gives false, false, true, then
    // stays at 0, which disarms it, and gives false after.
    return fault.countdown != 0 && --fault.countdown == 0;
}

std::optional<std::string> ParseChargerError(std::string_view line, ChargerErrorCommand& error) {
    const std::vector<std::string_view> w = SplitWords(line);
    if (w.empty() || w[0] != "charger-error") return std::nullopt;
    // "charger-error clear" gives kClear with code 0; otherwise "charger-error big 0x12" gives
    // {kBig, 18}.
    if (w.size() == 2 && w[1] == "clear") {
        error = {ChargerErrorKind::kClear, 0};
        return std::string();
    }
    if (w.size() != 3) return "charger-error needs big|small|close|err CODE or clear";
    const auto kind = ValueNamed(kErrorKinds, w[1]);
    if (!kind) return "unknown error kind";
    auto code = ParseNumber(w[2], 0xFFFF);
    if (!code) return "bad error code";
    error = {*kind, static_cast<std::uint16_t>(*code)};
    return std::string();
}

std::optional<std::string> ParseRegisterCommand(std::string_view line, RegisterCommand& command) {
    const std::vector<std::string_view> w = SplitWords(line);
    if (w.empty() || (w[0] != "set" && w[0] != "unset")) return std::nullopt;
    const bool set = w[0] == "set";
    // set takes DEVICE ADDRESS VALUE, unset only DEVICE ADDRESS and leaves the value empty; "set
    // bms 0x10 -2" gives {bms, 16, 0xFFFE}.
    if (w.size() != (set ? 4u : 3u)) {
        return set ? "set needs DEVICE ADDRESS VALUE" : "unset needs DEVICE ADDRESS";
    }
    const auto device = DeviceByName(w[1]);
    if (!device) return "unknown device";
    const auto address = ParseNumber(w[2], 0xFFFF);
    if (!address) return "bad register address";
    std::optional<std::uint16_t> value;
    if (set) {
        value = ParseValue(w[3]);
        if (!value) return "bad register value";
    }
    command = {*device, static_cast<std::uint16_t>(*address), value};
    return std::string();
}

std::optional<std::string> ParseLoaderFault(std::string_view line, LoaderFault& fault) {
    const std::vector<std::string_view> w = SplitWords(line);
    if (w.empty()) return std::nullopt;
    if (w[0] == "loader-faults") {
        if (w.size() != 2 || w[1] != "off") return "loader-faults needs off";
        // Off resets the fault to its default-constructed value.
        fault = {};
        return std::string();
    }
    const auto named = std::find_if(std::begin(kLoaderFaults), std::end(kLoaderFaults),
                                    [&](const LoaderFaultName& f) { return f.name == w[0]; });
    if (named == std::end(kLoaderFaults)) return std::nullopt;
    const bool program = named->kind != LoaderFaultKind::kRefuseOpen;
    if (w.size() != named->numbers + 1) {
        return std::string(named->name) + (named->numbers == 2 ? " needs K T" : " needs N");
    }
    const auto nth = ParseNumber(w[1], kMaxCountdown);
    // Faults with one number take times as 1; "drop-program 3 2" gives {kDropProgram, 3, 2}.
    const auto times = named->numbers == 2 ? ParseNumber(w[2], kMaxCountdown) : 1u;
    // A count of 0 is refused for the program faults but allowed for refuse-open.
    if (!nth || (program && *nth == 0)) return "bad count";
    if (!times || *times == 0) return "bad times";
    fault = {named->kind, *nth, *times};
    return std::string();
}

}  // namespace veltrona::sim
