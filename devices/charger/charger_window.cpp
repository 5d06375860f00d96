/*
 * Drives the charger window: a page toolbar over a stack of table, general, settings, placeholder
 * error-list, error-log and chart pages, then a control panel of three lamps with the charge and
 * clear-errors buttons, then a five-panel status bar. The main window feeds it through
 * RefreshAfterRead and RefreshAfterWrite after each transaction. These read the ChargerView that
 * Attach supplies and push its values to the pages, chart, error tooltip and error log. A read
 * also turns the state registers into lamp states in indicators_, and a 16 ms timer turns those
 * into colours, so blinking runs apart from the read rate. Until Attach, link_ holds no view, so
 * refreshes return at once and the buttons only show the not-available message.
 */
#include "devices/charger/charger_window.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "devices/charger/charger_error_widget.h"
#include "devices/charger/charger_general_widget.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_service_widget.h"
#include "devices/charger/charger_settings_widget.h"
#include "devices/charger/charger_table_widget.h"
#include "devices/charger/charger_texts.h"
#include "devices/charger/charger_view.h"
#include "link/block_helpers.h"
#include "link/value_format.h"
#include "stats/device_chart.h"
#include "stats/device_chart_page.h"
#include "ui/page_tool_bar.h"
#include "ui/wall_time.h"

namespace veltrona {
namespace {

// About 16 ms a tick: a slow blink of 32 ticks lit and 32 dark, a fast one of 16 and 16.
constexpr int kLampTickMillis = 16;
// Tick-counter bits tested by TickLamps: bit 5 flips every 32 ticks and bit 4 every 16, so at 16
// ms a tick a slow blink is about 512 ms lit then 512 ms dark, and a fast one about 256 ms each.
constexpr std::uint32_t kSlowPhase = 0x20;
constexpr std::uint32_t kFastPhase = 0x10;
constexpr int kStatusPanelWidth = 100;
// Index of the last of the five status panels, which shows command answers and the settings page's
// messages.
constexpr int kCommandStatusPanel = 4;

struct LampColours {
    QRgb fill;
    QRgb outline;
};
// Lit colours per lamp, indexed by the Lamp enum; a dark lamp takes kLampDark for both fill and
// outline.
constexpr LampColours kLampLit[] = {
    {0x00FF00, 0x008000},  // activity
    {0xFFFF00, 0x000000},  // stage
    {0xFF0000, 0x800000},  // error
};
constexpr const char* kLampNames[] = {"shDeviceActive", "shDeviceSleep", "shDeviceError"};
constexpr const char* kLampPictures[] = {"imgDeviceActive", "imgDeviceSleep", "imgDeviceError"};

constexpr std::size_t kGeneralButton = 1;

// Same order as kSeriesRegisters: AddChartPoints adds one value per register in that order, so the
// two arrays must stay aligned.
constexpr const char* kSeriesTitles[] = {"Ток заряда", "Напряжение АБ", "Температура АБ",
                                         "Температура прибора 1", "Температура прибора 2"};
constexpr std::uint16_t kSeriesRegisters[] = {kChrgChargeCurrent, kChrgBatteryVoltage,
                                              kChrgBatteryTemp, kChrgDeviceTemp1, kChrgDeviceTemp2};

QString Utf8(std::string_view text) {
    // Built from pointer and length, so the view need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The error summary's line: kind label padded to 12 characters, then the text.
QString SummaryLine(std::size_t kind, std::uint16_t code) {
    // leftJustified pads a short label with spaces but does not cut a longer one, which then runs
    // straight into the error text.
    return Utf8(ErrorKindLabel(kind)).leftJustified(12) + Utf8(ChargerErrorText(kind, code));
}

DeviceDateTime LocalNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday; subtracting one gives 0 for Monday up
    // to 6 for Sunday.
    return DeviceDateTime{date.year(), date.month(),  date.day(),   date.dayOfWeek() - 1,
                          time.hour(), time.minute(), time.second()};
}

}  // namespace

TFormChrgNet::TFormChrgNet()
    : TDraggedWindow("FormChrgNet", QStringLiteral("Тарволен"), {700, 746}, {650, 720}) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    stack_ = new QStackedWidget(this);
    table_ = new ChargerTablePage(stack_);
    general_ = new ChargerGeneralPage(stack_);
    settings_ = new ChargerSettingsPage(link_, stack_);
    auto* errorList = new QWidget(stack_);
    errorList->setObjectName(QStringLiteral("pnlErrorList"));
    errors_ = new ChargerErrorPage(stack_);
    // Listed in the order of kDevicePageButtons, whose entries 0 and 3 the lines below pick out as
    // the table and error-list buttons; the error-list page is an empty placeholder widget.
    const std::array<QWidget*, std::size(kDevicePageButtons)> pages = {
        table_, general_, settings_, errorList, errors_, BuildStatPage()};
    QToolBar* toolBar = NewPageToolBar("tbChrgNetDevice", kDevicePageButtons, pages, *stack_, this);
    const QList<QAction*> buttons = PageButtons(*toolBar);
    tbtnTable_ = buttons[0];
    tbtnDeviceErrorList_ = buttons[3];
    // The table and error-list buttons stay hidden until ShowServiceItems.
    tbtnTable_->setVisible(false);
    tbtnDeviceErrorList_->setVisible(false);
    column->addWidget(toolBar);
    // statusPanels_ is filled further down; the lambda reads it only when the settings page emits
    // its message.
    connect(settings_, &ChargerSettingsPage::statusMessage, this,
            [this](const QString& text) { statusPanels_[kCommandStatusPanel]->setText(text); });
    column->addWidget(stack_, 1);
    column->addWidget(BuildControlPanel());

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("sbChrgNet"));
    bar->setSizeGripEnabled(false);
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("sbChrgNetPanel%1").arg(i));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setMinimumWidth(kStatusPanelWidth);
        // The last panel carries the command status line and takes the rest of the bar.
        if (i + 1 < statusPanels_.size()) panel->setFixedWidth(kStatusPanelWidth);
        bar->addWidget(panel, i + 1 < statusPanels_.size() ? 0 : 1);
        statusPanels_[i] = panel;
    }
    column->addWidget(bar);

    // The general page opens first: its button is checked and the stack is switched to it
    // directly.
    buttons[kGeneralButton]->setChecked(true);
    stack_->setCurrentWidget(general_);

    // The lambdas read link_ at click time, so buttons wired here act on whatever link Attach
    // supplies later.
    connect(general_->clearCapacityButton(), &QPushButton::clicked, this,
            [this] { AskClearUserCapacity(link_, this); });

    tmrLight_.setObjectName(QStringLiteral("tmrLight"));
    tmrLight_.setParent(this);
    tmrLight_.setInterval(kLampTickMillis);
    connect(&tmrLight_, &QTimer::timeout, this, &TFormChrgNet::TickLamps);
    // The timer runs for the window's whole life, so lamps keep blinking in their last states even
    // when no reads arrive.
    tmrLight_.start();
}

TFormChrgNet::~TFormChrgNet() = default;

void TFormChrgNet::Attach(const ChargerLink& link) {
    link_ = link;
    // Chart exports go to the same folder the settings file dialogs start in.
    chart_->setExportFolder(link.folder);
}

QWidget* TFormChrgNet::BuildStatPage() {
    QStringList titles;
    for (const char* title : kSeriesTitles)
        titles << QString::fromUtf8(title);
    return NewChartPage(titles, "ChrgNet", stack_, chart_);
}

QWidget* TFormChrgNet::BuildControlPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlControlDevice"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    // One lamp shape and one picture per lamp, in Lamp order; only the error lamp's picture is
    // kept, since its tooltip carries the error summary.
    for (std::size_t i = 0; i < lamps_.size(); ++i) {
        lamps_[i] = new TLampShape(kLampNames[i], panel);
        auto* picture = new QLabel(panel);
        picture->setObjectName(QString::fromLatin1(kLampPictures[i]));
        picture->setFixedSize(24, 24);
        row->addWidget(lamps_[i]);
        row->addWidget(picture);
        row->addSpacing(12);
        if (i == kLampError) imgDeviceError_ = picture;
    }
    // Stays "unknown" until the first live read runs ShowErrorSummary.
    imgDeviceError_->setToolTip(QStringLiteral("Не известно"));
    row->addStretch(1);

    btnDeviceClearError_ = new QPushButton(QStringLiteral("Сброс ошибок"), panel);
    btnDeviceClearError_->setObjectName(QStringLiteral("btnDeviceClearError"));
    // Shown by ShowErrorSummary only while the state register's clearable-error bit is set.
    btnDeviceClearError_->hide();
    auto* on = new QPushButton(QStringLiteral("Включить"), panel);
    on->setObjectName(QStringLiteral("btnDeviceOn"));
    auto* off = new QPushButton(QStringLiteral("Отключить"), panel);
    off->setObjectName(QStringLiteral("btnDeviceOff"));
    row->addWidget(btnDeviceClearError_);
    row->addWidget(on);
    row->addWidget(off);

    // Charge on asks for confirmation first; charge off is queued without a question.
    connect(on, &QPushButton::clicked, this, [this] { AskChargeOn(link_, this); });
    connect(off, &QPushButton::clicked, this, [this] { GiveChargeOff(link_, this); });
    connect(btnDeviceClearError_, &QPushButton::clicked, this,
            [this] { AskClearErrors(link_, this); });
    return panel;
}

void TFormChrgNet::ShowServiceItems() {
    // Nothing here hides these items again.
    extended_ = true;
    tbtnTable_->setVisible(true);
    tbtnDeviceErrorList_->setVisible(true);
    general_->ShowServiceItems();
    settings_->ShowServiceItems();
}

void TFormChrgNet::MarkPortOpened() {
    // Resets the view's availability and calibration flags, then shows the red link picture until
    // a read reports back.
    if (link_.view != nullptr) MarkChargerPortOpened(*link_.view);
    settings_->servicePage().MarkPortOpened();
    ShowNamedPicture(*general_->linkPicture(), "24_24_MODBUS_RED");
}

void TFormChrgNet::ShowLinkState() {
    if (link_.view != nullptr) ShowLinkPicture(*general_->linkPicture(), link_.view->not_available);
}

void TFormChrgNet::RefreshAfterRead(const TransactionReport& report) {
    const std::uint16_t block = report.block;
    ChargerView* view = link_.view;
    if (view == nullptr) return;
    // Link picture and availability colours update on every reply, failed ones included, before
    // the early return below.
    ShowLinkState();
    general_->ShowAvailabilityColours(view->not_available);
    // An unreachable charger delivered nothing: the values shown stay as they were.
    if (view->not_available) return;

    const char separator = UserDecimalSeparator();
    // The table takes the reply's register range within the block and the user's decimal
    // separator.
    table_->model().RefreshReceived(*view, block, TransactionFirst(report), report.count,
                                    separator);
    // Live-block replies carry the command answer, calibration state, error registers and measured
    // values, so those parts update only then; the chart gets one point per live read, stamped
    // with the reply time rather than the present time.
    if (block == kChargerBlockLive) {
        if (const std::optional<std::string> status = TakeCommandAnswer(*link_.inbox, *view)) {
            statusPanels_[kCommandStatusPanel]->setText(QString::fromStdString(*status));
        }
        settings_->servicePage().CalibrationStateWatch();
        settings_->servicePage().ShowCalibrationValues();
        ShowErrorSummary();
        general_->ShowLiveValues(*view, separator);
        AddChartPoints(DateTimeOf(report.replied));
    }
    // Control-block reads also refresh the calibration values shown on the service page.
    if (block == kChargerBlockControl) settings_->servicePage().ShowCalibrationValues();
    if (block == kChargerBlockCapability) settings_->servicePage().ShowCapabilities();
    // Common values, lamp states and error-log lines follow every good read of any block;
    // TakeErrorLines yields lines only for error registers whose value differs from the remembered
    // one, so repeated reads of the same errors add nothing.
    general_->ShowCommonValues(*view, separator);
    TakeIndicatorStates();
    const std::vector<std::string> lines = TakeErrorLines(*view, LocalNow());
    errors_->AppendLines(lines);
}

void TFormChrgNet::RefreshAfterWrite(const TransactionReport& report) {
    ChargerView* view = link_.view;
    // Nothing is shown when WrittenSet gives no set for the block, as with the live and capability
    // blocks, which have no written set.
    if (view == nullptr || WrittenSet(*view, report.block).empty()) return;
    // report.first - report.base is the first written register's offset within the block.
    table_->model().RefreshWritten(*view, report.block, report.first - report.base, report.count,
                                   UserDecimalSeparator());
    if (report.block == kChargerBlockControl) {
        // Control-block writes carry the calibration set, so the service page is told of the
        // write.
        settings_->servicePage().MarkCalibrationWritten(report.write);
    }
}

void TFormChrgNet::TakeIndicatorStates() {
    const ChargerView& view = *link_.view;
    const std::uint16_t state = ReceivedWord(view, kChrgState);
    const std::uint16_t stage = ReceivedWord(view, kChrgStage);
    const bool active = (state & kChrgStateActive) != 0;

    // Example: with the active bit set the activity lamp is steady whatever the blink bit says;
    // without it, the blink bit alone gives a slow blink.
    indicators_[kLampActivity] = active                                 ? kLampSteady
                                 : (state & kChrgStateActiveBlink) != 0 ? kLampSlowBlink
                                                                        : kLampOff;
    std::uint8_t stageLamp = kLampOff;
    // The stage lamp lights only while active with a non-zero stage: stages 1 to 3 blink slowly, 4
    // blinks fast, 5 and above stay steady, so stage 4 while active gives kLampFastBlink.
    if (active && stage != 0) {
        stageLamp = stage <= 3 ? kLampSlowBlink : stage == 4 ? kLampFastBlink : kLampSteady;
    }
    indicators_[kLampStage] = stageLamp;
    // Either error bit makes the error lamp steady; the error-blink bit counts only when neither
    // is set.
    indicators_[kLampError] = (state & (kChrgStateError | kChrgStateErrorClearable)) != 0
                                  ? kLampSteady
                              : (state & kChrgStateErrorBlink) != 0 ? kLampSlowBlink
                                                                    : kLampOff;
}

void TFormChrgNet::ShowErrorSummary() {
    const ChargerView& view = *link_.view;
    const std::uint16_t state = ReceivedWord(view, kChrgState);
    // Once any error bit is set the tooltip lists all four error registers, one line each, joined
    // with CRLF.
    if ((state & kChrgStateAnyError) != 0) {
        const QStringList lines = {
            SummaryLine(kErrorKindBig, ReceivedWord(view, kChrgErrBig)),
            SummaryLine(kErrorKindSmall, ReceivedWord(view, kChrgErrSmall)),
            SummaryLine(kErrorKindStart, ReceivedWord(view, kChrgErr)),
            SummaryLine(kErrorKindClose, ReceivedWord(view, kChrgErrCloseChrg)),
        };
        imgDeviceError_->setToolTip(lines.join(QStringLiteral("\r\n")));
    } else {
        imgDeviceError_->setToolTip(QStringLiteral("Нет ошибок"));
    }
    btnDeviceClearError_->setVisible((state & kChrgStateErrorClearable) != 0);
    // Enabled only while the charge-state register is 0, the same condition AskClearErrors checks
    // before it queues anything.
    btnDeviceClearError_->setEnabled(ReceivedWord(view, kChrgChargeState) == 0);
}

void TFormChrgNet::AddChartPoints(const QDateTime& when) {
    const ChargerView& view = *link_.view;
    QList<double> values;
    for (const std::uint16_t address : kSeriesRegisters) {
        const RegisterDescriptor* descriptor = ChargerDescriptorAt(address);
        // A register without a descriptor is scaled with no decimals.
        const unsigned decimals = descriptor != nullptr ? descriptor->decimals : 0;
        // The pairs are signed 32-bit values, the temperatures signed 16-bit ones.
        const bool pair = address == kChrgChargeCurrent || address == kChrgBatteryVoltage;
        // Casting to signed reads the bits as two's complement, so a temperature word of 0xFFFF
        // becomes -1 before scaling.
        const std::int32_t raw = pair ? static_cast<std::int32_t>(ReceivedPair(view, address))
                                      : static_cast<std::int16_t>(ReceivedWord(view, address));
        values << ScaleSigned(raw, decimals);
    }
    chart_->addPoints(when, values);
}

void TFormChrgNet::TickLamps() {
    ++ticks_;
    // Example: ticks 0 to 31 leave bit 5 clear (slow lamps dark), 32 to 63 set it (lit), while bit
    // 4 alternates every 16 ticks; only low bits are tested, so the counter's wrap keeps the
    // pattern, and all lamps share it, so they blink in step.
    const bool slow = (ticks_ & kSlowPhase) != 0;
    const bool fast = (ticks_ & kFastPhase) != 0;
    for (std::size_t i = 0; i < lamps_.size(); ++i) {
        const std::uint8_t state = indicators_[i];
        const bool lit = state == kLampSteady || (state == kLampSlowBlink && slow) ||
                         (state == kLampFastBlink && fast);
        lamps_[i]->SetColours(QColor::fromRgb(lit ? kLampLit[i].fill : kLampDark),
                              QColor::fromRgb(lit ? kLampLit[i].outline : kLampDark));
    }
}

}  // namespace veltrona
