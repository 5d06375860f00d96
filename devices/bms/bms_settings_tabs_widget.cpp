/*
 * Builds the four read-only BMS settings tabs (operating, voltage, temperature and current
 * protections) and reads the value a bound field shows. Each tab walks a table of SettingDefs in
 * order, splitting it into GroupDef boxes laid out in columns. Each field finds its register by
 * name in the block's map and takes its limits, decimals and formatter from the descriptor. A
 * field is recorded in BmsBoundFields only when that lookup succeeds. BmsFieldValue later turns a
 * bound field's block, index and part into a number from the view's received set. The
 * static_asserts keep each tab's group counts equal to its settings count.
 */
#include "devices/bms/bms_settings_tabs_widget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "devices/bms/bms_map.h"
#include "devices/bms/bms_view.h"
#include "link/register_sets.h"
#include "link/value_format.h"
#include "ui/numeric_field.h"

namespace veltrona {
namespace {

// Ranges of the register types, in register units, by storage code. The arrows take no step:
// the page only shows what the unit holds.
constexpr FieldLimits kU16{0, 0xFFFF, 0};
// This is the full signed 16-bit range in register units.
constexpr FieldLimits kS16{-0x8000, 0x7FFF, 0};
// The field holds 32 signed bits: an unsigned pair is offered up to its largest signed value.
constexpr FieldLimits kU32{0, std::numeric_limits<std::int32_t>::max(), 0};
// This is the full signed 32-bit range, which a signed pair can fill completely.
constexpr FieldLimits kS32{std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), 0};
// These storage codes are compared with descriptor.storage. Any other code, a low half included,
// gets the unsigned 16-bit range and the default value handling.
constexpr std::uint16_t kStorageS16 = 6;
constexpr std::uint16_t kStorageU32 = 9;
constexpr std::uint16_t kStorageS32 = 13;

// A field shows the register of its name in the tab's block, with the register's decimals.
struct SettingDef {
    // name is the register's name in the block map, as BmsRegisterIndex looks it up, not the
    // field's object name.
    const char* name;
    const char* caption;
    const char* unit;
};

// The next `count` settings of the tab, `columns` fields a row.
struct GroupDef {
    const char* title;
    // count settings are consumed in table order; columns is how many fields share a row inside
    // the box.
    std::size_t count;
    int columns;
};

constexpr SettingDef kOperating[] = {
    {"CfVoltage", "Напряжение элемента", "В"},
    {"CfVoltageTolerance", "Допуск напряжения", "В"},
    {"OvcfTime", "Время вне допуска U", "с"},
    {"CfCurrent", "Ток", "А"},
    {"CurrentTolerance", "Допуск тока", "А"},
    {"OccfTime", "Время вне допуска I", "с"},
    {"CfTime", "Время", "мин"},
    {"CurrentDelta", "Изменение тока", "А"},
    {"PrechVoltageTrh", "Порог напряжения", "В"},
    {"PrechVoltageRecovery", "Возврат напряжения", "В"},
    {"PrechCurrent", "Ток", "А"},
    {"ChargeVoltage", "Напряжение заряда", "В"},
    {"ChargeCurrent", "Ток заряда", "А"},
    {"ChargeDisableCurrent", "Ток отключения заряда", "А"},
    {"ChargeCompletionTime", "Завершение заряда", "с"},
    {"DischargeCompletionTime", "Завершение разряда", "с"},
    {"BalanceDiffTrh", "Порог разности", "В"},
    {"BalanceDiffRecovery", "Возврат разности", "В"},
    {"BalanceDiffTime", "Время по разности", "с"},
    {"BalanceVoltageTrh", "Порог напряжения", "В"},
    {"BalanceVoltageRecovery", "Возврат напряжения", "В"},
    {"BalanceCurrent", "Ток", "А"},
    {"BalanceResistor", "Резистор", "Ом"},
    {"TransitionIdleCurrent", "Ток перехода в покой", "А"},
    {"TransitionIdleTime", "Время перехода в покой", "с"},
    {"TransitionDischargeCurrent", "Ток перехода в разряд", "А"},
    {"TransitionChargeCurrent", "Ток перехода в заряд", "А"},
    {"DesignCapacity1Ah", "Ёмкость", "А*ч"},
    {"DesignCapacity1Wh", "Ёмкость", "Вт*ч"},
    {"DesignCellNumber", "Количество элементов", ""},
    {"RemainingCapacityAlarmPercent", "Порог остатка ёмкости", "%"},
    {"MaxChargeCapacityAlarmPercent", "Порог ёмкости заряда", "%"},
    {"LeakageCurrent", "Ток утечки", "А"},
};
// 8 + 3 + 5 + 7 + 4 + 6 = 33 settings, one for each entry of kOperating in order.
constexpr GroupDef kOperatingGroups[] = {
    {"Буферный режим", 8, 1}, {"Предзаряд", 3, 1}, {"Заряд и разряд", 5, 1},
    {"Балансировка", 7, 1},   {"Переходы", 4, 1},  {"Параметры АБ", 6, 1},
};

constexpr SettingDef kVoltageProtections[] = {
    {"CovTrh", "Порог", "В"},  {"CovRecovery", "Возврат", "В"},  {"CovTime", "Задержка", "с"},
    {"CuvTrh", "Порог", "В"},  {"CuvRecovery", "Возврат", "В"},  {"CuvTime", "Задержка", "с"},
    {"CovaTrh", "Порог", "В"}, {"CovaRecovery", "Возврат", "В"}, {"CovaTime", "Задержка", "с"},
    {"CuvaTrh", "Порог", "В"}, {"CuvaRecovery", "Возврат", "В"}, {"CuvaTime", "Задержка", "с"},
};
// Each group is one threshold, recovery and delay triple, laid out on a single row of three.
constexpr GroupDef kVoltageGroups[] = {
    {"Высокое напряжение элемента", 3, 3},
    {"Низкое напряжение элемента", 3, 3},
    {"Напряжение элемента выше среднего", 3, 3},
    {"Напряжение элемента ниже среднего", 3, 3},
};

constexpr SettingDef kTemperatureProtections[] = {
    {"CotTrh", "Порог", "°C"},   {"CotRecovery", "Возврат", "°C"},   {"CotTime", "Задержка", "с"},
    {"CutTrh", "Порог", "°C"},   {"CutRecovery", "Возврат", "°C"},   {"CutTime", "Задержка", "с"},
    {"CotaTrh", "Порог", "°C"},  {"CotaRecovery", "Возврат", "°C"},  {"CotaTime", "Задержка", "с"},
    {"OtaaTrh", "Порог", "°C"},  {"OtaaRecovery", "Возврат", "°C"},  {"OtaaTime", "Задержка", "с"},
    {"AotTrh", "Порог", "°C"},   {"AotRecovery", "Возврат", "°C"},   {"AotTime", "Задержка", "с"},
    {"OtambTrh", "Порог", "°C"}, {"OtambRecovery", "Возврат", "°C"}, {"OtambTime", "Задержка", ""},
    {"UtcTrh", "Порог", "°C"},   {"UtcRecovery", "Возврат", "°C"},   {"UtcTime", "Задержка", "с"},
    {"UtdTrh", "Порог", "°C"},   {"UtdRecovery", "Возврат", "°C"},   {"UtdTime", "Задержка", "с"},
};
constexpr GroupDef kTemperatureGroups[] = {
    {"Высокая температура элемента", 3, 3},      {"Низкая температура элемента", 3, 3},
    {"Температура элемента выше средней", 3, 3}, {"Средняя температура АБ выше окружающей", 3, 3},
    {"Высокая средняя температура АБ", 3, 3},    {"Высокая температура окружающей среды", 3, 3},
    {"Заряд при низкой температуре", 3, 3},      {"Разряд при низкой температуре", 3, 3},
};

constexpr SettingDef kCurrentProtections[] = {
    {"OccTrh", "Порог", "А"},
    {"OccRecovery", "Возврат", "А"},
    {"OccTime", "Задержка", "с"},
    {"OcdTrh", "Порог", "А"},
    {"OcdRecovery", "Возврат", "А"},
    {"OcdTime", "Задержка", "с"},
    {"DwdgTime", "Тайм-аут данных датчиков", "с"},
    {"OtdsTime", "Время в разряженном состоянии", "мин"},
    {"DinTime", "Время дискретного входа", "мс"},
};
constexpr GroupDef kCurrentGroups[] = {
    {"Перегрузка по току заряда", 3, 3},
    {"Перегрузка по току разряда", 3, 3},
    {"Прочие защиты", 3, 1},
};

// Adds up the settings that a tab's groups consume, for the asserts below.
constexpr std::size_t Covered(std::span<const GroupDef> groups) {
    std::size_t count = 0;
    for (const GroupDef& group : groups)
        count += group.count;
    return count;
}
static_assert(Covered(kOperatingGroups) == std::size(kOperating));
static_assert(Covered(kVoltageGroups) == std::size(kVoltageProtections));
static_assert(Covered(kTemperatureGroups) == std::size(kTemperatureProtections));
static_assert(Covered(kCurrentGroups) == std::size(kCurrentProtections));

QString Caption(const SettingDef& setting) {
    QString caption = QString::fromUtf8(setting.caption);
    // An empty unit leaves the caption bare; otherwise the unit follows a comma, as in "Резистор,
    // Ом".
    if (*setting.unit != '\0') caption += QStringLiteral(", ") + QString::fromUtf8(setting.unit);
    return caption;
}

// The register name with a trailing "Trh" written out.
std::string FieldName(std::string_view name) {
    constexpr std::string_view kShort = "Trh";
    // For example, "CovTrh" becomes "CovThreshold". Names without the suffix are returned
    // unchanged.
    if (name.ends_with(kShort)) {
        return std::string(name.substr(0, name.size() - kShort.size())) + "Threshold";
    }
    return std::string(name);
}

// The limits follow the descriptor's storage code, and any code not listed falls back to unsigned
// 16-bit.
FieldLimits LimitsOf(const RegisterDescriptor& descriptor) {
    switch (descriptor.storage) {
        case kStorageS16:
            return kS16;
        case kStorageU32:
            return kU32;
        case kStorageS32:
            return kS32;
        default:
            return kU16;
    }
}

// Puts the label in grid column 2 * column and the field in the next column, so fields of one row
// stand side by side. The field's object names use the written-out name (for example
// "eSetCovThreshold").
void AddSetting(QGridLayout& grid, int row, int column, const SettingDef& setting,
                std::uint16_t block, BmsBoundFields& bound) {
    QWidget* parent = grid.parentWidget();
    const std::string name = FieldName(setting.name);
    auto* field = new TNumericField(("eSet" + name).c_str(), ("udSet" + name).c_str(), parent);
    // The tables and the map are checked against each other by the page's tests.
    const auto index = static_cast<std::uint16_t>(BmsRegisterIndex(block, setting.name));
    const RegisterDescriptor* descriptor = BmsDescriptor(block, index);
    if (descriptor != nullptr) {
        ShowRegisterIn(*field, *descriptor);
        bound.push_back({field, block, index, BmsFieldPart::kWhole});
    }
    field->edit()->setMaximumWidth(100);
    auto* label = new QLabel(Caption(setting), parent);
    label->setBuddy(field->edit());
    grid.addWidget(label, row, 2 * column);
    grid.addWidget(field, row, 2 * column + 1);
}

// The groups in `group_columns` columns, filled top to bottom.
QWidget* SettingsTab(std::span<const SettingDef> settings, std::uint16_t block,
                     std::span<const GroupDef> groups, int group_columns, BmsBoundFields& bound,
                     QWidget* parent) {
    // The groups are laid out in ceil(groups / group_columns) rows, and group g goes to row g %
    // rows, column g / rows. For example, the operating tab's 6 groups in 2 columns fill rows 0 to
    // 2 of the left column with groups 0 to 2, and the right column with groups 3 to 5.
    auto* tab = new QWidget(parent);
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    const int rows = (static_cast<int>(groups.size()) + group_columns - 1) / group_columns;
    std::size_t next = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(groups[g].title), tab);
        auto* fields = new QGridLayout(box);
        // Narrow sides: two columns of groups hold their widest values without scrolling.
        fields->setContentsMargins(6, 2, 6, 4);
        fields->setVerticalSpacing(2);
        for (std::size_t i = 0; i < groups[g].count; ++i) {
            const int at = static_cast<int>(i);
            // next runs across all groups, so the groups must list their settings in the same
            // order as the table. Inside a box, setting i sits at row i / columns and column i %
            // columns.
            AddSetting(*fields, at / groups[g].columns, at % groups[g].columns, settings[next++],
                       block, bound);
        }
        const int index = static_cast<int>(g);
        grid->addWidget(box, index % rows, index / rows);
    }
    // The empty row under the last group takes any extra height, so the boxes stay packed at the
    // top.
    grid->setRowStretch(rows, 1);
    return tab;
}

}  // namespace

// Typing is turned off, so the field only shows what the unit holds, within the range of the
// register's type and with its decimals.
void ShowRegisterIn(TNumericField& field, const RegisterDescriptor& descriptor) {
    field.SetTypingAllowed(false);
    field.SetLimits(LimitsOf(descriptor));
    const unsigned decimals = descriptor.decimals;
    field.SetDecimals(decimals);
    // The value arrives as its 32 bits; above the signed range it must not read negative.
    if (descriptor.storage == kStorageU32) {
        // The pair's 32 bits arrive as int32 and are reinterpreted as unsigned for display. For
        // example, raw 0xFFFFFFFF with 3 decimals shows as 4294967.295 rather than a negative
        // number.
        field.SetFormatter([decimals](std::int32_t value) {
            return QString::fromStdString(FormatUnsigned(static_cast<std::uint32_t>(value),
                                                         decimals, UserDecimalSeparator()));
        });
    }
}

// Returns 0 when the register has no descriptor or has not been received yet (its index is past
// the received set). This keeps a field valid before the block arrives.
std::int32_t BmsFieldValue(const BmsView& view, const BmsBoundField& bound) {
    const std::span<const std::uint16_t> set = ReceivedSet(view, bound.block);
    const RegisterDescriptor* descriptor = BmsDescriptor(bound.block, bound.index);
    if (descriptor == nullptr || bound.index >= set.size()) return 0;
    const std::uint16_t word = set[bound.index];
    switch (bound.part) {
        // The byte parts split the raw word. For example, 0x1234 gives 0x12 = 18 for the high byte
        // and 0x34 = 52 for the low byte.
        case BmsFieldPart::kHighByte:
            return word >> 8;
        case BmsFieldPart::kLowByte:
            return word & 0xFF;
        case BmsFieldPart::kWhole:
            break;
    }
    switch (descriptor->storage) {
        case kStorageS16:
            // A signed register is sign-extended, so 0xFFFF reads as -1.
            return static_cast<std::int16_t>(word);
        case kStorageU32:
        case kStorageS32:
            // A pair is read through PairInSet and cast to 32 signed bits. An unsigned pair above
            // 0x7FFFFFFF therefore reads negative, and its field's formatter shows it unsigned
            // again.
            return static_cast<std::int32_t>(PairInSet(set, bound.index));
        default:
            // Unsigned 16-bit registers and low halves give the word as 0 to 65535.
            return word;
    }
}

QWidget* BuildBmsOperatingTab(QWidget* parent, BmsBoundFields& bound) {
    // The operating tab's six groups go in two columns; the protection tabs below stack their
    // groups in one column.
    return SettingsTab(kOperating, kBmsBlockOperating, kOperatingGroups, 2, bound, parent);
}

QWidget* BuildBmsVoltageProtectionTab(QWidget* parent, BmsBoundFields& bound) {
    // All three protection tabs read the same protection block; each shows its own part of that
    // block's registers.
    return SettingsTab(kVoltageProtections, kBmsBlockProtection, kVoltageGroups, 1, bound, parent);
}

QWidget* BuildBmsTemperatureProtectionTab(QWidget* parent, BmsBoundFields& bound) {
    return SettingsTab(kTemperatureProtections, kBmsBlockProtection, kTemperatureGroups, 1, bound,
                       parent);
}

QWidget* BuildBmsCurrentProtectionTab(QWidget* parent, BmsBoundFields& bound) {
    return SettingsTab(kCurrentProtections, kBmsBlockProtection, kCurrentGroups, 1, bound, parent);
}

}  // namespace veltrona
