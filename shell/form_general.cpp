/*
 * Builds and runs the main window. It holds a menu, a toolbar of device and tool buttons, and a
 * row with the port panel, a panel of device summaries with a logo, and a status log that can be
 * hidden, plus three status-bar panels. The link session is built on the summaries and the log,
 * and the worker's reports also reach the CSV recording's sink. Port, line and frame events come
 * in through the public methods and fan out to the port panel, the summaries, the log and any
 * attached peer windows, which may still be null. A double-click on the logo followed by a service
 * access code turns on the extended mode, which reveals hidden menus, buttons and summaries.
 */
#include "shell/form_general.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <limits>

#include "boot/boot_loader_window.h"
#include "devices/bms/bms_window.h"
#include "devices/bus_devices.h"
#include "devices/charger/charger_window.h"
#include "devices/inverter/inverter_window.h"
#include "files/program_settings.h"
#include "link/port_worker.h"
#include "shell/bms_summary.h"
#include "shell/charger_summary.h"
#include "shell/csv_recording.h"
#include "shell/device_windows.h"
#include "shell/empty_forms.h"
#include "shell/form_about.h"
#include "shell/form_monitor_port.h"
#include "shell/form_password.h"
#include "shell/form_settings.h"
#include "shell/inverter_summary.h"
#include "shell/port_panel.h"
#include "shell/status_log.h"
#include "ui/dragged_window.h"
#include "ui/images.h"
#include "ui/message_box.h"
#include "ui/wall_time.h"

namespace veltrona {
namespace {

// All summaries share this width; kSummaryTop is the top of the first one and kSummaryGap the
// space added below the one above.
constexpr int kSummaryWidth = 414;
constexpr int kSummaryTop = 8;
constexpr int kSummaryGap = 12;
// Left edge of the summaries, and the logo's distance from the panel's right and bottom edges.
constexpr int kLogoMargin = 8;

struct ToolDef {
    const char* name;
    const char* caption;
    const char* tip;
    const char* picture;
};

// In toolbar order, the devices' buttons between the lead and the trail.
constexpr ToolDef kLeadTools[] = {
    {"tbtnMonitor", "Монитор", "Монитор", "tb_monitor"},
    {"tbtnChrgSun", "Ливорант", "СКЗ", "tb_chrgsun"},
};
// After a separator.
constexpr ToolDef kTrailTools[] = {
    {"tbtnStatusPort", "Статус порта", "Статус порта", "tb_statusport"},
    {"tbtnStat", "Статистика", "Статистика", "tb_stat"},
    {"tbtnBootLoader", "Обновление ПО", "Обновление ПО инвертора", "tb_bootloader"},
};

// Tool tips stay until the pointer leaves.
constexpr int kToolTipForever = std::numeric_limits<int>::max();

// When the bar made a tool button for the action, the button takes the action's object name and
// keeps its tip until the pointer leaves.
QAction* AddTool(QToolBar& bar, const char* name, const QString& caption, const QString& tip,
                 const char* picture) {
    QAction* action = bar.addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(tip);
    SetPicture(*action, QString::fromLatin1(picture));
    if (QWidget* button = bar.widgetForAction(action)) {
        button->setObjectName(action->objectName());
        button->setToolTipDuration(kToolTipForever);
    }
    return action;
}

QAction* AddTool(QToolBar& bar, const ToolDef& tool) {
    return AddTool(bar, tool.name, QString::fromUtf8(tool.caption), QString::fromUtf8(tool.tip),
                   tool.picture);
}

}  // namespace

// session_ is given folder_, *settings_ and peers_, so these must be constructed before it is.
TFormGeneral::TFormGeneral(const std::filesystem::path& folder)
    : folder_(folder),
      settings_(std::make_unique<ProgramSettings>()),
      session_(*this, folder_, *settings_, peers_) {
    setObjectName(QStringLiteral("FormGeneral"));

    // Sets the tip colours for every tool tip in the application.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor::fromRgb(kColourEvent));
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);

    // The record item is kept until the status-bar panels and the log exist, because CsvRecording
    // needs them too.
    QAction* record = BuildMenu();
    BuildToolBar();
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    portPanel_ = new PortPanel(session_, settings_->port, preferences_, folder_, *this);
    row->addWidget(portPanel_->panel());
    row->addWidget(BuildVoidPanel(), 1);
    statusLog_ = new StatusLog(*this);
    row->addWidget(statusLog_->panel(), 1);
    setCentralWidget(central);
    const std::array<QLabel*, 3> panels = BuildStatusBar();

    LoadProgramSettings(folder_, *settings_, BoxMessages(this));
    preferences_ = LoadPreferences(folder_);

    // Needs the three summaries from BuildVoidPanel and the status log, all created above.
    session_.Build(LinkSession::Displays{*gbChrgNet_, *gbDcacBox_, *gbBmsBox_, *statusLog_});
    recording_ = new CsvRecording(*record, *panels[0], *panels[1], *statusLog_, folder_, *this);
    // The worker is fetched after Build, and from then on every report it hands on also reaches
    // the recording.
    session_.worker()->AddSink(recording_->sink());

    // The window opens on the summaries, and the status log stays hidden until the status port
    // button swaps them.
    statusLog_->panel()->hide();
    pnlVoid_->show();
    // Places the summaries by the device flags that were just loaded.
    LayOutSummaries();

    setWindowTitle(QStringLiteral("Керимон"));
    setMinimumSize(636, 460);
    resize(636, 460);
}

TFormGeneral::~TFormGeneral() {
    // When no close has ended the session, the link and the recording end here.
    if (!session_.ended()) EndLink();
}

void TFormGeneral::AttachPeers(const MainWindowPeers& peers) {
    peers_ = peers;
    // The session gets a predicate that tells whether the port panel shows the port as open.
    session_.AttachPeers([this] { return (portState() & kPortOpenBit) != 0; });
}

const PortSettings& TFormGeneral::portSettings() const {
    return settings_->port;
}

std::uint8_t TFormGeneral::portState() const {
    // Only kPortOpenBit is ever set, and only while the port panel reports the port open.
    return portPanel_->isOpen() ? kPortOpenBit : 0;
}

QAction* TFormGeneral::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuGeneral"));

    QMenu* file = bar->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("menuFile"));
    QAction* record = file->addAction(QStringLiteral("Запись в CSV…"));
    record->setObjectName(QStringLiteral("actRecordCsv"));
    record->setCheckable(true);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("menuFileExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    menuEdit_ = bar->addMenu(QStringLiteral("Правка"));
    menuEdit_->setObjectName(QStringLiteral("menuEdit"));
    // Edit and Mode stay hidden until EnterExtendedMode shows them.
    menuEdit_->menuAction()->setVisible(false);
    menuMode_ = bar->addMenu(QStringLiteral("Режим"));
    menuMode_->setObjectName(QStringLiteral("menuMode"));
    menuMode_->menuAction()->setVisible(false);

    QAction* settings = bar->addAction(QStringLiteral("Настройки"));
    settings->setObjectName(QStringLiteral("menuSettings"));
    connect(settings, &QAction::triggered, this, &TFormGeneral::ShowSettings);

    QMenu* help = bar->addMenu(QStringLiteral("Справка"));
    help->setObjectName(QStringLiteral("menuHelp"));
    QAction* about = help->addAction(QStringLiteral("О программе"));
    about->setObjectName(QStringLiteral("menuHelpAbout"));
    connect(about, &QAction::triggered, this, [this] {
        // Nothing happens before peers are attached, or when there is no about dialog.
        if (peers_.about != nullptr) peers_.about->exec();
    });
    return record;
}

void TFormGeneral::BuildToolBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbGeneral"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    QFont small = bar->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    bar->setFont(small);
    addToolBar(Qt::TopToolBarArea, bar);

    QAction* monitor = AddTool(*bar, kLeadTools[0]);
    QAction* chrgSun = AddTool(*bar, kLeadTools[1]);
    connect(monitor, &QAction::triggered, this, [this] { ShowPeer(peers_.monitor); });
    connect(chrgSun, &QAction::triggered, this, [this] { ShowPeer(peers_.chrgSun); });
    // Collects the buttons hidden outside the extended mode: these two, the extended-only devices
    // and two of the trail tools.
    extendedActions_ = {monitor, chrgSun};
    for (std::size_t device = 0; device < kDeviceKindCount; ++device) {
        const DeviceWindow& window = DeviceWindows()[device];
        const std::string_view name = DeviceDescriptions()[device].name;
        QAction* action = AddTool(
            *bar, window.tool, QString::fromUtf8(window.caption),
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), window.picture);
        connect(action, &QAction::triggered, this,
                [this, &window] { ShowPeer(window.window(peers_)); });
        if (DeviceDescriptions()[device].extended_only) extendedActions_.push_back(action);
    }
    bar->addSeparator();
    QAction* statusPort = AddTool(*bar, kTrailTools[0]);
    QAction* stat = AddTool(*bar, kTrailTools[1]);
    QAction* bootLoader = AddTool(*bar, kTrailTools[2]);
    connect(statusPort, &QAction::triggered, this, &TFormGeneral::ToggleStatusPanel);
    connect(stat, &QAction::triggered, this, [this] { ShowPeer(peers_.stat); });
    connect(bootLoader, &QAction::triggered, this, [this] { ShowPeer(peers_.bootLoader); });
    extendedActions_.push_back(stat);
    extendedActions_.push_back(bootLoader);
    // Shown in the extended mode only.
    for (QAction* action : extendedActions_)
        action->setVisible(false);
}

QWidget* TFormGeneral::BuildVoidPanel() {
    pnlVoid_ = new QWidget(this);
    pnlVoid_->setObjectName(QStringLiteral("pnlVoid"));
    gbChrgNet_ = new ChargerSummary(session_.chargerLink(), pnlVoid_);
    // The width is shared, and the height is each box's own size hint; both are fixed so the
    // layout cannot stretch the box.
    gbChrgNet_->setFixedSize(kSummaryWidth, gbChrgNet_->sizeHint().height());
    gbDcacBox_ = new InverterSummary(session_.inverterLink(), pnlVoid_);
    gbDcacBox_->setFixedSize(kSummaryWidth, gbDcacBox_->sizeHint().height());
    gbBmsBox_ = new BmsSummary(session_.bmsView(), pnlVoid_);
    gbBmsBox_->setFixedSize(kSummaryWidth, gbBmsBox_->sizeHint().height());

    imgMyLogo_ = new QLabel(pnlVoid_);
    imgMyLogo_->setObjectName(QStringLiteral("imgMyLogo"));
    imgMyLogo_->setFixedSize(16, 16);
    SetPicture(*imgMyLogo_, QStringLiteral("16_16_LOGO"));
    // The logo's filter catches its double-click, and the panel's filter catches resizes so the
    // logo stays in its corner.
    imgMyLogo_->installEventFilter(this);
    KeepPresses(*imgMyLogo_);
    pnlVoid_->installEventFilter(this);
    return pnlVoid_;
}

std::array<QLabel*, 3> TFormGeneral::BuildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("sbGeneral"));
    // The first panel shows the recorded file's name and the second its row count, as they are
    // handed to CsvRecording.
    constexpr std::array<int, 3> kPanelWidths = {180, 150, 150};
    std::array<QLabel*, 3> panels{};
    for (std::size_t i = 0; i < kPanelWidths.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("sbGeneralPanel%1").arg(i));
        panel->setFixedWidth(kPanelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(panel);
        panels[i] = panel;
    }
    setStatusBar(bar);
    return panels;
}

void TFormGeneral::ReportStatus(std::uint16_t code, const QString& line) {
    // The port panel takes the status first and returns the line that goes into the log.
    statusLog_->Append(portPanel_->TakeStatus(code, line));
}

void TFormGeneral::AppendStatusLine(const QString& line) {
    statusLog_->Append(line);
}

void TFormGeneral::PortOpened() {
    portPanel_->MarkOpened();
    gbChrgNet_->MarkPortOpened();
    gbDcacBox_->MarkPortOpened();
    // Peer windows are null until they are attached.
    if (peers_.chrgNet != nullptr) peers_.chrgNet->MarkPortOpened();
    if (peers_.dcacBox != nullptr) peers_.dcacBox->MarkPortOpened();
    gbBmsBox_->MarkPortOpened();
    // Also after a lost line came back: the queue was emptied either way.
    session_.inbox().AbandonBoot(LoaderDevice());
}

void TFormGeneral::PortClosed() {
    portPanel_->MarkClosed();
    // Closing also abandons the loader device's boot in the inbox, as opening does.
    session_.inbox().AbandonBoot(LoaderDevice());
}

void TFormGeneral::LineLost(const QString& line) {
    statusLog_->Append(line);
    session_.LineLost();
}

void TFormGeneral::LightLineEvents(std::uint16_t mask) {
    portPanel_->LightEvents(mask);
}

// The stamp is worded only for a frame shown: most frames pass with the monitor hidden.
void TFormGeneral::FrameReceived(const std::uint8_t* data, std::size_t length,
                                 WallClock::time_point stamp) {
    TFormMonitorPort* monitor = peers_.monitor;
    // Nothing reaches the monitor outside the extended mode, without a monitor window, or while it
    // hides received frames; after that the monitor filters what it shows.
    if (!extended_ || monitor == nullptr || !monitor->showsReceived()) return;
    if (monitor->acceptsReceived(data, length)) {
        monitor->AddReceivedLine(data, length, DateTimeOf(stamp));
    }
}

void TFormGeneral::FrameSent(const std::uint8_t* data, std::size_t length,
                             WallClock::time_point stamp) {
    TFormMonitorPort* monitor = peers_.monitor;
    // Sent frames pass the same checks, but with no filter.
    if (extended_ && monitor != nullptr && monitor->showsSent()) {
        monitor->AddSentLine(data, length, DateTimeOf(stamp));
    }
}

void TFormGeneral::ToggleStatusPanel() {
    QWidget* status = statusLog_->panel();
    // Swaps the two panels, so whichever was hidden is shown.
    const bool showStatus = status->isHidden();
    pnlVoid_->setVisible(!showStatus);
    status->setVisible(showStatus);
}

void TFormGeneral::ShowPeer(QWidget* window) {
    if (window == nullptr) return;
    // A minimized window is restored first, since show alone leaves it minimized.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void TFormGeneral::ShowSettings() {
    TFormSettings* dialog = peers_.settings;
    TThreadSyncComPort* worker = session_.worker();
    // The dialog needs both the settings dialog and the worker; if either is missing, nothing
    // opens.
    if (dialog == nullptr || worker == nullptr) return;
    std::array<std::uint8_t, kDeviceKindCount> addresses{};
    std::array<bool, kDeviceKindCount> enabled{};
    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        // Each device address is narrowed to one byte for the dialog.
        addresses[i] = static_cast<std::uint8_t>(settings_->devices[i].address);
        enabled[i] = settings_->devices[i].enabled;
    }
    dialog->SetExtendedMode(extended_);
    dialog->Load(settings_->port, preferences_.frame_end_by_length, preferences_.adapter_echo,
                 addresses, enabled, (portState() & kPortOpenBit) != 0);
    dialog->SetScanLine(portPanel_->ChosenPortPath(), worker->IsWorkerActive());
    const int result = dialog->exec();
    // Any other result leaves the settings, the inbox and the worker untouched.
    if (result != TFormSettings::Apply && result != TFormSettings::ApplySave) return;

    settings_->port = dialog->portSettings();
    const std::array<std::uint8_t, kDeviceKindCount> chosen = dialog->addresses();
    const std::array<bool, kDeviceKindCount> toggled = dialog->toggled();
    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        DeviceLinkSettings& device = settings_->devices[i];
        // toggled reports a change, so the flag is flipped rather than set: a device that was
        // enabled and is toggled ends up disabled.
        if (toggled[i]) device.enabled = !device.enabled;
        device.address = chosen[i];
        // The inbox is given every device's state and address, whether changed or not.
        session_.inbox().Enable(i, device.enabled);
        session_.inbox().SetAddress(i, chosen[i]);
    }
    LayOutSummaries();
    // A speed the scan found goes with the port, which opens at the speed list's choice.
    portPanel_->ShowSettingsSpeed();
    // StartCycle runs only after all the settings are in place.
    worker->StartCycle();
    if (result == TFormSettings::ApplySave) {
        // Only ApplySave writes the program settings file; the preferences are handled below in
        // either case.
        SaveProgramSettings(folder_, *settings_, BoxMessages(this));
    }
    // Our own file: an apply keeps the choice too, as losing it at the next start surprises.
    if (dialog->frameEndByLength() != preferences_.frame_end_by_length ||
        dialog->adapterEcho() != preferences_.adapter_echo) {
        preferences_.frame_end_by_length = dialog->frameEndByLength();
        preferences_.adapter_echo = dialog->adapterEcho();
        SavePreferencesTelling(folder_, preferences_, this);
    }
}

void TFormGeneral::LayOutSummaries() {
    // In the extended mode every summary is shown, whatever the device flags say.
    const bool charger = extended_ || settings_->devices[kChargerIndex].enabled;
    const bool inverter = extended_ || settings_->devices[kInverterIndex].enabled;
    gbChrgNet_->move(kLogoMargin, kSummaryTop);
    gbChrgNet_->setVisible(charger);
    // When the charger is hidden, the inverter takes the top place.
    gbDcacBox_->move(kLogoMargin, charger ? gbChrgNet_->height() + kSummaryGap : kSummaryTop);
    gbDcacBox_->setVisible(inverter);
    const bool bms = extended_ || settings_->devices[kBmsIndex].enabled;
    // The BMS box goes under the lowest visible box above it: the inverter, else the charger, else
    // the top. For example, with the inverter at y 100 and 120 high, the BMS box moves to 232.
    const QGroupBox* above = nullptr;
    if (inverter) {
        above = gbDcacBox_;
    } else if (charger) {
        above = gbChrgNet_;
    }
    gbBmsBox_->move(kLogoMargin,
                    above != nullptr ? above->y() + above->height() + kSummaryGap : kSummaryTop);
    gbBmsBox_->setVisible(bms);
}

void TFormGeneral::AskAccessCode() {
    TFormPassword* dialog = peers_.password;
    // Nothing is asked once the extended mode is on.
    if (dialog == nullptr || extended_) return;
    // The dialog is placed by the logo's top-left corner in screen coordinates.
    dialog->placeBottomRightAt(imgMyLogo_->mapToGlobal(QPoint(0, 0)));
    dialog->setLettersAllowed(true);
    // A rejected dialog or a wrong code leaves the mode as it was.
    if (dialog->exec() == QDialog::Accepted && IsServiceAccessCode(dialog->enteredText())) {
        EnterExtendedMode();
    }
}

void TFormGeneral::EnterExtendedMode() {
    extended_ = true;
    menuEdit_->menuAction()->setVisible(true);
    menuMode_->menuAction()->setVisible(true);
    for (QAction* action : extendedActions_)
        action->setVisible(true);
    LayOutSummaries();
    // Peer windows show their service items only if they are attached.
    if (peers_.chrgNet != nullptr) peers_.chrgNet->ShowServiceItems();
    if (peers_.dcacBox != nullptr) peers_.dcacBox->ShowServiceItems();
    if (peers_.bootLoader != nullptr) peers_.bootLoader->EnterExtendedMode();
}

bool TFormGeneral::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgMyLogo_ && event->type() == QEvent::MouseButtonDblClick) {
        AskAccessCode();
        // The double-click is consumed here.
        return true;
    }
    if (watched == pnlVoid_ && event->type() == QEvent::Resize) {
        // Keeps the logo kLogoMargin from the panel's right and bottom edges; the resize still
        // goes on to the base filter.
        imgMyLogo_->move(pnlVoid_->width() - imgMyLogo_->width() - kLogoMargin,
                         pnlVoid_->height() - imgMyLogo_->height() - kLogoMargin);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormGeneral::mousePressEvent(QMouseEvent* event) {
    // A press taken by MoveByFreeBackground does not reach the base handler.
    if (MoveByFreeBackground(*this, *event)) return;
    QMainWindow::mousePressEvent(event);
}

bool TFormGeneral::StopLinkForExit() {
    TThreadSyncComPort& worker = *session_.worker();
    // An opening under way must settle first: the worker only takes a stop once it runs.
    WaitWhile([&worker] { return worker.IsWorkerActive() && !worker.IsPortOpen(); });
    // The question comes only when the port is open, and any answer but Yes cancels the exit.
    if (worker.IsPortOpen() &&
        ShowMessage(QStringLiteral("Порт не закрыт\r\nЖелаете закрыть порт и выйти из программы"),
                    QStringLiteral("Предупреждение"), MessageButtons::kYesNo,
                    this) != MessageAnswer::kYes) {
        return false;
    }
    // The last rows are written as the link ends; a failure among them is told before the exit.
    const QString recording = recording_->file();
    // EndLink's Stop clears the file name, so the name is read before it runs.
    EndLink();
    recording_->TellError(recording);
    return true;
}

void TFormGeneral::EndLink() {
    session_.End();
    recording_->Stop();
}

void TFormGeneral::closeEvent(QCloseEvent* event) {
    // Once the session has ended, any close goes through at once.
    if (session_.ended()) {
        event->accept();
        return;
    }
    // A close that arrives while StopLinkForExit is still running is refused.
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    const bool stopped = StopLinkForExit();
    // The flag is cleared before the result is checked, so a cancelled exit can be tried again.
    closing_ = false;
    if (!stopped) {
        event->ignore();
        return;
    }
    event->accept();
    // ended is emitted only after the link has stopped and the close has been accepted.
    emit ended();
}

}  // namespace veltrona
