/*
 * Builds the UPS model's register image and handles what the bus does to it: writes, refused
 * writes, commands, link changes, power cycles and loader requests. The constructor loads presets,
 * settings with their bounds, hidden settings and the EEPROM copies, then starts the model
 * floating on mains and publishes once. Each entry point that moves time calls Step before acting
 * and Advance (Step, then Publish) after. Commands therefore act on a model brought up to the
 * write's moment, and the published registers show their effect. saved_ and saved_link_ are the
 * EEPROM copies: the constructor, commands 1 and 2 and SetLink fill them, and PowerCycle reads
 * them back.
 */
#include "sim/inverter_sim.h"

#include <algorithm>
#include <utility>

#include "devices/inverter/inverter_blocks.h"
#include "sim/inverter_sim_registers.h"
#include "sim/inverter_sim_settings.h"
#include "sim/link_set.h"

namespace veltrona::sim {

using namespace inverter_detail;

// The loader's information starts with the device type and number of the presets.
InverterSim::InverterSim()
    : SimDevice(kInverterBlocks), loader_(kPresets[0].value, kPresets[1].value) {
    // Presets go in first. The loader, built in the initializer list, already took its type and
    // number from kPresets[0] and kPresets[1], so those two entries must stay the device type and
    // number.
    for (const Preset& p : kPresets)
        Set(p.address, p.value);
    Set32(0x0003, 20240520);
    Set32(0x0005, 7150042);
    // Each setting i fills three parallel blocks: its value at 0x3600+i, its lower bound at
    // 0x3700+i and its upper bound at 0x3800+i. The EEPROM copy starts equal to the value, so a
    // power cycle before any save restores these defaults.
    for (std::uint16_t i = 0; i < kSettingsCount; ++i) {
        Set(static_cast<std::uint16_t>(kSettingsFirst + i), kSettings[i].value);
        Set(static_cast<std::uint16_t>(kSettingsMin + i), kSettings[i].min);
        Set(static_cast<std::uint16_t>(kSettingsMax + i), kSettings[i].max);
        saved_[i] = kSettings[i].value;
    }
    // The hidden settings begin just past the 55 settings (0x3600 + 55 = 0x3637), so RefuseWrite
    // does not bound-check them.
    for (std::uint16_t i = 0; i < std::size(kHidden); ++i)
        Set(static_cast<std::uint16_t>(kHiddenFirst + i), kHidden[i]);
    // The link registers already hold the preset link, so the EEPROM link starts equal to it.
    for (std::uint16_t i = 0; i < kLinkCount; ++i)
        saved_link_[i] = Get(static_cast<std::uint16_t>(kLinkFirst + i));
    clock_ = DeviceClockNow();
    // A finished cycle: floating.
    stage_ = kFloat;
    // Bulk and absorption count as ended, matching stage_ = kFloat; the default Charge_Set leaves
    // equalization disabled.
    manage_status_ = kBulkVoltageEnd | kAbsorptionDuration;
    // The battery starts at the float voltage, 2700 / 100 = 27.0 V by default.
    battery_volts_ = Get(kSettingsFirst + kFloatVolts) / 100.0;
    // Set to on-mains directly. The first Step then sees the status switched on and the mains
    // inside its thresholds, finds no change and records no switch, so switched_at_ keeps its
    // initial value.
    operating_ = kOnMains;
    Advance(0);
}

void InverterSim::Advance(double t) {
    Step(t);
    Publish(t);
}

// Bounds come from the registers, not from kSettings, so a written bound takes effect. max(low,
// high) keeps std::clamp's precondition when the stored max lies below the min; the min then wins.
// Example: a charging current of 5000 with bounds 100..4000 gives 4000. Values beyond 16 bits are
// clamped before the narrowing cast.
std::uint16_t InverterSim::Clamped(std::uint16_t setting, std::uint32_t value) const {
    const std::uint32_t low = Get(static_cast<std::uint16_t>(kSettingsMin + setting));
    const std::uint32_t high = Get(static_cast<std::uint16_t>(kSettingsMax + setting));
    return static_cast<std::uint16_t>(std::clamp(value, low, std::max(low, high)));
}

// Runs the code written to 0x000A with the 32-bit parameter from 0x000B; unknown codes do nothing.
// Codes 9 and 10 clamp their value into bounds instead of refusing it.
void InverterSim::Execute(std::uint16_t code, std::uint32_t parameter) {
    switch (code) {
        case 1:
            for (std::uint16_t i = 0; i < kSettingsCount; ++i)
                saved_[i] = Get(static_cast<std::uint16_t>(kSettingsFirst + i));
            break;
        case 2:
            for (std::uint16_t i = 0; i < kLinkCount; ++i)
                saved_link_[i] = Get(static_cast<std::uint16_t>(kLinkFirst + i));
            break;
        case 3:
            // clock_ is a double that Step keeps advancing; Publish shows its whole seconds.
            clock_ = parameter;
            break;
        case 4:
            journal_ = 0;
            break;
        case 9:
            Set(kSettingsFirst + kChargingCurrent, Clamped(kChargingCurrent, parameter));
            break;
        case 10:
            Set(kSettingsFirst + kAbsorptionVolts, Clamped(kAbsorptionVolts, parameter));
            break;
        case 11:
            Set(kStatus, static_cast<std::uint16_t>(Get(kStatus) | kSwitchedOn));
            break;
        case 12:
            Set(kStatus, static_cast<std::uint16_t>(Get(kStatus) & ~kSwitchedOn));
            break;
        case 13:
            StartCycle();
            break;
        default:
            break;
    }
}

// Step runs before the command, so the time up to t still counts under the old settings.
void InverterSim::Written(std::uint16_t start, std::uint16_t count, double t) {
    // Settings take effect from the moment they are written.
    Step(t);
    // A command runs only when the write covers 0x000A itself; writing only the parameter does not
    // repeat the last command. The parameter may come from this same write.
    if (kCommand >= start && kCommand < start + count) Execute(Get(kCommand), Get32(kParameter));
    // The link set is decoded only when the write reaches 0x2002. Example: start 0x2000 with count
    // 2 does not trigger it, while start 0x2002 with count 1 does.
    if (start <= kLinkLast && start + count > kLinkLast) {
        link_change_ = DecodeLinkSet(Get(kLinkFirst), Get(kLinkFirst + 1), Get(kLinkLast));
    }
    Advance(t);
}

// Returns 0 to accept or kIllegalValue to refuse. Each value landing in the settings block is
// checked against the bounds currently stored, read signed for the settings in kSignedSettings.
// Example: 0xFFD8 written to offset 0x2D reads as -40, inside its bounds -40..20; read unsigned,
// it would be 65496 and refused.
std::uint8_t InverterSim::RefuseWrite(std::uint16_t start,
                                      std::span<const std::uint16_t> values) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t at = start + i;
        // Addresses outside 0x3600..0x3636 pass this check unchecked, including the bound blocks
        // and the hidden settings.
        if (at < kSettingsFirst || at >= kSettingsEnd) continue;
        const std::size_t offset = at - kSettingsFirst;
        const auto read = [&](std::uint16_t value) {
            return SignedSetting(offset) ? std::int32_t{static_cast<std::int16_t>(value)}
                                         : std::int32_t{value};
        };
        const std::int32_t value = read(values[i]);
        if (value < read(Get(static_cast<std::uint16_t>(kSettingsMin + offset))) ||
            value > read(Get(static_cast<std::uint16_t>(kSettingsMax + offset)))) {
            return kIllegalValue;
        }
    }
    // LinkSetAfterWrite gives the three link registers as they would stand after this write. A set
    // is refused only when it does not decode; with no set, the write is accepted.
    const auto link =
        LinkSetAfterWrite(kLinkFirst, start, values, [this](std::uint16_t at) { return Get(at); });
    return !link || DecodeLinkSet((*link)[0], (*link)[1], (*link)[2]) ? 0 : kIllegalValue;
}

// Writes the link registers directly, bypassing RefuseWrite, and copies them to the EEPROM so a
// power cycle keeps them. A baud without a BaudCode leaves 0x2001 as it was. Parity goes in the
// high byte of 0x2002 and stop bits in the low byte. No link change is queued.
void InverterSim::SetLink(const LinkSettings& link) {
    Set(kLinkFirst, link.address);
    if (const auto code = BaudCode(link.baud)) Set(kLinkFirst + 1, *code);
    Set(kLinkLast, static_cast<std::uint16_t>(static_cast<unsigned>(link.parity) << 8 |
                                              static_cast<unsigned>(link.stop_bits)));
    for (std::uint16_t i = 0; i < kLinkCount; ++i)
        saved_link_[i] = Get(static_cast<std::uint16_t>(kLinkFirst + i));
}

// Only the settings and link blocks reload; the status word and the clock keep their values.
void InverterSim::PowerCycle(double t) {
    Step(t);
    for (std::uint16_t i = 0; i < kSettingsCount; ++i)
        Set(static_cast<std::uint16_t>(kSettingsFirst + i), saved_[i]);
    for (std::uint16_t i = 0; i < kLinkCount; ++i)
        Set(static_cast<std::uint16_t>(kLinkFirst + i), saved_link_[i]);
    // The line it answers on afterwards, whatever a write had made of it before.
    link_change_ = DecodeLinkSet(saved_link_[0], saved_link_[1], saved_link_[2]);
    loader_.Reset();
    Advance(t);
}

// Hands a pending change out once; later calls return nothing until a write or power cycle queues
// another.
std::optional<LinkSettings> InverterSim::TakeLinkChange() {
    return std::exchange(link_change_, std::nullopt);
}

std::optional<LoaderAnswer> InverterSim::Loader(std::span<const std::uint8_t> request) {
    return loader_.Handle(request);
}

}  // namespace veltrona::sim
