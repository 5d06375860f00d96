#include "shell/bms_summary.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <string_view>

#include "devices/bms/bms_map.h"
#include "devices/bms/bms_view.h"
#include "devices/bus_devices.h"
#include "link/catalogue.h"
#include "link/value_format.h"
#include "ui/indicators.h"
#include "ui/numeric_field.h"

namespace veltrona {
namespace {

// A value of the status block by its register name; a range shows `low`..`high`. The field is
// as wide as the reading `widest` in each of its registers: a pack beyond 9999 V or A would be
// cut, and the box keeps the width of the other summaries.
struct SummaryValue {
    const char* field;
    const char* label;
    std::string_view low;
    std::string_view high;
    const char* unit;
    std::int32_t widest;
};
// Two values to a row. The link picture shares the first row's label cell, whose label is
// short.
constexpr SummaryValue kValues[] = {
    {"eBmsStateCharge", "Заряд", "RelativeStateCharge", {}, "%", 0xFFFF},
    {"eBmsPackVoltage", "Напряжение АБ", "PackVoltage", {}, "В", 9'999'999},
    {"eBmsCellVoltageMin", "Мин. элемент", "CellVoltageMin", {}, "В", 0xFFFF},
    {"eBmsPackCurrent", "Ток АБ", "PackCurrent", {}, "А", -9'999'999},
    {"eBmsCellVoltageMax", "Макс. элемент", "CellVoltageMax", {}, "В", 0xFFFF},
    {"eBmsCellTempRange", "Температура", "CellTempMin", "CellTempMax", "°С", -128},
};

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The register as the register table shows it.
QString RegisterText(std::string_view name, std::span<const std::uint16_t> values, char separator) {
    const std::size_t index = BmsRegisterIndex(kBmsBlockStatus, name);
    const RegisterDescriptor* descriptor = BmsDescriptor(kBmsBlockStatus, index);
    if (descriptor == nullptr) return {};
    return QString::fromStdString(FormatRegister(*descriptor, values, index, separator));
}

QString ValueText(const SummaryValue& value, std::span<const std::uint16_t> values,
                  char separator) {
    QString text = RegisterText(value.low, values, separator);
    if (!value.high.empty())
        text += QStringLiteral("..") + RegisterText(value.high, values, separator);
    return text + QStringLiteral(" ") + QString::fromUtf8(value.unit);
}

// The text the field is sized for.
QString WidestText(const SummaryValue& value) {
    BmsBlockSet<kBmsBlockStatus> values{};
    const auto raw = static_cast<std::uint32_t>(value.widest);
    for (const std::string_view name : {value.low, value.high}) {
        const std::size_t index = BmsRegisterIndex(kBmsBlockStatus, name);
        const RegisterDescriptor* descriptor = BmsDescriptor(kBmsBlockStatus, index);
        if (descriptor == nullptr) continue;
        // A pair, by its upper register, takes the low half in the register before.
        const bool pair = descriptor->display >= 3;
        values[index] = static_cast<std::uint16_t>(pair ? raw >> 16 : raw);
        if (pair) values[index - 1] = static_cast<std::uint16_t>(raw);
    }
    return ValueText(value, values, UserDecimalSeparator());
}

}  // namespace

BmsSummary::BmsSummary(BmsView& view, QWidget* parent)
    : QGroupBox(Utf8(DeviceKindName(kBmsIndex)), parent), view_(view) {
    setObjectName(QStringLiteral("gbBmsBox"));
    auto* grid = new QGridLayout(this);
    // Third in the panel's height, so the rows sit closer than in the other two.
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("imgBmsPgModbus"));
    picture_->setFixedSize(24, 24);
    ShowNamedPicture(*picture_, "24_24_MODBUS_GREY");
    grid->addWidget(picture_, 0, 0);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const int row = static_cast<int>(i) / 2;
        const bool left = i % 2 == 0;
        // Below the picture a left label takes its column too.
        const bool wide = left && row > 0;
        grid->addWidget(new QLabel(QString::fromUtf8(kValues[i].label), this), row,
                        left ? (wide ? 0 : 1) : 3, 1, wide ? 2 : 1);
        values_[i] = ValueField(kValues[i].field, this);
        // No wider than its text, so that the right column ends clear of the logo.
        values_[i]->setFixedWidth(FieldWidthFor(*values_[i], WidestText(kValues[i])));
        grid->addWidget(values_[i], row, left ? 2 : 4);
    }
    grid->setColumnStretch(5, 1);
}

void BmsSummary::MarkPortOpened() {
    MarkBmsPortOpened(view_);
    ShowNamedPicture(*picture_, "24_24_MODBUS_RED");
}

void BmsSummary::RefreshAfterRead(std::uint16_t block) {
    // A unit that answers only exceptions is no working link, and its fields keep what they had.
    const bool silent = view_.not_available || view_.refusing;
    ShowLinkPicture(*picture_, silent);
    for (QLineEdit* field : values_)
        ShowAvailability(*field, silent);
    // Until the status block has been read its set holds zeros, not readings.
    const bool read = (view_.blocks_read & (1u << kBmsBlockStatus)) != 0;
    if (silent || !read || block != kBmsBlockStatus) return;
    const char separator = UserDecimalSeparator();
    for (std::size_t i = 0; i < values_.size(); ++i)
        values_[i]->setText(ValueText(kValues[i], view_.status, separator));
}

}  // namespace veltrona
