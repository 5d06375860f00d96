/*
 * Builds the alarm settings tab from two bit groups side by side: one sets which safety alarms
 * shut the UPS down, the other which go to the device journal. Both groups show the bits of both
 * safety words, taken from the same text tables but from different registers. Refresh redraws both
 * groups from the link.
 */
#include "devices/inverter/inverter_alarm_settings_widget.h"

#include <QHBoxLayout>
#include <array>
#include <string_view>

#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_texts.h"

namespace veltrona {
namespace {

// With one column, each group lists its checkboxes in a single column.
constexpr int kColumns = 1;

template <std::size_t N>
std::array<std::string_view, N> Texts(const std::array<InverterAlarmBit, N>& bits) {
    std::array<std::string_view, N> texts{};
    for (std::size_t i = 0; i < N; ++i)
        texts[i] = bits[i].text;
    return texts;
}

// The 24 alarms of both words, numbered on as the word 2 bits follow the 16 of word 1.
std::vector<InverterBitBox> AlarmBoxes(std::uint16_t word1, std::uint16_t word2,
                                       const char* prefix) {
    // The texts are built once, on the first call, and both groups share them; they are views into
    // the constant bit tables.
    static const auto kWord1 = Texts(kInverterSafetyWord1Bits);
    static const auto kWord2 = Texts(kInverterSafetyWord2Bits);
    std::vector<InverterBitBox> boxes = NumberedBits(word1, prefix, 0, kWord1);
    // The second word's numbering starts at the count of word-1 texts, so its boxes continue after
    // the first word's boxes instead of starting again at 0.
    const std::vector<InverterBitBox> second = NumberedBits(word2, prefix, kWord1.size(), kWord2);
    boxes.insert(boxes.end(), second.begin(), second.end());
    return boxes;
}

}  // namespace

InverterAlarmSettingsTab::InverterAlarmSettingsTab(const InverterLink& link, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    shutdown_ = new InverterBitGroup(
        QStringLiteral("Настройки выключения"),
        AlarmBoxes(kInvSafetyWord1Shutdown, kInvSafetyWord2Shutdown, "chbSetSStatusShdn"), kColumns,
        link, this);
    log_ =
        new InverterBitGroup(QStringLiteral("Настройки журнала"),
                             AlarmBoxes(kInvSafetyWord1Log, kInvSafetyWord2Log, "chbSetSStatusLog"),
                             kColumns, link, this);
    row->addWidget(shutdown_);
    row->addWidget(log_);
}

void InverterAlarmSettingsTab::Refresh() {
    shutdown_->Show();
    log_->Show();
}

}  // namespace veltrona
