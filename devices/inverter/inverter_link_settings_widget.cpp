/*
 * Edits the inverter's link settings and buzzer mode directly in the view the link points at. Four
 * fields map onto parts of the view's link words: address and baud rate each fill a slot, parity
 * and stop bits share slot 2 as its high and low byte. An edit rewrites only its own part of the
 * word, a buzzer choice stores its index in the view's edited set, and Refresh loads both back
 * from the view. With no view, edits and Refresh do nothing.
 */
#include "devices/inverter/inverter_link_settings_widget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <string_view>

#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_slot_settings_widget.h"
#include "devices/inverter/inverter_texts.h"
#include "devices/inverter/inverter_view.h"
#include "link/catalogue.h"
#include "ui/numeric_field.h"

namespace veltrona {
namespace {

// A link field: a part of one slot of the link set (parity and stop bits share the frame
// format word, parity in its high byte).
struct LinkField {
    const char* caption;
    const char* name;
    std::size_t index;
    // The part is (word >> shift) & mask; parity reads the high byte, stop bits the low one.
    unsigned shift;
    std::uint16_t mask;
    FieldLimits limits;
    std::string_view (*text)(unsigned code);  // null: shown as the number
};
constexpr LinkField kLinkFields[] = {
    {"Адрес", "eSettingsRs485Addr", 0, 0, 0xFFFF, {1, 247, 1}, nullptr},
    {"Скорость", "eSettingsRs485Baudrate", 1, 0, 0xFFFF, {0, 5, 1}, BaudText},
    {"Чётность", "eSettingsRs485Parity", 2, 8, 0xFF, {0, 2, 1}, ParityText},
    {"Число стоп-бит", "eSettingsRs485StopBits", 2, 0, 0xFF, {0, 2, 1}, StopBitsText},
};

// Offset of the buzzer register from the control mode register, used as an index into the view's
// edited set.
constexpr std::size_t kBuzzerIndex = kInvBuzzerMode - kInvControlMode;

std::int32_t PartOf(std::uint16_t word, const LinkField& f) {
    return word >> f.shift & f.mask;
}

// Clears the part's bits, then ORs in the value cut to the part: word 0x0201 with parity 1 becomes
// 0x0101, the stop bits kept.
std::uint16_t WithPart(std::uint16_t word, const LinkField& f, std::int32_t value) {
    const auto mask = static_cast<std::uint16_t>(f.mask << f.shift);
    return static_cast<std::uint16_t>((word & ~mask) |
                                      ((static_cast<std::uint16_t>(value) << f.shift) & mask));
}

}  // namespace

InverterLinkSettingsTab::InverterLinkSettingsTab(const InverterLink& link, QWidget* parent)
    : QWidget(parent), link_(link) {
    auto* column = new QVBoxLayout(this);
    auto* linkBox = new QGroupBox(QStringLiteral("Настройки связи"), this);
    auto* grid = new QGridLayout(linkBox);
    int row = 0;
    for (const LinkField& f : kLinkFields) {
        auto* field = new TNumericField(f.name, ArrowsName(f.name).toLatin1().constData(), linkBox);
        if (f.text != nullptr) {
            field->SetFormatter([text = f.text](std::int32_t code) {
                const std::string_view shown = text(static_cast<unsigned>(code));
                return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
            });
        }
        grid->addWidget(new QLabel(QString::fromUtf8(f.caption), linkBox), row, 0);
        grid->addWidget(field, row++, 1);
        // f refers to an element of the namespace-scope table kLinkFields, which has static
        // storage, so the reference stays valid for the connection's life.
        connect(field, &TNumericField::valueEdited, this, [this, &f](std::int32_t value) {
            // With no view the edit is not stored anywhere.
            if (link_.view == nullptr) return;
            std::uint16_t& word = link_.view->link[f.index];
            word = WithPart(word, f, value);
        });
        fields_.push_back(field);
    }
    column->addWidget(linkBox);

    auto* buzzerBox = new QGroupBox(QStringLiteral("Зуммер"), this);
    auto* buzzerRow = new QGridLayout(buzzerBox);
    buzzer_ = new QComboBox(buzzerBox);
    buzzer_->setObjectName(QStringLiteral("cbSetBuzzerMode"));
    for (const std::string_view mode : kInverterBuzzerModes)
        buzzer_->addItem(QString::fromUtf8(mode.data(), static_cast<qsizetype>(mode.size())));
    buzzerRow->addWidget(new QLabel(QStringLiteral("Режим работы"), buzzerBox), 0, 0);
    buzzerRow->addWidget(buzzer_, 0, 1);
    column->addWidget(buzzerBox);
    column->addStretch(1);
    // activated, not currentIndexChanged: only the user's choice stores a mode.
    connect(buzzer_, &QComboBox::activated, this, [this](int index) {
        if (link_.view == nullptr) return;
        link_.view->edited[kBuzzerIndex] = static_cast<std::uint16_t>(index);
        buzzer_->setCurrentIndex(index);
    });
}

void InverterLinkSettingsTab::Refresh() {
    if (link_.view == nullptr) return;
    InverterView& view = *link_.view;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const LinkField& f = kLinkFields[i];
        fields_[i]->SetLimits(f.limits);
        fields_[i]->SetValue(PartOf(view.link[f.index], f));
    }
    std::uint16_t& buzzer = view.edited[kBuzzerIndex];
    // An out-of-range stored mode is reset to 0 in the view itself, not only on screen.
    if (buzzer >= kInverterBuzzerModes.size()) buzzer = 0;
    buzzer_->setCurrentIndex(buzzer);
}

}  // namespace veltrona
