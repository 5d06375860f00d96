/*
 * Builds the BMS settings page: a row of buttons from a table, a file-name field and seven tabs,
 * four made by the tab builders and three here from constant tables. Each numeric field made is
 * recorded in `fields_` with its register, and each mode, buzzer and alarm box in `bits_` with its
 * address, bit and sense. "Прочитать" copies the link's current view into `shown_`, and
 * `ShowSettings` walks both lists to display it. "Сохранить" writes `shown_` to a chosen INI file,
 * so it needs a "Прочитать" first.
 */
#include "devices/bms/bms_settings_widget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <limits>

#include "devices/bms/bms_flags.h"
#include "devices/bms/bms_settings_file.h"
#include "devices/bms/bms_settings_tabs_widget.h"
#include "devices/bms/bms_view.h"
#include "devices/bms/bms_window.h"
#include "devices/settings_workflow.h"
#include "link/catalogue.h"
#include "ui/file_dialog.h"
#include "ui/images.h"
#include "ui/indicators.h"
#include "ui/message_box.h"
#include "ui/numeric_field.h"
#include "ui/scrolled.h"
#include "ui/settings_panel.h"

namespace veltrona {
namespace {

// A button's object name and caption; a null name marks an empty slot of `CommandDef::buttons`,
// which `CommandGroup` leaves out.
struct ButtonDef {
    const char* name;
    const char* caption;
};

// The page reads and saves; it never opens, compares, sends or undoes.
enum class PageAction : std::uint8_t { kNone, kReceive, kSave };

// The toolbar's buttons in their order on the page; `AddButton` gives each its glyph as an icon,
// and only the two with an action get a connection.
constexpr struct {
    ButtonDef button;
    const char* glyph;
    PageAction action;
} kSettingsButtons[] = {
    {{"btnSettingsOpen", "Открыть"}, "16_16_OPEN_1", PageAction::kNone},
    {{"btnSettingsSave", "Сохранить"}, "16_16_SAVE_1", PageAction::kSave},
    {{"btnSettingsCompare", "Сравнить"}, "16_16_FIND_1", PageAction::kNone},
    {{"btnSettingsReceive", "Прочитать"}, "16_16_REDO_1", PageAction::kReceive},
    {{"btnSettingsSend", "Передать"}, "16_16_RIGHT_1", PageAction::kNone},
    {{"btnSettingsUndo", "Отменить"}, "16_16_CANCEL", PageAction::kNone},
};

// A BatteryMode option: a caption, its two choices and its bit, which selects choice `when_set`.
struct ModeDef {
    const char* caption;
    ButtonDef choices[2];
    std::uint8_t bit;
    std::uint8_t when_set;
};

// Trace `BindBit`'s last argument: a choice's box gets `c == when_set` as its sense. For "Режим
// работы" (bit 1, `when_set` 1), "Буферный" is checked while bit 1 is set and "Циклический" while
// it is clear. For the capacity unit (bit 0, `when_set` 0), "Вт*ч" is checked while bit 0 is set.
constexpr ModeDef kModes[] = {
    {"Единица ёмкости", {{"rbtnSetCapacityWh", "Вт*ч"}, {"rbtnSetCapacityAh", "А*ч"}}, 0, 0},
    {"Режим работы",
     {{"rbtnSetModeCyclic", "Циклический"}, {"rbtnSetModeFloat", "Буферный"}},
     1,
     1},
    {"Нумерация элементов",
     {{"rbtnSetCellsFromPlus", "От плюса"}, {"rbtnSetCellsFromMinus", "От минуса"}},
     2,
     1},
    {"Балансировка",
     {{"rbtnSetBalanceDiff", "По разности"}, {"rbtnSetBalanceLevel", "По уровню"}},
     3,
     1},
};
// Checked while bit 4 of BatteryMode is set; its box sits in the row under the last option.
constexpr std::uint8_t kBuzzerBit = 4;
// The alarm boxes show which SafetyStatus flags the unit logs (SafetyStatusSave, by the flags'
// bits); the options and the buzzer are bits of BatteryMode.
constexpr std::uint16_t kBatteryMode = 0x6803;
constexpr std::uint16_t kSafetyStatusSave = 0x6805;
// Storage codes from here up hold a 32-bit pair.
constexpr std::uint16_t kStoragePair = 9;

// `arrows` may be null for command fields shown as a plain line edit, since only `AddNumeric` uses
// it.
struct NumericDef {
    const char* name;
    const char* arrows;
    const char* caption;
    unsigned decimals;
    FieldLimits limits;
};

// The rate and the format word take the codes the other devices' do, shown by the same texts;
// the format word holds the parity in its high byte and the stop bits in its low one.
constexpr struct {
    // Parity and stop bits share index 2 and differ only in `part`, which picks the byte
    // `BmsFieldValue` returns.
    NumericDef field;
    std::uint16_t index;  // in the link block
    BmsFieldPart part;
    std::string_view (*text)(unsigned code);  // null: shown as the number
} kLinkFields[] = {
    {{"eSetAddrDevice", "udSetAddrDevice", "Адрес", 0, {1, 247, 0}},
     0,
     BmsFieldPart::kWhole,
     nullptr},
    {{"eSetBaudrate", "udSetBaudrate", "Скорость", 0, {0, 0xFFFF, 0}},
     1,
     BmsFieldPart::kWhole,
     BaudText},
    {{"eSetParity", "udSetParity", "Чётность", 0, {0, 0xFF, 0}},
     2,
     BmsFieldPart::kHighByte,
     ParityText},
    {{"eSetStopBits", "udSetStopBits", "Число стоп-бит", 0, {0, 0xFF, 0}},
     2,
     BmsFieldPart::kLowByte,
     StopBitsText},
};

// `kNone` has no field and puts its buttons on row 0. `kNumeric` is a numeric field with arrows.
// `kShown` is a value line edit. `kPassword` is the same edit made editable, focusable and masked.
enum class CommandField { kNone, kNumeric, kShown, kPassword };

// `field` is read only when `kind` is not `kNone`; each button whose name is null is skipped.
struct CommandDef {
    const char* title;
    CommandField kind;
    NumericDef field;
    ButtonDef buttons[2];
};

// The whole 32-bit range, shown with three decimals by the calibration field.
constexpr FieldLimits kCurrentLimits{std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max(), 1};

// Six groups, laid out by `BuildCommandsTab`. None of their fields goes into `fields_`, so
// "Прочитать" shows nothing in them, and none of their buttons is connected.
constexpr CommandDef kCommands[] = {
    {"Калибровка датчика тока",
     CommandField::kNumeric,
     {"eCmdCalibrationCurrent", "udCmdCalibrationCurrent", "Ток, А", 3, kCurrentLimits},
     {{"btnCmdCalibrationZero", "Ноль"}, {"btnCmdCalibration", "Калибровать"}}},
    {"Дата/время",
     CommandField::kShown,
     {"eCmdDateTime", nullptr, "Время устройства", 0, {}},
     {{"btnCmdDateTime", "Установить время ПК"}, {}}},
    {"Журнал аварий",
     CommandField::kNone,
     {},
     {{"btnCmdJournalRead", "Прочитать"}, {"btnCmdJournalClear", "Очистить"}}},
    {"Пароль",
     CommandField::kPassword,
     {"eCmdPassword", nullptr, "Пароль", 0, {}},
     {{"btnCmdPassword", "Ввести"}, {}}},
    {"Уровень заряда",
     CommandField::kNumeric,
     {"eCmdStateCharge", "udCmdStateCharge", "Уровень заряда, %", 0, {0, 100, 1}},
     {{"btnCmdStateCharge", "Установить"}, {}}},
    {"Количество циклов заряда",
     CommandField::kNumeric,
     {"eCmdCycleCount", "udCmdCycleCount", "Количество циклов", 0, {0, 0xFFFF, 1}},
     {{"btnCmdCycleCount", "Установить"}, {}}},
};

// Alarm boxes fill a column before the next. With 7 flags, say, `kRows` is (7 + 1) / 2 = 4, and
// flag 5 lands at row 1, column 1.
constexpr int kAlarmColumns = 2;

// Puts the caption in column 0 and the field in column 1 of `row`. Both are parented to the grid's
// widget, so the grid must already be installed on one. The label's buddy lets its mnemonic focus
// the edit.
TNumericField* AddNumeric(QGridLayout& grid, int row, const NumericDef& def) {
    QWidget* parent = grid.parentWidget();
    auto* field = new TNumericField(def.name, def.arrows, parent);
    field->SetDecimals(def.decimals);
    field->SetLimits(def.limits);
    field->edit()->setMaximumWidth(100);
    auto* label = new QLabel(QString::fromUtf8(def.caption), parent);
    label->setBuddy(field->edit());
    grid.addWidget(label, row, 0);
    grid.addWidget(field, row, 1);
    return field;
}

// Only named and captioned; a caller that wants an action connects it.
QPushButton* InertButton(const ButtonDef& def, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(def.caption), parent);
    button->setObjectName(QString::fromLatin1(def.name));
    return button;
}

// A titled box holding the field on row 0 and the buttons on row 1, spanning both columns.
QWidget* CommandGroup(const CommandDef& def, QWidget* parent) {
    auto* group = new QGroupBox(QString::fromUtf8(def.title), parent);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 2, 8, 4);
    grid->setVerticalSpacing(2);
    if (def.kind == CommandField::kNumeric) {
        AddNumeric(*grid, 0, def.field);
    } else if (def.kind != CommandField::kNone) {
        QLineEdit* field = ValueField(def.field.name, group);
        if (def.kind == CommandField::kPassword) {
            // Only the password edit is opened to typing and focus, and it echoes masked
            // characters.
            field->setReadOnly(false);
            field->setFocusPolicy(Qt::StrongFocus);
            field->setEchoMode(QLineEdit::Password);
        }
        auto* label = new QLabel(QString::fromUtf8(def.field.caption), group);
        label->setBuddy(field);
        grid->addWidget(label, 0, 0);
        grid->addWidget(field, 0, 1);
    }
    auto* buttons = new QHBoxLayout;
    for (const ButtonDef& button : def.buttons) {
        if (button.name != nullptr) buttons->addWidget(InertButton(button, group));
    }
    buttons->addStretch(1);
    // With no field the buttons move up to row 0, so the box has no empty first row.
    grid->addLayout(buttons, def.kind == CommandField::kNone ? 0 : 1, 0, 1, 2);
    return group;
}

}  // namespace

// `link_` is kept as a reference, so the `BmsLink` must outlive the page. The four tab builders
// append their fields to `fields_`, `BuildLinkTab` adds the link fields after them, and
// `BuildModesTab` fills `bits_`.
BmsSettingsPage::BmsSettingsPage(const BmsLink& link, QWidget* parent)
    : QWidget(parent), link_(link) {
    setObjectName(QStringLiteral("pnlSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);

    auto* buttons = new QHBoxLayout;
    for (const auto& def : kSettingsButtons) {
        QPushButton* button = AddButton(def.button.name, def.button.caption, def.glyph);
        if (def.action == PageAction::kReceive) {
            connect(button, &QPushButton::clicked, this, &BmsSettingsPage::ReceiveSettings);
        } else if (def.action == PageAction::kSave) {
            connect(button, &QPushButton::clicked, this, &BmsSettingsPage::SaveSettings);
        }
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // After a "Прочитать" this names where the shown values came from.
    eFileSettingsName_ = ValueField("eFileSettingsName", this);
    eFileSettingsName_->setAlignment(Qt::AlignLeft);
    column->addWidget(eFileSettingsName_);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pcDeviceSettings"));
    tabs->setUsesScrollButtons(true);
    const std::pair<QWidget*, const char*> pages[] = {
        {BuildBmsOperatingTab(tabs, fields_), "Рабочие"},
        {BuildBmsVoltageProtectionTab(tabs, fields_), "Защиты U"},
        {BuildBmsTemperatureProtectionTab(tabs, fields_), "Защиты T"},
        {BuildBmsCurrentProtectionTab(tabs, fields_), "Защиты I"},
        {BuildModesTab(), "Режимы и аварии"},
        {BuildLinkTab(), "Связь"},
        {BuildCommandsTab(), "Команды"},
    };
    // Each page is wrapped by `Scrolled`, so a tab taller than the window can be scrolled.
    for (const auto& [page, caption] : pages)
        tabs->addTab(Scrolled(page, tabs), QString::fromUtf8(caption));
    column->addWidget(tabs, 1);
}

BmsSettingsPage::~BmsSettingsPage() = default;

// The icon is set only when `LoadPicture` finds the glyph; otherwise the button shows just its
// caption.
QPushButton* BmsSettingsPage::AddButton(const char* name, const char* caption, const char* glyph) {
    QPushButton* button = InertButton({name, caption}, this);
    if (QPixmap picture; LoadPicture(QString::fromLatin1(glyph), picture)) {
        button->setIcon(QIcon(picture));
    }
    return button;
}

// One row per option: a caption and two radio buttons bound to the same BatteryMode bit with
// opposite senses, then the buzzer row. Below them is a grid of alarm boxes bound to
// SafetyStatusSave bits.
QWidget* BmsSettingsPage::BuildModesTab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(4, 4, 4, 4);

    auto* modes = new QGroupBox(QStringLiteral("Режим работы АБ"), tab);
    auto* grid = new QGridLayout(modes);
    grid->setContentsMargins(8, 2, 8, 4);
    for (std::size_t i = 0; i < std::size(kModes); ++i) {
        const int row = static_cast<int>(i);
        grid->addWidget(new QLabel(QString::fromUtf8(kModes[i].caption), modes), row, 0);
        // Each option is a pair of its own, apart from the other options' pairs.
        auto* pair = new QButtonGroup(modes);
        for (int c = 0; c < 2; ++c) {
            const ButtonDef& choice = kModes[i].choices[c];
            auto* button = new QRadioButton(QString::fromUtf8(choice.caption), modes);
            button->setObjectName(QString::fromLatin1(choice.name));
            BindBit(button, kBatteryMode, kModes[i].bit, c == kModes[i].when_set);
            pair->addButton(button);
            grid->addWidget(button, row, 1 + c);
        }
    }
    auto* buzzer = new QCheckBox(QStringLiteral("Зуммер"), modes);
    buzzer->setObjectName(QStringLiteral("cbSetBuzzer"));
    BindBit(buzzer, kBatteryMode, kBuzzerBit, true);
    grid->addWidget(buzzer, static_cast<int>(std::size(kModes)), 0);
    grid->setColumnStretch(3, 1);
    column->addWidget(modes);

    auto* alarms = new QGroupBox(QStringLiteral("Аварии"), tab);
    auto* alarmGrid = new QGridLayout(alarms);
    alarmGrid->setContentsMargins(8, 2, 8, 4);
    alarmGrid->setVerticalSpacing(2);
    // Rounds up, so an odd flag count leaves the last column one box short.
    constexpr int kRows =
        (static_cast<int>(std::size(kBmsSafetyFlags)) + kAlarmColumns - 1) / kAlarmColumns;
    for (std::size_t i = 0; i < std::size(kBmsSafetyFlags); ++i) {
        const std::string_view caption = kBmsSafetyFlags[i].caption;
        auto* box = new QCheckBox(
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), alarms);
        box->setObjectName(QStringLiteral("cbSetAlarm%1").arg(i));
        BindBit(box, kSafetyStatusSave, kBmsSafetyFlags[i].bit, true);
        const int at = static_cast<int>(i);
        // Column-major: index `at` goes to row `at % kRows`, column `at / kRows`.
        alarmGrid->addWidget(box, at % kRows, at / kRows);
    }
    column->addWidget(alarms);
    column->addStretch(1);
    return tab;
}

// One read-only numeric field per `kLinkFields` entry, each recorded against the link block with
// its index and byte part.
QWidget* BmsSettingsPage::BuildLinkTab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(4, 4, 4, 4);
    auto* group = new QGroupBox(QStringLiteral("Настройки связи"), tab);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 2, 8, 4);
    for (std::size_t i = 0; i < std::size(kLinkFields); ++i) {
        TNumericField* field = AddNumeric(*grid, static_cast<int>(i), kLinkFields[i].field);
        field->SetTypingAllowed(false);
        if (const auto text = kLinkFields[i].text) {
            // Codes with a text function are shown through it. For example, the baud field shows
            // `BaudText(code)` in place of the bare number.
            field->SetFormatter([text](std::int32_t code) {
                const std::string_view shown = text(static_cast<unsigned>(code));
                return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
            });
        }
        fields_.push_back({field, kBmsBlockLink, kLinkFields[i].index, kLinkFields[i].part});
    }
    grid->setColumnStretch(2, 1);
    column->addWidget(group);
    column->addStretch(1);
    return tab;
}

// With six commands, `rows` is (6 + 1) / 2 = 3. Groups 0–2 fill column 0 and groups 3–5 column 1;
// the stretch on row 3 keeps them at the top.
QWidget* BmsSettingsPage::BuildCommandsTab() {
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    const int rows = static_cast<int>(std::size(kCommands) + 1) / 2;
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        const int at = static_cast<int>(i);
        grid->addWidget(CommandGroup(kCommands[i], tab), at % rows, at / rows);
    }
    grid->setRowStretch(rows, 1);
    return tab;
}

// `ShowSettings` alone sets these boxes' check state, from the recorded address, bit and sense.
void BmsSettingsPage::BindBit(QAbstractButton* box, std::uint16_t address, std::uint8_t bit,
                              bool when_set) {
    // Shown, not chosen: neither the mouse nor the keyboard changes it.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    bits_.push_back({box, address, bit, when_set});
}

// Refuses, with a message, while there is no view or the unit is not available; `shown_` then
// keeps what it had.
void BmsSettingsPage::ReceiveSettings() {
    if (link_.view == nullptr || link_.view->not_available) {
        Tell(kSettingsNotAvailable);
        return;
    }
    // Allocated on the first read and overwritten after that. The copy stays fixed, so later polls
    // do not change what is shown or saved until the next "Прочитать".
    if (!shown_) shown_ = std::make_unique<BmsView>();
    *shown_ = *link_.view;
    ShowSettings();
    eFileSettingsName_->setText(QString::fromUtf8(kSettingsFromDevice));
}

// Without a prior read there is nothing to save. A cancelled dialog returns no path and nothing is
// written.
void BmsSettingsPage::SaveSettings() {
    if (!shown_) {
        Tell(kSettingsUndefined);
        return;
    }
    const auto path = ChooseFile(FileDialogKind::kSave, link_.folder,
                                 QStringLiteral("INI Files (*.ini *.INI)"), this);
    if (path) SaveBmsSettings(*path, *shown_, BoxMessages(this));
}

// Requires `shown_`; it is called only after `ReceiveSettings` has filled it.
void BmsSettingsPage::ShowSettings() {
    for (const BmsBoundField& bound : fields_)
        bound.field->SetValue(BmsFieldValue(*shown_, bound));
    for (const BoundBit& bound : bits_) {
        const RegisterDescriptor* descriptor = BmsDescriptorAt(bound.address);
        // A register whose descriptor has a pair storage code is read as 32 bits, while an unknown
        // address or any other code reads one word. For example, BatteryMode 0b10010 checks the
        // buzzer (bit 4) and "Буферный" (bit 1 set, sense true).
        const bool pair = descriptor != nullptr && descriptor->storage >= kStoragePair;
        const std::uint32_t word =
            pair ? ReceivedPair(*shown_, bound.address) : ReceivedWord(*shown_, bound.address);
        bound.box->setChecked((((word >> bound.bit) & 1U) != 0) == bound.when_set);
    }
}

// A modal box with the common message caption and a single OK button.
void BmsSettingsPage::Tell(std::string_view text) {
    ShowMessage(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
        QString::fromUtf8(kCaptionMessage.data(), static_cast<qsizetype>(kCaptionMessage.size())),
        MessageButtons::kOk, this);
}

}  // namespace veltrona
