#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/sim_device.h"
#include "sim/sim_options.h"

namespace veltrona::sim {

// The inverter's built-in loader, in front of a 256 KiB flash whose first 16 KiB it occupies
// itself. 0x30 opens it; open, it answers its own codes and reads of the processor
// information (registers 0..10), and nothing else. 0x20 erases the application flash, 0x21
// programs words at their byte address, 0x31 closes it. Closed, the application acknowledges
// erase, program and close without touching the flash.
class FlashLoader {
  public:
    static constexpr std::uint32_t kBase = 0x08004000;
    static constexpr std::uint32_t kSize = 0x3C000;
    static constexpr std::size_t kInfoWords = 11;

    // The first two information words are the device's type and number.
    FlashLoader(std::uint16_t type, std::uint16_t number);

    // The answer to a request at the device's address; nothing when the application's
    // registers answer it.
    std::optional<LoaderAnswer> Handle(std::span<const std::uint8_t> request);
    // A fault from now on; kOff ends all of them.
    void Apply(const LoaderFault& fault);
    // A power cycle: the loader closes, the flash stays.
    void Reset() { open_ = false; }

    bool open() const { return open_; }
    // The application flash from kBase on.
    const std::vector<std::uint8_t>& Flash() const { return flash_; }
    std::array<std::uint16_t, kInfoWords> Info() const;

  private:
    LoaderAnswer Open();
    LoaderAnswer Erase(std::uint8_t argument);
    LoaderAnswer Program(std::span<const std::uint8_t> request);
    LoaderAnswer Read(std::span<const std::uint8_t> request) const;
    // The fault that meets a program request for `address`, counted.
    LoaderFaultKind ProgramFault(std::uint32_t address);

    std::uint16_t type_;
    std::uint16_t number_;
    bool open_ = false;
    std::vector<std::uint8_t> flash_;
    // The application counts as intact until an erase, and again once programmed from the
    // base on without a gap.
    bool intact_ = true;
    bool gap_ = false;
    std::uint32_t programmed_ = 0;  // bytes from the base programmed without a gap

    std::uint32_t refuse_opens_ = 0;
    LoaderFault program_fault_;
    std::optional<std::uint32_t> fault_address_;  // the program request the fault fell on
};

}  // namespace veltrona::sim
