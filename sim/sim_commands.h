#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "sim/sim_options.h"

namespace veltrona::sim {

// What the switches and the line commands act on: the stand-ins, before they start serving
// (the switches) and while they serve (the line commands). The actions answer an empty string
// on success, else the reason.
class CommandTarget {
  public:
    virtual ~CommandTarget() = default;

    // The settings the stand-ins start with; null once they have started.
    virtual SimOptions* StartSettings() = 0;
    // Changes the switches as `change` does when it answers an empty string, else not at all.
    virtual std::string ChangeSwitches(const std::function<std::string(SimSwitches&)>& change) = 0;
    // The stand-in answers at `address` from now on, its link block naming it.
    virtual void MoveDevice(DeviceId id, std::uint8_t address) = 0;
    virtual std::string PinRegister(const RegisterCommand& command) = 0;
    virtual void FaultLoader(const LoaderFault& fault) = 0;
    virtual void InjectChargerError(const ChargerErrorCommand& error) = 0;
    // The inverter restarts from its EEPROM.
    virtual void PowerCycle() = 0;
    virtual std::string DumpFlash(const std::string& path) = 0;
    // The line closes as a pulled adapter, or opens again.
    virtual std::string Plug(bool plugged) = 0;
    virtual void Quit() = 0;
    virtual void Help() = 0;
};

// One switch and line command: "--NAME ARGS" on the command line, "NAME ARGS" on standard
// input. A switch takes the words after it up to the next switch.
struct CommandEntry {
    std::string_view name;
    std::string_view args;  // as the help shows them
    std::string_view help;  // lines after the first begin with a newline
    // Carries out the whole line, its name first: an empty string or the reason.
    std::string (*apply)(std::string_view line, CommandTarget& target);
};

std::span<const CommandEntry> Commands();

// Carries out one line command: an empty string, or the reason it was refused.
std::string RunCommand(std::string_view line, CommandTarget& target);

// Carries out the switches in order, each as its line command: an empty string or the reason.
std::string ApplySwitches(int argc, const char* const* argv, CommandTarget& target);

// Why the stand-ins cannot start with these settings; empty when they can.
std::string StartSettingsError(const SimOptions& settings);

// The help text: the table, then how the inverter's loader behaves.
std::string Usage();

}  // namespace veltrona::sim
