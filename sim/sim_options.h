#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrona::sim {

// Index of a stand-in in the per-device arrays below.
enum class DeviceId : std::uint8_t { kCharger = 0, kInverter = 1, kBms = 2 };
inline constexpr std::size_t kDeviceCount = 3;

std::string_view DeviceName(DeviceId id);
std::optional<DeviceId> DeviceByName(std::string_view name);

// An exception code given for every read or write that touches [first, last].
struct ExceptionRule {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::uint8_t code = 0;
    bool operator==(const ExceptionRule&) const = default;
};

// Requests that touch registers [first, last].
struct RegisterRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    bool operator==(const RegisterRange&) const = default;
};

// How a spoiled write reply differs from the right one.
enum class SpoiledReply : std::uint8_t { kCrc, kStart, kAddress };

// Writes that touch registers [first, last] are not carried out, and their reply is spoiled.
struct SpoiledWrites {
    RegisterRange range;
    SpoiledReply how = SpoiledReply::kCrc;
    bool operator==(const SpoiledWrites&) const = default;
};

// A reply sent out of turn: the one to the request `countdown` requests from now (1 the next,
// 0 none), or with `every` each one, `delay_us` after it would have gone.
struct ReplyFault {
    std::uint32_t countdown = 0;
    std::uint32_t delay_us = 0;
    bool every = false;
    bool operator==(const ReplyFault&) const = default;
};

// What a test may change while the stand-ins run.
struct SimSwitches {
    std::uint32_t turnaround_us = 2000;
    bool corrupt_crc = false;
    std::optional<std::uint8_t> reply_address;
    std::vector<ExceptionRule> exceptions;
    std::array<bool, kDeviceCount> muted{};
    std::uint32_t time_scale = 1;       // how much faster than the wall clock the charger runs
    bool link_adopt_now = false;        // new line settings taken at once, the write unanswered
    std::vector<RegisterRange> silent;  // unanswered and not carried out
    ReplyFault late_reply;              // that reply goes late instead
    ReplyFault repeat_reply;            // that reply goes again later
    bool wire_time = false;             // replies also wait out their request's wire time
    std::optional<SpoiledWrites> spoiled;
    bool echo = false;         // every byte a master sends comes back to it, as from its adapter
    bool strict_baud = false;  // on a pseudo-terminal, only the master's speed equal to --baud
    std::optional<std::uint32_t> dribble_us;  // replies go a byte at a time, this far apart
    bool operator==(const SimSwitches&) const = default;
};

// Whether the fault falls on the request just framed; counts it down.
bool ReplyFaultDue(ReplyFault& fault);

// The most requests a fault may be counted ahead.
inline constexpr std::uint32_t kMaxCountdown = 1'000'000;

// One error register of the charger (ErrBig, ErrSmall, ErrCloseChrg, Err), or all of them.
enum class ChargerErrorKind : std::uint8_t { kBig, kSmall, kClose, kErr, kClear };

struct ChargerErrorCommand {
    ChargerErrorKind kind = ChargerErrorKind::kClear;
    std::uint16_t code = 0;
};

// A fault of the inverter's loader, counted from the moment it is given.
enum class LoaderFaultKind : std::uint8_t {
    kRefuseOpen,        // the next `nth` opens are answered with status 0
    kDropProgram,       // the `nth` program request gets no reply, `times` arrivals of it
    kCorruptProgram,    // the same with a wrong CRC
    kProgramException,  // the `nth` program request is answered with exception 4
    kOff,               // every fault ends
};

struct LoaderFault {
    LoaderFaultKind kind = LoaderFaultKind::kOff;
    std::uint32_t nth = 0;
    std::uint32_t times = 1;
    bool operator==(const LoaderFault&) const = default;
};

// "set DEVICE ADDRESS VALUE" pins a register of a stand-in; "unset DEVICE ADDRESS" (no value)
// lets the stand-in compute it again.
struct RegisterCommand {
    DeviceId device = DeviceId::kCharger;
    std::uint16_t address = 0;
    std::optional<std::uint16_t> value;
};

// Where the stand-ins take TCP connections: a loopback address, numeric.
struct NetworkServe {
    std::string host;
    std::uint16_t port = 0;  // 0: a free port, chosen at start
    bool operator==(const NetworkServe&) const = default;
};

struct SimOptions {
    std::string folder;
    int com = 0;       // 0 until given
    std::string port;  // a real serial device instead of a pseudo-terminal
    std::uint32_t baud = 115200;
    std::optional<NetworkServe> tcp;  // beside the serial side, or instead of a pseudo-terminal
    bool modbus_tcp = false;          // the network side is a Modbus TCP gateway
    std::array<std::uint8_t, kDeviceCount> addresses{1, 3, 3};
    SimSwitches switches;
    std::vector<RegisterCommand> registers;  // pinned at start, in order
    std::vector<LoaderFault> loader_faults;  // in order
};

// Whether the stand-ins serve a pseudo-terminal or serial device: unless only the network side
// was asked for.
bool ServesSerialSide(const SimOptions& options);

// A word of a switch or line command and what it stands for.
template <typename T>
struct NamedValue {
    std::string_view name;
    T value;
};

template <typename T, std::size_t N>
std::optional<T> ValueNamed(const NamedValue<T> (&table)[N], std::string_view name) {
    for (const NamedValue<T>& entry : table) {
        if (entry.name == name) return entry.value;
    }
    return std::nullopt;
}

// The words of a command line, blanks (a carriage return too) between them.
std::vector<std::string_view> SplitWords(std::string_view line);
// Decimal, or hexadecimal with a 0x prefix; the whole word must be the number.
std::optional<std::uint32_t> ParseNumber(std::string_view word, std::uint32_t max);
// A bus address, 1 to 247.
std::optional<std::uint8_t> ParseAddress(std::string_view word);

// Parses "charger-error big|small|close|err CODE" and "charger-error clear": nothing for a
// line that is another command, else an empty string on success or the reason.
std::optional<std::string> ParseChargerError(std::string_view line, ChargerErrorCommand& error);

// Parses "set DEVICE ADDRESS VALUE" and "unset DEVICE ADDRESS" (VALUE may be negative, as
// two's complement): nothing for another command, else an empty string or the reason.
std::optional<std::string> ParseRegisterCommand(std::string_view line, RegisterCommand& command);

// Parses "refuse-open N", "drop-program K T", "corrupt-program K T", "program-exception K"
// and "loader-faults off": nothing for another command, else an empty string or the reason.
std::optional<std::string> ParseLoaderFault(std::string_view line, LoaderFault& fault);

}  // namespace veltrona::sim
