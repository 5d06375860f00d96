/*
 * Builds the BMS general page as two scrolled tabs: the pack and charge values, sensor lamps and
 * cell gauges, then the status flag lamps. While they are built, ValueGroup and LampGroup record
 * each field and lamp group with its data source in fields_ and lamps_. ShowValues and
 * ShowAvailability then only walk those records. The constructor creates cells_ in BuildPackTab,
 * and both show methods rely on it.
 */
#include "devices/bms/bms_general_widget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "devices/bms/bms_cells_widget.h"
#include "devices/bms/bms_flags.h"
#include "devices/bms/bms_view.h"
#include "link/value_format.h"
#include "ui/indicators.h"
#include "ui/scrolled.h"

namespace veltrona {
namespace {

// These values index kGroupTitles, so their order must match that array's.
enum Group : std::uint8_t { kPack, kCharge, kCellVoltages, kCellTemperatures };

constexpr const char* kGroupTitles[] = {"Параметры АБ", "Состояние заряда", "Напряжение элементов",
                                        "Температура элементов"};

// A field "e" + name. It shows the status register of that name, or, where `spread_of` names
// a cell block, the spread of that block over the pack's cells, which no register holds.
struct ValueDef {
    Group group;
    const char* name;
    const char* caption;
    const char* unit;
    // The status block here means the field shows its own register; a cell block means it shows
    // that block's spread.
    std::size_t spread_of = kBmsBlockStatus;
    const char* tooltip = nullptr;
};

constexpr ValueDef kValues[] = {
    {kPack, "DesignCapacity", "Номинальная ёмкость", "А*ч"},
    {kPack, "DesignCellNumber", "Количество элементов", ""},
    {kPack, "FrwVersion", "Версия ПО", ""},
    {kPack, "PackVoltage", "Напряжение АБ", "В"},
    {kPack, "PackCurrent", "Ток АБ", "А"},
    {kPack, "PackCurrentAverage", "Средний ток АБ", "А"},
    {kPack, "PackCurrentLeakage", "Ток утечки", "А"},
    {kPack, "ChargingVoltage", "Напряжение заряда", "В"},
    {kPack, "ChargingCurrent", "Ток заряда", "А"},
    {kPack, "TempAmbient", "Температура среды", "°С"},
    {kCellVoltages, "CellVoltageAverage", "Среднее", "В"},
    {kCellVoltages, "CellVoltageMax", "Максимальное", "В"},
    {kCellVoltages, "CellVoltageMin", "Минимальное", "В"},
    {kCellVoltages, "CellVoltageSpread", "Разброс", "В", kBmsBlockCellVoltage,
     "Вычисляется: наибольшее минус наименьшее из CellVoltage_ по DesignCellNumber элементам"},
    {kCellTemperatures, "CellTempAverage", "Средняя", "°С"},
    {kCellTemperatures, "CellTempMax", "Максимальная", "°С"},
    {kCellTemperatures, "CellTempMin", "Минимальная", "°С"},
    {kCellTemperatures, "CellTempSpread", "Разброс", "°С", kBmsBlockCellTemperature,
     "Вычисляется: наибольшая минус наименьшая из CellTemp_ по DesignCellNumber элементам"},
    {kCharge, "RelativeStateCharge", "Уровень заряда", "%"},
    {kCharge, "AbsoluteStateCharge", "Абсолютный уровень заряда", ""},
    {kCharge, "RemainingPackCapacity", "Остаточная ёмкость", "А*ч"},
    {kCharge, "FullChargeCapacity", "Ёмкость полного заряда", "А*ч"},
    {kCharge, "RunTimeEmpty", "Время до полного разряда", ""},
    {kCharge, "AverageTimeEmpty", "Среднее время до разряда", ""},
    {kCharge, "AverageTimeFull", "Время до полного заряда", ""},
    {kCharge, "CycleCount", "Количество циклов заряда", ""},
};

// A lamp list and the status word it shows: a 32-bit pair by its upper register, the flags'
// bits counted from `shift`.
struct LampDef {
    const char* name;
    const char* title;
    const char* prefix;
    std::span<const BmsFlag> flags;
    int columns;
    std::uint16_t address;
    bool pair;
    unsigned shift;
};

// These values index kLampDefs, so their order must match that array's.
enum Lamps : std::uint8_t { kSafety, kBattery, kChargeFlags, kInputs, kOutputs };

constexpr LampDef kLampDefs[] = {
    {"gbSafetyStatus", "SafetyStatus", "shSafetyStatus", kBmsSafetyFlags, 2, 0x0027, true, 0},
    {"gbBatteryStatus", "BatteryStatus", "shBatteryStatus", kBmsBatteryStatusFlags, 1, 0x0022,
     false, 0},
    {"gbChargeStatus", "ChargeStatus", "shChargeStatus", kBmsChargeStatusFlags, 1, 0x0029, false,
     0},
    {"gbDinStatus", "Входы", "shDin_", kBmsInputFlags, 2, 0x002A, false, kBmsInputShift},
    {"gbDoutStatus", "Выходы", "shDout_", kBmsOutputFlags, 2, 0x002A, false, kBmsOutputShift},
};

QString Caption(const ValueDef& value) {
    QString caption = QString::fromUtf8(value.caption);
    // An empty unit leaves only the caption; otherwise it is appended, as in "Ток АБ, А".
    if (*value.unit != '\0') caption += QStringLiteral(", ") + QString::fromUtf8(value.unit);
    return caption;
}

// Highest minus lowest of a cell block over the pack's cells, as that block's registers read.
std::string SpreadText(const BmsView& view, std::size_t block, char separator) {
    const std::size_t cells = BmsCellCount(view);
    // A pack that reports no cells shows an empty field rather than a spread of nothing.
    if (cells == 0) return {};
    const RegisterDescriptor& descriptor = *BmsDescriptor(block, 0);
    const std::span<const std::uint16_t> set = ReceivedSet(view, block).first(cells);
    const auto value = [&descriptor](std::uint16_t raw) -> std::int32_t {
        // When the descriptor's display is 2, the raw word is read as signed 16-bit, so 0xFFFF
        // counts as -1 and not 65535.
        return descriptor.display == 2 ? static_cast<std::int16_t>(raw) : raw;
    };
    std::int32_t low = value(set[0]);
    std::int32_t high = low;
    for (const std::uint16_t raw : set) {
        low = std::min(low, value(raw));
        high = std::max(high, value(raw));
    }
    // high is never below low, so the cast cannot wrap. For example, temperatures of -5 and 20
    // give 25, formatted with the descriptor's decimals.
    return FormatUnsigned(static_cast<std::uint32_t>(high - low), descriptor.decimals, separator);
}

}  // namespace

BmsGeneralPage::BmsGeneralPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlGeneral"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pcGeneral"));
    tabs->addTab(Scrolled(BuildPackTab(), tabs), QStringLiteral("Состояние АБ"));
    tabs->addTab(Scrolled(BuildFlagsTab(), tabs), QStringLiteral("Флаги состояния"));
    column->addWidget(tabs);
}

QWidget* BmsGeneralPage::ValueGroup(std::size_t group, QWidget* parent) {
    auto* box = new QGroupBox(QString::fromUtf8(kGroupTitles[group]), parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(8, 2, 8, 4);
    grid->setVerticalSpacing(2);
    int row = 0;
    for (const ValueDef& value : kValues) {
        if (value.group != group) continue;
        // The field's object name is "e" followed by the value's name, such as "eDesignCapacity".
        const QByteArray name = QByteArray("e") + value.name;
        QLineEdit* field = ValueField(name.constData(), box);
        field->setMaximumWidth(110);
        auto* label = new QLabel(Caption(value), box);
        label->setBuddy(field);
        if (value.tooltip != nullptr) {
            field->setToolTip(QString::fromUtf8(value.tooltip));
            label->setToolTip(field->toolTip());
        }
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
        // Spread fields get index 0, which ShowValues never uses for them. Status fields look up
        // their register's position in the status block.
        fields_.push_back({field, value.spread_of,
                           value.spread_of == kBmsBlockStatus
                               ? BmsRegisterIndex(kBmsBlockStatus, value.name)
                               : 0});
    }
    grid->setRowStretch(row, 1);
    return box;
}

TFlagLamps* BmsGeneralPage::LampGroup(std::size_t def, QWidget* parent) {
    const LampDef& lamps = kLampDefs[def];
    std::vector<FlagLamp> shown;
    for (const BmsFlag& flag : lamps.flags)
        shown.push_back({flag.bit, flag.caption, flag.kind == BmsFlagKind::kState});
    auto* group = new TFlagLamps(lamps.name, QString::fromUtf8(lamps.title), lamps.prefix, shown,
                                 lamps.columns, parent, ClearFlag::kDark);
    lamps_.push_back({group, def});
    return group;
}

QWidget* BmsGeneralPage::BuildPackTab() {
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    // The sensors sit under the shorter charge group, beside the pack's, so that the page fits
    // the window's default size without scrolling.
    grid->addWidget(ValueGroup(kPack, tab), 0, 0, 2, 1);
    grid->addWidget(ValueGroup(kCharge, tab), 0, 1);
    auto* sensors = new QGroupBox(QStringLiteral("Состояние датчиков"), tab);
    auto* row = new QHBoxLayout(sensors);
    row->setContentsMargins(8, 2, 8, 4);
    row->addWidget(LampGroup(kInputs, sensors));
    row->addWidget(LampGroup(kOutputs, sensors));
    grid->addWidget(sensors, 1, 1);
    grid->addWidget(ValueGroup(kCellVoltages, tab), 2, 0);
    grid->addWidget(ValueGroup(kCellTemperatures, tab), 2, 1);
    // cells_ is created here, before either show method can dereference it.
    cells_ = new BmsCellGauges(tab);
    grid->addWidget(cells_, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    return tab;
}

QWidget* BmsGeneralPage::BuildFlagsTab() {
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    // SafetyStatus spans both columns because its flags are laid out in two columns themselves.
    grid->addWidget(LampGroup(kSafety, tab), 0, 0, 1, 2);
    grid->addWidget(LampGroup(kBattery, tab), 1, 0);
    grid->addWidget(LampGroup(kChargeFlags, tab), 1, 1);
    grid->setRowStretch(2, 1);
    return tab;
}

void BmsGeneralPage::ShowAvailability(bool not_available) {
    for (const BoundField& bound : fields_)
        veltrona::ShowAvailability(*bound.field, not_available);
    cells_->ShowAvailability(not_available);
    // When the BMS becomes available again, nothing here repaints the lamps; their next ShowWord
    // from ShowValues does.
    if (!not_available) return;
    for (const BoundLamps& bound : lamps_)
        bound.lamps->ShowSilver();
}

void BmsGeneralPage::ShowValues(const BmsView& view, char separator) {
    for (const BoundField& bound : fields_) {
        const std::string text = bound.block != kBmsBlockStatus
                                     ? SpreadText(view, bound.block, separator)
                                     : BmsStatusText(view, bound.index, separator);
        bound.field->setText(QString::fromStdString(text));
    }
    for (const BoundLamps& bound : lamps_) {
        const LampDef& def = kLampDefs[bound.def];
        const std::uint32_t word =
            def.pair ? ReceivedPair(view, def.address) : ReceivedWord(view, def.address);
        // The shift moves the group's first flag to bit 0. For example, a DinDoutStatus of 0x0305
        // gives the inputs 0x0305 and the outputs 0x03.
        bound.lamps->ShowWord(word >> def.shift);
    }
    cells_->Show(view, separator);
}

}  // namespace veltrona
