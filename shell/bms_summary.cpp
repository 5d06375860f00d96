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

// A value of the status block by its register name; a range shows `low`..`high`.
struct SummaryValue {
    const char* field;
    const char* label;
    std::string_view low;
    std::string_view high;
    const char* unit;
};
// Two values to a row, the wide pairs in the left column, so that the box keeps the width
// of the other summaries.
constexpr SummaryValue kValues[] = {
    {"eBmsPackVoltage", "Напряжение АБ", "PackVoltage", {}, "В"},
    {"eBmsStateCharge", "Заряд", "RelativeStateCharge", {}, "%"},
    {"eBmsPackCurrent", "Ток АБ", "PackCurrent", {}, "А"},
    {"eBmsCellTempRange", "Температура", "CellTempMin", "CellTempMax", "°С"},
    {"eBmsCellVoltageMin", "Мин. элемент", "CellVoltageMin", {}, "В"},
    {"eBmsCellVoltageMax", "Макс. элемент", "CellVoltageMax", {}, "В"},
};

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The status block index of a register name; the block's size when no register has it.
std::size_t StatusIndex(std::string_view name) {
    std::size_t index = 0;
    while (index < kBmsBlocks[kBmsBlockStatus].count &&
           BmsRegisterName(kBmsBlockStatus, index) != name)
        ++index;
    return index;
}

// The register as the register table shows it.
QString RegisterText(std::string_view name, std::span<const std::uint16_t> values, char separator) {
    const std::size_t index = StatusIndex(name);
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

// The widest text a value can show: every register at its largest or at its most negative.
QString WidestText(const SummaryValue& value) {
    QString widest;
    for (const std::uint16_t fill : {std::uint16_t{0xFFFF}, std::uint16_t{0x8000}}) {
        BmsBlockSet<kBmsBlockStatus> values{};
        values.fill(fill);
        const QString text = ValueText(value, values, UserDecimalSeparator());
        if (text.size() > widest.size()) widest = text;
    }
    return widest;
}

}  // namespace

BmsSummary::BmsSummary(BmsView& view, QWidget* parent)
    : QGroupBox(Utf8(DeviceKindName(kBmsIndex)), parent), view_(view) {
    setObjectName(QStringLiteral("gbBmsBox"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("imgBmsPgModbus"));
    picture_->setFixedSize(24, 24);
    ShowNamedPicture(*picture_, "24_24_MODBUS_GREY");
    grid->addWidget(picture_, 0, 0, 3, 1, Qt::AlignTop);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const int row = static_cast<int>(i) / 2;
        const int column = 1 + 2 * (static_cast<int>(i) % 2);
        grid->addWidget(new QLabel(QString::fromUtf8(kValues[i].label), this), row, column);
        values_[i] = ValueField(kValues[i].field, this);
        FitFieldTo(*values_[i], WidestText(kValues[i]));
        grid->addWidget(values_[i], row, column + 1);
    }
}

void BmsSummary::MarkPortOpened() {
    MarkBmsPortOpened(view_);
    ShowNamedPicture(*picture_, "24_24_MODBUS_RED");
}

void BmsSummary::RefreshAfterRead(std::uint16_t block) {
    ShowLinkPicture(*picture_, view_.not_available);
    for (QLineEdit* field : values_)
        ShowAvailability(*field, view_.not_available);
    // An unreachable BMS delivered nothing new.
    if (view_.not_available || block != kBmsBlockStatus) return;
    const char separator = UserDecimalSeparator();
    for (std::size_t i = 0; i < values_.size(); ++i)
        values_[i]->setText(ValueText(kValues[i], view_.status, separator));
}

}  // namespace veltrona
