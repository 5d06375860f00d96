/*
 * Builds the charger's general page and fills it from a ChargerView. The page holds groups for
 * device identity, battery values, charged capacity, sensor lamps and the running stage, each
 * placed at a fixed geometry. Three field tables pair object names with interface-text captions
 * and units. AddRows turns each entry into a captioned row and stores the created line edit at the
 * same position in values_, capacity_ or stage_, which ShowLiveValues and ShowCommonValues then
 * address by index. Numbers take their decimals from the register descriptor. The service items
 * Label7, Edit10 and Panel1 are created hidden and stay hidden until ShowServiceItems.
 */
#include "devices/charger/charger_general_widget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "devices/charger/charger_map.h"
#include "devices/charger/charger_texts.h"
#include "devices/charger/charger_view.h"
#include "link/catalogue.h"
#include "link/value_format.h"
#include "ui/images.h"
#include "ui/interface_texts.h"

namespace veltrona {
namespace {

// Fill and outline of a lamp whose bit is set; a clear bit paints both with kLampDark.
constexpr QRgb kInputLit = 0x00FF00;
constexpr QRgb kInputLitOutline = 0x008000;
// ShowCommonValues leaves the charge-limit field untouched when the register holds this value, so
// the text from an earlier read stays.
constexpr std::uint16_t kTimeLeftAsIs = 0xFFFF;

// Interface-text indices of the units.
constexpr int kNoUnit = -1;
// Unit indices are passed to InterfaceText like caption indices, so they must stay valid text
// indices.
constexpr int kUnitVolt = 0;
constexpr int kUnitAmp = 1;
constexpr int kUnitAmpHour = 5;
constexpr int kUnitCelsius = 7;

// A table row: the object name of the value field, the InterfaceText index of its caption, and a
// unit index or kNoUnit.
struct FieldLayout {
    const char* name;
    std::size_t text;
    int unit;
};

// Order must match values_: ShowLiveValues writes index 0 as the stage name, 1 voltage, 2 current,
// 3 and 4 temperatures, 5 and 6 times. Seven entries fill the seven slots.
constexpr FieldLayout kValueFields[] = {
    {"eValueCharge", 22, kNoUnit},          {"eValueVoltageBatt", 23, kUnitVolt},
    {"eValueCurrentBatt", 24, kUnitAmp},    {"eValueTempBatt", 25, kUnitCelsius},
    {"eValueTempDevice", 26, kUnitCelsius}, {"eValueTimeStage", 27, kNoUnit},
    {"eValueTimeStageAll", 28, kNoUnit},
};
// Entries 0..2 become capacity_[0..2], which ShowLiveValues fills from the session, total and user
// registers in that order.
constexpr FieldLayout kCapacityFields[] = {
    {"eChargeLevelSes", 36, kUnitAmpHour},
    {"eChargeLevelSum", 37, kUnitAmpHour},
    {"eChargeLevelUsr", 38, kUnitAmpHour},
};
// Six entries for the six stage_ slots; index 4 is the stage time and 5 the whole-charge time.
constexpr FieldLayout kStageFields[] = {
    {"eStageVoltage", 30, kUnitVolt},        {"eStageCurrent", 31, kUnitAmp},
    {"eStageTempBattMin", 32, kUnitCelsius}, {"eStageTempBattMax", 33, kUnitCelsius},
    {"eStageTimeStage", 34, kNoUnit},        {"eStageTimeStageAll", 35, kNoUnit},
};

struct LampDef {
    const char* name;
    std::uint16_t mask;
};

// The order fixes placement: entries 0..3 go to row 0, columns 1..4, and entries 4..5, chosen by
// their output masks, go to row 1, columns 1..2.
constexpr LampDef kInputLamps[] = {
    {"shInputState1", kChrgInput1},   {"shInputState2", kChrgInput2},
    {"shInputState3", kChrgInput3},   {"shInputStateSwitch", kChrgInputSwitch},
    {"shOutputState1", kChrgOutput1}, {"shOutputState2", kChrgOutput2},
};

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Appends the unit after a comma when one is set. For example, text 23 with kUnitVolt gives "<text
// 23>, <text 0>".
QString Caption(const FieldLayout& entry) {
    QString caption = Utf8(InterfaceText(entry.text));
    if (entry.unit != kNoUnit) {
        caption += QStringLiteral(", ") + Utf8(InterfaceText(static_cast<std::size_t>(entry.unit)));
    }
    return caption;
}

// An address without a descriptor gives 0 decimals, so its value is shown as a whole number.
unsigned Decimals(std::uint16_t address) {
    const RegisterDescriptor* descriptor = ChargerDescriptorAt(address);
    return descriptor != nullptr ? descriptor->decimals : 0;
}

// Reinterprets the 32-bit pair read at `upper` as signed, so 0xFFFFFFFE shows as -2 scaled by the
// register's decimals.
QString SignedPair(const ChargerView& view, std::uint16_t upper, char separator) {
    const auto value = static_cast<std::int32_t>(ReceivedPair(view, upper));
    return QString::fromStdString(FormatSigned(value, Decimals(upper), separator));
}

QString UnsignedPair(const ChargerView& view, std::uint16_t upper, char separator) {
    return QString::fromStdString(
        FormatUnsigned(ReceivedPair(view, upper), Decimals(upper), separator));
}

// Reinterprets the raw word as two's complement: 0xFFF6 becomes -10.
std::int16_t SignedWord(const ChargerView& view, std::uint16_t address) {
    return static_cast<std::int16_t>(ReceivedWord(view, address));
}

QString SignedWordText(const ChargerView& view, std::uint16_t address, char separator) {
    return QString::fromStdString(
        FormatSigned(SignedWord(view, address), Decimals(address), separator));
}

QString UnsignedWordText(const ChargerView& view, std::uint16_t address, char separator) {
    return QString::fromStdString(
        FormatUnsigned(ReceivedWord(view, address), Decimals(address), separator));
}

// FormatDurationDays takes seconds, so the minutes are widened before multiplying: 90 minutes
// becomes 5400 seconds.
QString Minutes(std::uint16_t minutes) {
    return QString::fromStdString(FormatDurationDays(std::int64_t{minutes} * 60));
}

// A stage time of 0 means the stage runs without a limit.
QString LimitMinutes(std::uint16_t minutes) {
    return minutes == 0 ? Utf8(kChrgTextUnlimited) : Minutes(minutes);
}

// `fields` must hold at least entries.size() slots. Each row goes below whatever the grid already
// holds, since its number is read from rowCount at that moment.
void AddRows(QGridLayout& grid, std::span<const FieldLayout> entries, std::span<QLineEdit*> fields,
             QWidget* parent) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int row = grid.rowCount();
        grid.addWidget(new QLabel(Caption(entries[i]), parent), row, 0);
        fields[i] = ValueField(entries[i].name, parent);
        grid.addWidget(fields[i], row, 1);
    }
}

}  // namespace

ChargerGeneralPage::ChargerGeneralPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlGeneral"));

    // The top strip holds only the link picture, shown grey at first and reached by callers
    // through linkPicture(). The stretch keeps the picture at the left edge.
    QGroupBox* strip = Group("gbDevicesPg", QString(), {8, 4, 634, 36});
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(8, 4, 8, 4);
    imgDevicePgModbus_ = new QLabel(strip);
    imgDevicePgModbus_->setObjectName(QStringLiteral("imgDevicePgModbus"));
    imgDevicePgModbus_->setFixedSize(24, 24);
    ShowNamedPicture(*imgDevicePgModbus_, "24_24_MODBUS_GREY");
    stripRow->addWidget(imgDevicePgModbus_);
    stripRow->addStretch(1);

    QGroupBox* device =
        Group("gbDeviceDescription", QStringLiteral("Устройство"), {8, 44, 312, 94});
    auto* deviceGrid = new QGridLayout(device);
    // Three rows share a low group: the default margins would squeeze the fields flat.
    deviceGrid->setContentsMargins(8, 0, 8, 2);
    deviceGrid->setVerticalSpacing(1);
    deviceGrid->addWidget(new QLabel(QStringLiteral("Адрес"), device), 0, 0);
    eDeviceAddr_ = ValueField("eDeviceAddr", device);
    deviceGrid->addWidget(eDeviceAddr_, 0, 1);
    deviceGrid->addWidget(new QLabel(QStringLiteral("Статус"), device), 1, 0);
    eDeviceStatus_ = ValueField("eDeviceStatus", device);
    deviceGrid->addWidget(eDeviceStatus_, 1, 1);
    deviceGrid->addWidget(new QLabel(QStringLiteral("Версия ПО"), device), 2, 0);
    eDeviceFrwVersion_ = ValueField("eDeviceFrwVersion", device);
    // Sizing to a version made of four 0xFFFF parts leaves room for any version ShowCommonValues
    // can write.
    FitFieldTo(*eDeviceFrwVersion_,
               QString::fromStdString(FormatVersion(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF)));
    deviceGrid->addWidget(eDeviceFrwVersion_, 2, 1);

    QGroupBox* values = Group("gbValues", QStringLiteral("Параметры батареи"), {8, 142, 312, 303});
    auto* valuesGrid = new QGridLayout(values);
    AddRows(*valuesGrid, kValueFields, values_, values);

    QGroupBox* capacity =
        Group("gbChargeLevel", QStringLiteral("Заряженная ёмкость"), {8, 449, 312, 145});
    auto* capacityGrid = new QGridLayout(capacity);
    // Three fields and the button share a low group as well.
    capacityGrid->setVerticalSpacing(3);
    AddRows(*capacityGrid, kCapacityFields, capacity_, capacity);
    btnChargeLevelUsrClear_ = new QPushButton(QStringLiteral("Сброс"), capacity);
    btnChargeLevelUsrClear_->setObjectName(QStringLiteral("btnChargeLevelUsrClear"));
    // The clear button takes a new row under the three capacity fields, in the value column.
    capacityGrid->addWidget(btnChargeLevelUsrClear_, capacityGrid->rowCount(), 1);

    QGroupBox* inputs =
        Group("gbInputState", QStringLiteral("Состояние датчиков"), {330, 44, 312, 94});
    auto* inputGrid = new QGridLayout(inputs);
    inputGrid->addWidget(new QLabel(QStringLiteral("Входы"), inputs), 0, 0);
    inputGrid->addWidget(new QLabel(QStringLiteral("Выходы"), inputs), 1, 0);
    for (std::size_t i = 0; i < std::size(kInputLamps); ++i) {
        inputs_[i] = new TLampShape(kInputLamps[i].name, inputs);
        // Outputs are told apart by their mask: i = 4 and 5 land in row 1 at columns 1 and 2.
        const bool output = (kInputLamps[i].mask & (kChrgOutput1 | kChrgOutput2)) != 0;
        inputGrid->addWidget(inputs_[i], output ? 1 : 0,
                             output ? static_cast<int>(i) - 3 : static_cast<int>(i) + 1);
    }
    // Only columns 0..4 hold widgets, so stretching column 5 keeps the lamps packed to the left.
    inputGrid->setColumnStretch(5, 1);

    QGroupBox* stage = Group("gbStage", QStringLiteral("Настройки стадии"), {330, 142, 312, 303});
    auto* stageGrid = new QGridLayout(stage);
    AddRows(*stageGrid, kStageFields, stage_, stage);
    label7_ = new QLabel(stage);
    label7_->setObjectName(QStringLiteral("Label7"));
    edit10_ = ValueField("Edit10", stage);
    // Edit10 and Label7 take the row after the six stage rows. They stay hidden until
    // ShowServiceItems.
    const int serviceRow = stageGrid->rowCount();
    stageGrid->addWidget(label7_, serviceRow, 0);
    stageGrid->addWidget(edit10_, serviceRow, 1);
    label7_->hide();
    edit10_->hide();

    // Panel1 sits at the same size and place as the capacity group, mirrored in the right column,
    // and shows a picture. It is hidden until ShowServiceItems.
    panel1_ = new QWidget(this);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setGeometry(330, 449, 312, 145);
    auto* picture = new QLabel(panel1_);
    picture->setGeometry(0, 0, 312, 145);
    picture->setAlignment(Qt::AlignCenter);
    ShowNamedPicture(*picture, "tb_chrgnet");
    panel1_->hide();
}

// Groups are direct children of the page placed by absolute geometry. Only their contents use
// layouts.
QGroupBox* ChargerGeneralPage::Group(const char* name, const QString& title, QRect where) {
    auto* group = new QGroupBox(title, this);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(where);
    return group;
}

void ChargerGeneralPage::ShowServiceItems() {
    label7_->show();
    edit10_->show();
    panel1_->show();
}

void ChargerGeneralPage::ShowLiveValues(const ChargerView& view, char separator) {
    // Field 0 shows a stage name derived from both the found battery type and the current stage
    // code.
    values_[0]->setText(
        Utf8(StageName(ReceivedWord(view, kChrgBatteryTypeFound), ReceivedWord(view, kChrgStage))));
    values_[1]->setText(SignedPair(view, kChrgBatteryVoltage, separator));
    values_[2]->setText(SignedPair(view, kChrgChargeCurrent, separator));
    values_[3]->setText(SignedWordText(view, kChrgBatteryTemp, separator));
    // Shows the warmer of the two device sensors. For example, 412 and 455 give 455, formatted
    // with the first sensor's decimals for either value.
    const std::int16_t hottest =
        std::max(SignedWord(view, kChrgDeviceTemp1), SignedWord(view, kChrgDeviceTemp2));
    values_[4]->setText(
        QString::fromStdString(FormatSigned(hottest, Decimals(kChrgDeviceTemp1), separator)));
    values_[5]->setText(Minutes(ReceivedWord(view, kChrgStageMinutes)));
    values_[6]->setText(Minutes(ReceivedWord(view, kChrgChargeMinutes)));

    // The three capacities are 32-bit unsigned pairs read by their upper register.
    capacity_[0]->setText(UnsignedPair(view, kChrgCapacitySession, separator));
    capacity_[1]->setText(UnsignedPair(view, kChrgCapacityTotal, separator));
    capacity_[2]->setText(UnsignedPair(view, kChrgCapacityUser, separator));
}

void ChargerGeneralPage::ShowCommonValues(const ChargerView& view, char separator) {
    stage_[0]->setText(UnsignedWordText(view, kChrgRunningVoltage, separator));
    stage_[1]->setText(UnsignedWordText(view, kChrgRunningCurrent, separator));
    stage_[2]->setText(SignedWordText(view, kChrgTempMin, separator));
    stage_[3]->setText(SignedWordText(view, kChrgTempMax, separator));
    // A stage time of 0 shows the unlimited text instead of a duration.
    stage_[4]->setText(LimitMinutes(ReceivedWord(view, kChrgRunningTimeStage)));
    const std::uint16_t chargeLimit = ReceivedWord(view, kChrgChargeTimeMax);
    if (chargeLimit != kTimeLeftAsIs) stage_[5]->setText(LimitMinutes(chargeLimit));
    // Edit10 is emptied on every read; nothing shown here writes into it.
    edit10_->clear();

    const std::uint16_t lamps = ReceivedWord(view, kChrgInputs);
    for (std::size_t i = 0; i < std::size(kInputLamps); ++i) {
        // Each lamp tests its own mask bit in the one inputs register.
        const bool lit = (lamps & kInputLamps[i].mask) != 0;
        inputs_[i]->SetColours(QColor::fromRgb(lit ? kInputLit : kLampDark),
                               QColor::fromRgb(lit ? kInputLitOutline : kLampDark));
    }

    // The address the charger reports in its link settings; 0 until they have been read.
    const std::uint16_t address = ReceivedWord(view, kChrgLinkAddress);
    // A zero address leaves the previous text in the field.
    if (address != 0) eDeviceAddr_->setText(QString::number(address));
    const std::uint16_t state = ReceivedWord(view, kChrgState);
    // The state is shown as a hex byte, with DeviceStatusHint giving the explanation as a tooltip.
    eDeviceStatus_->setText(QString::fromStdString(FormatHexByte(state)));
    eDeviceStatus_->setToolTip(QString::fromStdString(DeviceStatusHint(state)));
    eDeviceFrwVersion_->setText(QString::fromStdString(
        FormatVersion(ReceivedWord(view, kChrgVersion0), ReceivedWord(view, kChrgVersion1),
                      ReceivedWord(view, kChrgVersion2), ReceivedWord(view, kChrgVersion3))));
}

// Covers the value, capacity and stage fields, 16 in all. The device address, status and version
// fields keep their look.
void ChargerGeneralPage::ShowAvailabilityColours(bool not_available) {
    for (const std::span<QLineEdit*> fields :
         {std::span<QLineEdit*>(values_), std::span<QLineEdit*>(capacity_),
          std::span<QLineEdit*>(stage_)}) {
        for (QLineEdit* field : fields)
            ShowAvailability(*field, not_available);
    }
}

}  // namespace veltrona
