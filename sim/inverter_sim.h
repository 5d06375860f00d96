#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/flash_loader.h"
#include "sim/sim_device.h"

namespace veltrona::sim {

// A UPS on a 24 V GEL battery, switched on and passing the mains through, its charger
// floating the battery. The mains is lost while its voltage is outside the input thresholds
// of the settings; a switched-on UPS then runs the load from the battery. A charge cycle
// steps bulk, absorption, equalization and float as the settings enable them. Commands in
// 0x000A..0x000C: 1 and 2 save settings and link settings, 3 sets the clock, 4 empties the
// alarm journal, 9 and 10 set the charging current and voltage within their bounds, 11 and
// 12 switch on and off, 13 starts a new cycle. Its loader (FlashLoader) shares its address.
// Its link set, written one register per request, is taken with the write of its last
// register (0x2002), after the reply; a set it cannot take is refused. A settings write outside
// the minimum and maximum blocks is refused. Writes change the RAM copy only: commands 1 and 2
// copy it to the EEPROM, from which a power cycle reloads it.
class InverterSim : public SimDevice {
  public:
    static constexpr std::size_t kSettingsCount = 55;
    static constexpr std::size_t kLinkCount = 3;

    InverterSim();
    void Advance(double seconds) override;
    void Written(std::uint16_t start, std::uint16_t count, double seconds) override;
    std::uint8_t RefuseWrite(std::uint16_t start,
                             std::span<const std::uint16_t> values) const override;
    std::optional<LinkSettings> TakeLinkChange() override;
    std::optional<LoaderAnswer> Loader(std::span<const std::uint8_t> request) override;

    // The line settings it is served with, in its link registers and its EEPROM alike.
    void SetLink(const LinkSettings& link);
    // Off and on again at `seconds`: settings and link set back to the EEPROM copies, the
    // link set then taken (TakeLinkChange); the loader closes.
    void PowerCycle(double seconds);

    FlashLoader& flash_loader() { return loader_; }
    const FlashLoader& flash_loader() const { return loader_; }

    // What it keeps outside its registers: the EEPROM copies and the alarm journal, which
    // takes one entry for each alarm the log words select as it comes on.
    const std::array<std::uint16_t, kSettingsCount>& SavedSettings() const { return saved_; }
    const std::array<std::uint16_t, kLinkCount>& SavedLink() const { return saved_link_; }
    std::size_t JournalEntries() const { return journal_; }

  private:
    // Brings the model to `seconds` without publishing it.
    void Step(double seconds);
    void Publish(double seconds);
    void Execute(std::uint16_t code, std::uint32_t parameter);
    void StartCycle();
    void EndStage();
    bool Charging() const;
    double StageLength() const;
    std::uint16_t Clamped(std::uint16_t setting, std::uint32_t value) const;

    double last_seconds_ = 0;
    double clock_ = 0;
    std::size_t stage_ = 0;
    double stage_seconds_ = 0;
    double bulk_from_ = 0;  // battery volts when the bulk stage began
    double battery_volts_ = 0;
    double on_battery_seconds_ = 0;
    std::uint16_t manage_status_ = 0;
    std::uint16_t manage_alert_ = 0;
    bool mains_low_ = false;
    bool mains_high_ = false;
    std::uint16_t operating_ = 0;
    std::uint16_t switching_ = 0;
    double switched_at_ = -1e9;
    double switched_on_at_ = -1e9;
    std::uint32_t alarms_ = 0;  // both safety words, for the journal's onsets
    std::size_t journal_ = 0;
    std::array<std::uint16_t, kSettingsCount> saved_{};
    std::array<std::uint16_t, kLinkCount> saved_link_{};
    std::optional<LinkSettings> link_change_;
    FlashLoader loader_;
};

}  // namespace veltrona::sim
