#include "shell/form_general.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <limits>
#include <system_error>

#include "devices/bms/bms_view.h"
#include "devices/bms/bms_window.h"
#include "devices/bus_devices.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_settings_workflow.h"
#include "devices/charger/charger_view.h"
#include "devices/csv_record_sink.h"
#include "devices/device_line_settings.h"
#include "devices/inverter/inverter_commands.h"
#include "devices/inverter/inverter_window.h"
#include "devices/register_csv.h"
#include "files/csv_recorder.h"
#include "files/program_settings.h"
#include "files/save_error.h"
#include "link/block_helpers.h"
#include "link/catalogue.h"
#include "link/network_endpoint.h"
#include "link/port_names.h"
#include "link/port_worker.h"
#include "link/serial_line.h"
#include "link/value_format.h"
#include "shell/bms_summary.h"
#include "shell/empty_forms.h"
#include "shell/form_about.h"
#include "shell/form_monitor_port.h"
#include "shell/form_network.h"
#include "shell/form_password.h"
#include "shell/form_process.h"
#include "shell/form_settings.h"
#include "shell/inverter_summary.h"
#include "shell/port_list.h"
#include "shell/qt_worker_host.h"
#include "shell/reply_dispatcher.h"
#include "shell/settings_write_follow_up.h"
#include "ui/dragged_window.h"
#include "ui/file_dialog.h"
#include "ui/images.h"
#include "ui/indicators.h"
#include "ui/message_box.h"
#include "ui/numeric_field.h"
#include "ui/wall_time.h"

namespace veltrona {
namespace {

// The charger summary's values: a 32-bit pair by its upper register, with its unit.
struct SummaryValue {
    std::uint16_t address;
    const char* unit;
};
constexpr SummaryValue kChargerSummaryValues[] = {{kChrgBatteryVoltage, "В"},
                                                  {kChrgChargeCurrent, "А"}};

QString SummaryText(const SummaryValue& value, std::int32_t raw) {
    const RegisterDescriptor* descriptor = ChargerDescriptorAt(value.address);
    return QString::fromStdString(FormatSigned(
               raw, descriptor != nullptr ? descriptor->decimals : 0, UserDecimalSeparator())) +
           QStringLiteral(" ") + QString::fromUtf8(value.unit);
}

constexpr std::uint32_t kColourClosed = 0xC0C0C0;
constexpr std::uint32_t kColourOpen = 0xC0DCC0;
constexpr std::uint32_t kColourEvent = 0x00FF00;
constexpr qint64 kEventLitMillis = 512;
constexpr int kFadeIntervalMillis = 32;
constexpr int kPortPanelWidth = 206;
constexpr int kSummaryWidth = 414;
constexpr int kSummaryTop = 8;
constexpr int kSummaryGap = 12;
constexpr int kLogoMargin = 8;

const QString kWarning = QStringLiteral("Предупреждение");
const QString kNoPortChosen = QStringLiteral("Выберете порт");
// The list's last entry: it asks for a network endpoint.
const QString kNetworkEntry = QStringLiteral("Сеть…");

struct EventIndicatorDef {
    const char* name;
    const char* label;
    std::uint16_t mask;
};

constexpr EventIndicatorDef kEventIndicators[] = {
    {"shpPortEvBreak", "EV_BREAK", kEvBreak},
    {"shpPortEvCts", "EV_CTS", kEvCts},
    {"shpPortEvDsr", "EV_DSR", kEvDsr},
    {"shpPortEvErr", "EV_ERR", kEvErr},
    {"shpPortEvRing", "EV_RING", kEvRing},
    {"shpPortEvRlsd", "EV_RLSD", kEvRlsd},
    {"shpPortEvRxchar", "EV_RXCHAR", kEvRxChar},
    {"shpPortEvRxflag", "EV_RXFLAG", kEvRxFlag},
    {"shpPortEvTxempty", "EV_TXEMPTY", kEvTxEmpty},
};

constexpr std::int32_t kBaudrates[] = {300,   600,   1200,  2400,   4800,  9600,
                                       19200, 38400, 57600, 115200, 230400};
// What a chosen port starts at when the port settings hold an unlisted speed.
const QString kPortBaudrate = QStringLiteral("115200");

struct ToolDef {
    const char* name;
    const char* caption;
    const char* tip;
    const char* picture;
};

// In toolbar order; the separator goes before tbtnStatusPort.
constexpr ToolDef kTools[] = {
    {"tbtnMonitor", "Монитор", "Монитор", "tb_monitor"},
    {"tbtnChrgSun", "Ливорант", "СКЗ", "tb_chrgsun"},
    {"tbtnChrgNet", "Тарволен", "Тарволен", "tb_chrgnet"},
    {"tbtnDcacBox", "ТЛ", "ТЛ-7150", "tb_dcacbox"},
    {"tbtnSku", "СКУ", "СКУ", "tb_sku"},
    {"tbtnStatusPort", "Статус порта", "Статус порта", "tb_statusport"},
    {"tbtnStat", "Статистика", "Статистика", "tb_stat"},
    {"tbtnBootLoader", "Обновление ПО", "Обновление ПО инвертора", "tb_bootloader"},
};
constexpr std::size_t kStatusPortTool = 5;

// The status bar panels of a recording, and how often they follow it.
constexpr std::size_t kRecordFilePanel = 0;
constexpr std::size_t kRecordRowsPanel = 1;
constexpr int kRecordRefreshMillis = 500;

// Tool tips stay until the pointer leaves.
constexpr int kToolTipForever = std::numeric_limits<int>::max();

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void Tell(QWidget* parent, const QString& text, const QString& caption) {
    ShowMessage(text, caption, MessageButtons::kOk, parent);
}

// The block of a device's RS-485 settings.
std::size_t LinkBlockOf(std::size_t device) {
    return device == kChargerIndex ? kChargerBlockLink : kInverterBlockLink;
}

bool Ask(QWidget* parent, const QString& text, const QString& caption) {
    return ShowMessage(text, caption, MessageButtons::kYesNo, parent) == MessageAnswer::kYes;
}

// How a recording treats the chosen file: a file already there is only touched as the user
// says; nullopt when the user cancels.
std::optional<CsvStart> RecordingStart(const std::filesystem::path& path, QWidget* parent) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return CsvStart::kReplace;
    const MessageAnswer answer =
        ShowMessage(QStringLiteral("Файл %1 уже существует.\r\n«Да» — дописать в конец, «Нет» — "
                                   "заменить его, «Отмена» — не записывать.")
                        .arg(QString::fromStdString(path.string())),
                    QStringLiteral("Сообщение"), MessageButtons::kYesNoCancel, parent);
    if (answer == MessageAnswer::kYes) return CsvStart::kAppend;
    if (answer == MessageAnswer::kNo) return CsvStart::kReplace;
    return std::nullopt;
}

void Paint(QFrame& shape, std::uint32_t colour) {
    QPalette palette = shape.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(colour));
    shape.setPalette(palette);
}

QLabel* LinkPicture(const char* name, QWidget* parent) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setFixedSize(24, 24);
    ShowNamedPicture(*picture, "24_24_MODBUS_GREY");
    return picture;
}

}  // namespace

TFormGeneral::TFormGeneral(const std::filesystem::path& folder)
    : folder_(folder),
      settings_(std::make_unique<ProgramSettings>()),
      chargerView_(std::make_unique<ChargerView>()),
      inverterView_(std::make_unique<InverterView>()),
      bmsView_(std::make_unique<BmsView>()),
      bridge_(*this),
      host_(std::make_unique<QtWorkerHost>()) {
    setObjectName(QStringLiteral("FormGeneral"));

    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor::fromRgb(kColourEvent));
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);

    BuildMenu();
    BuildToolBar();
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(BuildPortPanel());
    row->addWidget(BuildVoidPanel(), 1);
    row->addWidget(BuildStatusPanel(), 1);
    setCentralWidget(central);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("sbGeneral"));
    constexpr std::array<int, 3> kPanelWidths = {180, 150, 150};
    for (std::size_t i = 0; i < kPanelWidths.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("sbGeneralPanel%1").arg(i));
        panel->setFixedWidth(kPanelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(panel);
        statusPanels_[i] = panel;
    }
    setStatusBar(bar);

    LoadProgramSettings(folder_, *settings_, BoxMessages(this));
    preferences_ = LoadPreferences(folder_);

    BusDeviceSettings bus;
    for (std::size_t i = 0; i < kBusDeviceCount; ++i) {
        bus.enabled[i] = settings_->devices[i].enabled;
        bus.address[i] = static_cast<std::uint8_t>(settings_->devices[i].address);
    }
    devices_ = BuildBusDevices(bus);
    worker_ =
        std::make_unique<TThreadSyncComPort>(devices_, *host_, bridge_, MakeSystemSerialLine());
    worker_->AttachInbox(inbox_);
    chargerLink_ = ChargerLink{chargerView_.get(),
                               [this] {
                                   if (worker_ != nullptr) worker_->StartCycle();
                               },
                               folder_, &inbox_};
    inverterLink_ = InverterLink{inverterView_.get(), chargerLink_.startCycle, folder_, &inbox_};
    followUp_ = std::make_unique<SettingsWriteFollowUp>(
        *this, SettingsWriteFollowUp::Actions{
                   [this](std::size_t device) { AdoptLineSettings(device); },
                   [this](std::size_t device) {
                       const auto block = static_cast<std::uint16_t>(LinkBlockOf(device));
                       inbox_.CancelWrite(device, block);
                       NoteWriteDropped(
                           device == kInverterIndex ? inverterView_->writes : chargerView_->writes,
                           block);
                       // An EEPROM save held behind the dropped write may go now.
                       if (device == kInverterIndex &&
                           IssueHeldInverterCommands(inbox_, *inverterView_) != 0) {
                           inverterLink_.startCycle();
                       }
                   },
                   [this](std::size_t device) {
                       return device == kInverterIndex &&
                              (inverterView_->failed_writes >> kInverterBlockLink & 1) != 0;
                   }});

    dispatcher_ = std::make_unique<ReplyDispatcher>(ReplyDispatcher::Targets{
        *chargerView_, *inverterView_, *bmsView_, peers_, *followUp_, *gbDcacBox_, *gbBmsBox_,
        [this](std::uint16_t block) { RefreshChargerSummary(block); },
        [this] { ShowLinkPicture(*imgChrgNetPgModbus_, chargerView_->not_available); },
        [this](const std::string& text) {
            AppendStatusLine(StatusLogLine(WallClock::now(), QString::fromStdString(text)));
        },
        inbox_});
    recorder_ = std::make_unique<CsvRecorder>();
    recordSink_ = std::make_unique<CsvRecordSink>(*recorder_);
    worker_->AddSink(*recordSink_);
    recordTimer_.setInterval(kRecordRefreshMillis);
    connect(&recordTimer_, &QTimer::timeout, this, &TFormGeneral::FollowCsvRecording);

    pnlStatusPort_->hide();
    pnlVoid_->show();
    LayOutSummaries();

    clock_.start();
    fadeTimer_.setInterval(kFadeIntervalMillis);
    connect(&fadeTimer_, &QTimer::timeout, this, &TFormGeneral::FadeIndicators);

    setWindowTitle(QStringLiteral("Керимон"));
    setMinimumSize(636, 460);
    resize(636, 460);
}

TFormGeneral::~TFormGeneral() {
    if (!ended_) EndLink();
    // The monitor may outlive this window.
    if (peers_.monitor != nullptr) peers_.monitor->SetTrafficSource(nullptr);
}

void TFormGeneral::AttachPeers(const MainWindowPeers& peers) {
    peers_ = peers;
    if (peers_.chrgNet != nullptr) peers_.chrgNet->Attach(chargerLink_);
    if (peers_.dcacBox != nullptr) peers_.dcacBox->Attach(inverterLink_);
    if (peers_.sku != nullptr) peers_.sku->Attach(BmsLink{bmsView_.get(), folder_});
    followUp_->SetProcess(peers_.process);
    if (peers_.bootLoader != nullptr) {
        peers_.bootLoader->Attach(BootLoaderLinks{
            &inbox_, [this](std::size_t entry) { return settings_->devices[entry].enabled; },
            [this](std::size_t entry) {
                return entry == kChargerIndex
                           ? !chargerView_->not_available
                           : entry == kInverterIndex && !inverterView_->not_available;
            },
            [this] { return (portState_ & kPortOpenBit) != 0; }, chargerLink_.startCycle, folder_});
    }
    if (peers_.monitor != nullptr) {
        peers_.monitor->SetTrafficSource([this](std::size_t device) {
            return worker_ != nullptr ? worker_->traffic(device).Figures() : TrafficFigures{};
        });
    }
}

const PortSettings& TFormGeneral::portSettings() const {
    return settings_->port;
}

void TFormGeneral::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuGeneral"));

    QMenu* file = bar->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("menuFile"));
    actRecordCsv_ = file->addAction(QStringLiteral("Запись в CSV…"));
    actRecordCsv_->setObjectName(QStringLiteral("actRecordCsv"));
    actRecordCsv_->setCheckable(true);
    connect(actRecordCsv_, &QAction::triggered, this, &TFormGeneral::ToggleCsvRecording);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("menuFileExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    menuEdit_ = bar->addMenu(QStringLiteral("Правка"));
    menuEdit_->setObjectName(QStringLiteral("menuEdit"));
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
        if (peers_.about != nullptr) peers_.about->exec();
    });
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

    std::array<QAction*, std::size(kTools)> actions{};
    for (std::size_t i = 0; i < std::size(kTools); ++i) {
        if (i == kStatusPortTool) bar->addSeparator();
        QAction* action = bar->addAction(QString::fromUtf8(kTools[i].caption));
        action->setObjectName(QString::fromLatin1(kTools[i].name));
        action->setToolTip(QString::fromUtf8(kTools[i].tip));
        SetPicture(*action, QString::fromLatin1(kTools[i].picture));
        if (QWidget* button = bar->widgetForAction(action)) {
            button->setObjectName(action->objectName());
            button->setToolTipDuration(kToolTipForever);
        }
        actions[i] = action;
    }

    connect(actions[0], &QAction::triggered, this, [this] { ShowPeer(peers_.monitor); });
    connect(actions[1], &QAction::triggered, this, [this] { ShowPeer(peers_.chrgSun); });
    connect(actions[2], &QAction::triggered, this, [this] { ShowPeer(peers_.chrgNet); });
    connect(actions[3], &QAction::triggered, this, [this] { ShowPeer(peers_.dcacBox); });
    connect(actions[4], &QAction::triggered, this, [this] { ShowPeer(peers_.sku); });
    connect(actions[5], &QAction::triggered, this, &TFormGeneral::ToggleStatusPanel);
    connect(actions[6], &QAction::triggered, this, [this] { ShowPeer(peers_.stat); });
    connect(actions[7], &QAction::triggered, this, [this] { ShowPeer(peers_.bootLoader); });

    // tbtnDcacBox is always shown; the extended mode shows it again along with these.
    extendedActions_ = {actions[0], actions[1], actions[4], actions[6], actions[7]};
    for (QAction* action : extendedActions_)
        action->setVisible(false);
}

QWidget* TFormGeneral::BuildPortPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlPort"));
    panel->setFixedWidth(kPortPanelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 8, 8, 8);

    auto* label = new QLabel(QStringLiteral("Выберете порт и скорость порта"), panel);
    label->setObjectName(QStringLiteral("labNameBaudratePort"));
    label->setToolTip(label->text());
    label->setToolTipDuration(kToolTipForever);
    label->setWordWrap(true);
    column->addWidget(label);

    cbNamePort_ = new PortList(panel);
    cbNamePort_->setObjectName(QStringLiteral("cbNamePort"));
    FillPortList(QString());
    cbNamePort_->installEventFilter(this);
    connect(cbNamePort_, &PortList::opening, this, &TFormGeneral::RereadPortList);
    connect(cbNamePort_, &QComboBox::activated, this, [this](int index) {
        if (index == cbNamePort_->count() - 1) {
            ChooseNetworkEndpoint();
            return;
        }
        chosenPort_ = index > 0 ? cbNamePort_->itemText(index) : QString();
        // A network line has no speed.
        if (index > 0 && !IsNetworkPath(chosenPort_.toStdString())) ShowSettingsSpeed();
    });
    column->addWidget(cbNamePort_);

    cbBaudratePort_ = new QComboBox(panel);
    cbBaudratePort_->setObjectName(QStringLiteral("cbBaudratePort"));
    cbBaudratePort_->addItem(QStringLiteral("Выберете скорость порта"));
    for (const std::int32_t rate : kBaudrates)
        cbBaudratePort_->addItem(QString::number(rate));
    column->addWidget(cbBaudratePort_);

    btnActionPort_ = new QPushButton(QStringLiteral("Открыть порт"), panel);
    btnActionPort_->setObjectName(QStringLiteral("btnActionPort"));
    connect(btnActionPort_, &QPushButton::clicked, this, &TFormGeneral::ActionPort);
    column->addWidget(btnActionPort_);

    auto* events = new QGroupBox(QStringLiteral("Состояние порта"), panel);
    events->setObjectName(QStringLiteral("gbEventPort"));
    auto* grid = new QGridLayout(events);
    grid->setVerticalSpacing(3);
    for (std::size_t i = 0; i < std::size(kEventIndicators); ++i) {
        const EventIndicatorDef& entry = kEventIndicators[i];
        auto* shape = new QFrame(events);
        shape->setObjectName(QString::fromLatin1(entry.name));
        shape->setFixedSize(14, 14);
        shape->setFrameShape(QFrame::Box);
        shape->setAutoFillBackground(true);
        Paint(*shape, kColourClosed);
        indicators_[i] = Indicator{shape, entry.mask, false, 0};
        const int line = static_cast<int>(i);
        grid->addWidget(shape, line, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(entry.label), events), line, 1);
    }
    grid->setColumnStretch(1, 1);
    column->addWidget(events);
    column->addStretch(1);
    return panel;
}

QWidget* TFormGeneral::BuildVoidPanel() {
    pnlVoid_ = new QWidget(this);
    pnlVoid_->setObjectName(QStringLiteral("pnlVoid"));
    gbChrgNet_ = BuildChargerSummary(pnlVoid_);
    gbDcacBox_ = new InverterSummary(inverterLink_, pnlVoid_);
    gbDcacBox_->setFixedSize(kSummaryWidth, gbDcacBox_->sizeHint().height());
    gbBmsBox_ = new BmsSummary(*bmsView_, pnlVoid_);
    gbBmsBox_->setFixedSize(kSummaryWidth, gbBmsBox_->sizeHint().height());

    imgMyLogo_ = new QLabel(pnlVoid_);
    imgMyLogo_->setObjectName(QStringLiteral("imgMyLogo"));
    imgMyLogo_->setFixedSize(16, 16);
    SetPicture(*imgMyLogo_, QStringLiteral("16_16_LOGO"));
    imgMyLogo_->installEventFilter(this);
    KeepPresses(*imgMyLogo_);
    pnlVoid_->installEventFilter(this);
    return pnlVoid_;
}

QGroupBox* TFormGeneral::BuildChargerSummary(QWidget* parent) {
    auto* box = new QGroupBox(Utf8(DeviceKindName(kChargerIndex)), parent);
    box->setObjectName(QStringLiteral("gbChrgNet"));
    auto* grid = new QGridLayout(box);
    imgChrgNetPgModbus_ = LinkPicture("imgChrgNetPgModbus", box);
    grid->addWidget(imgChrgNetPgModbus_, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Напряжение АБ"), box), 0, 1);
    eChrgNetValueVoltageBatt_ = ValueField("eChrgNetValueVoltageBatt", box);
    grid->addWidget(eChrgNetValueVoltageBatt_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Ток АБ"), box), 1, 1);
    eChrgNetValueCurrentBatt_ = ValueField("eChrgNetValueCurrentBatt", box);
    grid->addWidget(eChrgNetValueCurrentBatt_, 1, 2);
    for (const SummaryValue& value : kChargerSummaryValues)
        FitFieldTo(*SummaryField(value.address), SummaryText(value, INT32_MIN));
    grid->setColumnStretch(3, 1);
    auto* on = new QPushButton(QStringLiteral("Включить"), box);
    on->setObjectName(QStringLiteral("btnChrgNetOn"));
    auto* off = new QPushButton(QStringLiteral("Отключить"), box);
    off->setObjectName(QStringLiteral("btnChrgNetOff"));
    grid->addWidget(on, 0, 4);
    grid->addWidget(off, 1, 4);
    connect(on, &QPushButton::clicked, this, [this] { AskChargeOn(chargerLink_, this); });
    connect(off, &QPushButton::clicked, this, [this] { GiveChargeOff(chargerLink_, this); });
    box->setFixedSize(kSummaryWidth, box->sizeHint().height());
    return box;
}

QWidget* TFormGeneral::BuildStatusPanel() {
    pnlStatusPort_ = new QWidget(this);
    pnlStatusPort_->setObjectName(QStringLiteral("pnlStatusPort"));
    auto* row = new QHBoxLayout(pnlStatusPort_);
    row->setContentsMargins(0, 8, 8, 8);
    row->setSpacing(24);

    reStatusPort_ = new QPlainTextEdit(pnlStatusPort_);
    reStatusPort_->setObjectName(QStringLiteral("reStatusPort"));
    reStatusPort_->setReadOnly(true);
    // Long lines wrap: a log that scrolled sideways to its newest line's end would hide every
    // line's time stamp.
    reStatusPort_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font(QStringLiteral("Courier New"), 9);
    font.setStyleHint(QFont::TypeWriter);
    reStatusPort_->setFont(font);
    row->addWidget(reStatusPort_, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    auto* clear = new QPushButton(QStringLiteral("Очистить"), pnlStatusPort_);
    clear->setObjectName(QStringLiteral("btnStatusPortClear"));
    connect(clear, &QPushButton::clicked, reStatusPort_, &QPlainTextEdit::clear);
    auto* copy = new QPushButton(QStringLiteral("Копировать в буфер"), pnlStatusPort_);
    copy->setObjectName(QStringLiteral("btnStatusPortClipboard"));
    connect(copy, &QPushButton::clicked, this, &TFormGeneral::CopyStatusLog);
    buttons->addWidget(clear);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    row->addLayout(buttons);
    return pnlStatusPort_;
}

void TFormGeneral::FillPortList(const QString& keep) {
    cbNamePort_->clear();
    cbNamePort_->addItem(kNoPortChosen);
    for (const std::string& name : EnumeratePorts(folder_)) {
        cbNamePort_->addItem(QString::fromStdString(name));
    }
    if (!endpoint_.isEmpty()) cbNamePort_->addItem(endpoint_);
    cbNamePort_->addItem(kNetworkEntry);
    int found = 0;
    if (!keep.isEmpty()) {
        for (int i = 1; i + 1 < cbNamePort_->count(); ++i) {
            if (cbNamePort_->itemText(i).compare(keep, Qt::CaseInsensitive) == 0) found = i;
        }
    }
    cbNamePort_->setCurrentIndex(found);
    chosenPort_ = found > 0 ? cbNamePort_->itemText(found) : QString();
}

void TFormGeneral::RereadPortList() {
    FillPortList(cbNamePort_->currentIndex() > 0 ? cbNamePort_->currentText() : QString());
}

void TFormGeneral::ShowSettingsSpeed() {
    const int entry = cbBaudratePort_->findText(QString::number(settings_->port.Baudrate));
    cbBaudratePort_->setCurrentIndex(entry > 0 ? entry : cbBaudratePort_->findText(kPortBaudrate));
}

void TFormGeneral::ChooseNetworkEndpoint() {
    TFormNetwork dialog(this);
    dialog.Load(preferences_.endpoints);
    if (dialog.exec() != QDialog::Accepted) {
        FillPortList(chosenPort_);
        return;
    }
    endpoint_ = QString::fromStdString(dialog.path());
    RememberEndpoint(preferences_, dialog.path());
    SavePreferencesTelling();
    FillPortList(endpoint_);
}

std::string TFormGeneral::ChosenPortPath() const {
    if (cbNamePort_->currentIndex() <= 0) return {};
    const std::string text = cbNamePort_->currentText().toStdString();
    if (ParseNetworkEndpoint(text)) return text;
    const int com = ComNumberFromName(text);
    return com >= 1 && com <= kMaxComNumber ? ResolveComPath(com, folder_) : std::string();
}

void TFormGeneral::ActionPort() {
    if (worker_ == nullptr || opening_) return;
    if (worker_->IsPortOpen()) {
        worker_->StopPort();
        return;
    }
    const std::string path = ChosenPortPath();
    const bool network = IsNetworkPath(path);
    const int speed = cbBaudratePort_->currentIndex();
    if (path.empty() || (!network && speed < 1)) {
        Tell(this,
             QStringLiteral("Порт не выбран или не установлена скорость работы.\r\n"
                            "Выберете порт и установите скорость работы"),
             kWarning);
        return;
    }
    PortSettings& port = settings_->port;
    // SettingsGeneral.ini keeps the last COM port: a network line never goes there.
    if (!network) {
        port.Port = ComNumberFromName(cbNamePort_->currentText().toStdString());
        port.Baudrate = kBaudrates[speed - 1];
    }
    // A worker that has just reported a failed open may still be finishing.
    WaitWhile([this] { return worker_->IsWorkerActive(); });
    const LineMode mode{preferences_.frame_end_by_length ? FrameEnd::kLength : FrameEnd::kSilence,
                        preferences_.adapter_echo};
    openedEndpoint_ = network ? QString::fromStdString(path) : QString();
    if (!worker_->StartPort(port, path, mode)) {
        // After the worker's own word on why, which opens once this has returned.
        ShowMessageLater(QStringLiteral("Ошибка при открытии порта"), kWarning, this);
        return;
    }
    opening_ = true;
    btnActionPort_->setEnabled(false);
}

void TFormGeneral::ReportStatus(std::uint16_t code, const QString& line) {
    AppendStatusLine(code == kStatusOpened && !openedEndpoint_.isEmpty()
                         ? line + QStringLiteral("  ") + openedEndpoint_
                         : line);
    if (code == kStatusOpenFailed) {
        opening_ = false;
        btnActionPort_->setEnabled(true);
    }
}

void TFormGeneral::AppendStatusLine(const QString& line) {
    reStatusPort_->appendPlainText(line);
    reStatusPort_->moveCursor(QTextCursor::End);
    reStatusPort_->ensureCursorVisible();
}

void TFormGeneral::CopyStatusLog() {
    reStatusPort_->selectAll();
    reStatusPort_->copy();
    reStatusPort_->moveCursor(QTextCursor::End);
}

void TFormGeneral::PortOpened() {
    portState_ |= kPortOpenBit;
    opening_ = false;
    btnActionPort_->setText(QStringLiteral("Закрыть порт"));
    btnActionPort_->setEnabled(true);
    ColourIndicators(kColourOpen);
    ShowNamedPicture(*imgChrgNetPgModbus_, "24_24_MODBUS_RED");
    gbDcacBox_->MarkPortOpened();
    MarkChargerPortOpened(*chargerView_);
    if (peers_.chrgNet != nullptr) peers_.chrgNet->MarkPortOpened();
    if (peers_.dcacBox != nullptr) peers_.dcacBox->MarkPortOpened();
    gbBmsBox_->MarkPortOpened();
    // Also after a lost line came back: the queue was emptied either way.
    inbox_.AbandonBoot(kInverterIndex);
}

void TFormGeneral::PortClosed() {
    portState_ &= static_cast<std::uint8_t>(~kPortOpenBit);
    btnActionPort_->setText(QStringLiteral("Открыть порт"));
    ColourIndicators(kColourClosed);
    inbox_.AbandonBoot(kInverterIndex);
}

void TFormGeneral::LineLost(const QString& line) {
    AppendStatusLine(line);
    std::array<bool, kDeviceKindCount> enabled{};
    for (std::size_t i = 0; i < kDeviceKindCount; ++i)
        enabled[i] = settings_->devices[i].enabled;
    dispatcher_->LineLost(enabled);
}

void TFormGeneral::ColourIndicators(std::uint32_t colour) {
    fadeTimer_.stop();
    for (Indicator& indicator : indicators_) {
        indicator.lit = false;
        Paint(*indicator.shape, colour);
    }
}

void TFormGeneral::LightLineEvents(std::uint16_t mask) {
    if ((portState_ & kPortOpenBit) == 0) return;
    const qint64 now = clock_.elapsed();
    for (Indicator& indicator : indicators_) {
        if ((mask & indicator.mask) == 0) continue;
        indicator.litAt = now;
        if (indicator.lit) continue;  // already showing it: no repaint
        indicator.lit = true;
        Paint(*indicator.shape, kColourEvent);
    }
    if (!fadeTimer_.isActive()) fadeTimer_.start();
}

void TFormGeneral::FadeIndicators() {
    const qint64 now = clock_.elapsed();
    bool anyLit = false;
    for (Indicator& indicator : indicators_) {
        if (!indicator.lit) continue;
        if (now - indicator.litAt > kEventLitMillis) {
            indicator.lit = false;
            Paint(*indicator.shape, kColourOpen);
        } else {
            anyLit = true;
        }
    }
    if (!anyLit) fadeTimer_.stop();
}

// The stamp is worded only for a frame shown: most frames pass with the monitor hidden.
void TFormGeneral::FrameReceived(const std::uint8_t* data, std::size_t length,
                                 WallClock::time_point stamp) {
    TFormMonitorPort* monitor = peers_.monitor;
    if (!extended_ || monitor == nullptr || !monitor->showsReceived()) return;
    if (monitor->acceptsReceived(data, length)) {
        monitor->AddReceivedLine(data, length, DateTimeOf(stamp));
    }
}

void TFormGeneral::FrameSent(const std::uint8_t* data, std::size_t length,
                             WallClock::time_point stamp) {
    TFormMonitorPort* monitor = peers_.monitor;
    if (extended_ && monitor != nullptr && monitor->showsSent()) {
        monitor->AddSentLine(data, length, DateTimeOf(stamp));
    }
}

void TFormGeneral::AdoptLineSettings(std::size_t device) {
    if (device != kChargerIndex && device != kInverterIndex) return;
    DeviceLinkSettings& entry = settings_->devices[device];
    entry = AdoptedLineSettings(
        device == kChargerIndex ? chargerView_->written.link : inverterView_->written.link, entry);
    inbox_.SetAddress(device, static_cast<std::uint8_t>(entry.address));
    // Reached from a write's report, which is taken to its end before any box opens.
    SaveProgramSettings(folder_, *settings_, LaterBoxMessages(this));
}

void TFormGeneral::RefreshChargerSummary(std::uint16_t block) {
    const ChargerView& view = *chargerView_;
    ShowLinkPicture(*imgChrgNetPgModbus_, view.not_available);
    ShowAvailability(*eChrgNetValueVoltageBatt_, view.not_available);
    ShowAvailability(*eChrgNetValueCurrentBatt_, view.not_available);
    if (block != kChargerBlockLive || view.not_available) return;
    for (const SummaryValue& value : kChargerSummaryValues) {
        SummaryField(value.address)
            ->setText(
                SummaryText(value, static_cast<std::int32_t>(ReceivedPair(view, value.address))));
    }
}

QLineEdit* TFormGeneral::SummaryField(std::uint16_t address) const {
    return address == kChrgBatteryVoltage ? eChrgNetValueVoltageBatt_ : eChrgNetValueCurrentBatt_;
}

void TFormGeneral::ToggleStatusPanel() {
    const bool showStatus = pnlStatusPort_->isHidden();
    pnlVoid_->setVisible(!showStatus);
    pnlStatusPort_->setVisible(showStatus);
}

void TFormGeneral::ShowPeer(QWidget* window) {
    if (window == nullptr) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void TFormGeneral::ShowSettings() {
    TFormSettings* dialog = peers_.settings;
    if (dialog == nullptr || worker_ == nullptr) return;
    std::array<std::uint8_t, kDeviceKindCount> addresses{};
    std::array<bool, kDeviceKindCount> enabled{};
    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        addresses[i] = static_cast<std::uint8_t>(settings_->devices[i].address);
        enabled[i] = settings_->devices[i].enabled;
    }
    dialog->SetExtendedMode(extended_);
    dialog->Load(settings_->port, preferences_.frame_end_by_length, preferences_.adapter_echo,
                 addresses, enabled, (portState_ & kPortOpenBit) != 0);
    dialog->SetScanLine(ChosenPortPath(), worker_->IsWorkerActive());
    const int result = dialog->exec();
    if (result != TFormSettings::Apply && result != TFormSettings::ApplySave) return;

    settings_->port = dialog->portSettings();
    const std::array<std::uint8_t, kDeviceKindCount> chosen = dialog->addresses();
    const std::array<bool, kDeviceKindCount> toggled = dialog->toggled();
    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        DeviceLinkSettings& device = settings_->devices[i];
        if (toggled[i]) device.enabled = !device.enabled;
        device.address = chosen[i];
        inbox_.Enable(i, device.enabled);
        inbox_.SetAddress(i, chosen[i]);
    }
    LayOutSummaries();
    // A speed the scan found goes with the port, which opens at the speed list's choice.
    ShowSettingsSpeed();
    worker_->StartCycle();
    if (result == TFormSettings::ApplySave) {
        SaveProgramSettings(folder_, *settings_, BoxMessages(this));
    }
    // Our own file: an apply keeps the choice too, as losing it at the next start surprises.
    if (dialog->frameEndByLength() != preferences_.frame_end_by_length ||
        dialog->adapterEcho() != preferences_.adapter_echo) {
        preferences_.frame_end_by_length = dialog->frameEndByLength();
        preferences_.adapter_echo = dialog->adapterEcho();
        SavePreferencesTelling();
    }
}

void TFormGeneral::SavePreferencesTelling() {
    if (const SaveResult saved = SavePreferences(folder_, preferences_); !saved) {
        Tell(this, Utf8(WithSaveError("Ошибка записи файла veltrona.ini", saved.error)), kWarning);
    }
}

void TFormGeneral::LayOutSummaries() {
    const bool charger = extended_ || settings_->devices[kChargerIndex].enabled;
    const bool inverter = extended_ || settings_->devices[kInverterIndex].enabled;
    gbChrgNet_->move(kLogoMargin, kSummaryTop);
    gbChrgNet_->setVisible(charger);
    gbDcacBox_->move(kLogoMargin, charger ? gbChrgNet_->height() + kSummaryGap : kSummaryTop);
    gbDcacBox_->setVisible(inverter);
    const bool bms = extended_ || settings_->devices[kBmsIndex].enabled;
    const QGroupBox* above = inverter ? gbDcacBox_ : charger ? gbChrgNet_ : nullptr;
    gbBmsBox_->move(kLogoMargin,
                    above != nullptr ? above->y() + above->height() + kSummaryGap : kSummaryTop);
    gbBmsBox_->setVisible(bms);
}

void TFormGeneral::AskAccessCode() {
    TFormPassword* dialog = peers_.password;
    if (dialog == nullptr || extended_) return;
    dialog->placeBottomRightAt(imgMyLogo_->mapToGlobal(QPoint(0, 0)));
    dialog->setLettersAllowed(true);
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
    if (peers_.chrgNet != nullptr) peers_.chrgNet->ShowServiceItems();
    if (peers_.dcacBox != nullptr) peers_.dcacBox->ShowServiceItems();
    if (peers_.bootLoader != nullptr) peers_.bootLoader->EnterExtendedMode();
}

bool TFormGeneral::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgMyLogo_ && event->type() == QEvent::MouseButtonDblClick) {
        AskAccessCode();
        return true;
    }
    if (watched == pnlVoid_ && event->type() == QEvent::Resize) {
        imgMyLogo_->move(pnlVoid_->width() - imgMyLogo_->width() - kLogoMargin,
                         pnlVoid_->height() - imgMyLogo_->height() - kLogoMargin);
    }
    if (watched == cbNamePort_ && event->type() == QEvent::FocusIn) {
        // Only a user entering the list, not the return from its own popup or window.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            RereadPortList();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormGeneral::mousePressEvent(QMouseEvent* event) {
    if (MoveByFreeBackground(*this, *event)) return;
    QMainWindow::mousePressEvent(event);
}

void TFormGeneral::WaitWhile(const std::function<bool()>& busy) {
    if (!busy()) return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!busy()) loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool TFormGeneral::StopLinkForExit() {
    // An opening under way must settle first: the worker only takes a stop once it runs.
    WaitWhile([this] { return worker_->IsWorkerActive() && !worker_->IsPortOpen(); });
    if (worker_->IsPortOpen() &&
        !Ask(this, QStringLiteral("Порт не закрыт\r\nЖелаете закрыть порт и выйти из программы"),
             kWarning)) {
        return false;
    }
    // The last rows are written as the link ends; a failure among them is told before the exit.
    const QString recording = statusPanels_[kRecordFilePanel]->toolTip();
    EndLink();
    TellCsvError(recording);
    return true;
}

void TFormGeneral::EndLink() {
    if (worker_ != nullptr) {
        WaitWhile([this] {
            // Asked again on every pass: an opening that completes meanwhile re-arms the worker.
            worker_->StopPort();
            return worker_->IsWorkerActive();
        });
        worker_->Reap();
    }
    // The host goes first so that no posted call reaches the worker after it is gone.
    host_.reset();
    worker_.reset();
    StopCsvRecording();
    DestroyDeviceList(devices_);
    ended_ = true;
}

void TFormGeneral::ToggleCsvRecording(bool on) {
    if (!on) {
        EndCsvRecording();
        return;
    }
    const std::optional<std::filesystem::path> path =
        ChooseFile(FileDialogKind::kSave, folder_, QStringLiteral("Файлы CSV (*.csv)"), this);
    const std::optional<CsvStart> start = path ? RecordingStart(*path, this) : std::nullopt;
    if (!start) {
        actRecordCsv_->setChecked(false);
        return;
    }
    const std::string error = recorder_->Start(*path, kRegisterCsvHeader, *start);
    if (!error.empty()) {
        actRecordCsv_->setChecked(false);
        Tell(this,
             QStringLiteral("Не удалось создать файл %1: %2")
                 .arg(QString::fromStdString(path->string()), Utf8(error)),
             QStringLiteral("Предупреждение"));
        return;
    }
    const QString file = QString::fromStdString(path->string());
    statusPanels_[kRecordFilePanel]->setText(
        QStringLiteral("Запись: %1").arg(QString::fromStdString(path->filename().string())));
    statusPanels_[kRecordFilePanel]->setToolTip(file);
    AppendStatusLine(StatusLogLine(WallClock::now(), QStringLiteral("Запись в CSV: %1").arg(file)));
    recordTimer_.start();
    FollowCsvRecording();
}

void TFormGeneral::StopCsvRecording() {
    if (const QString file = statusPanels_[kRecordFilePanel]->toolTip(); !file.isEmpty()) {
        AppendStatusLine(StatusLogLine(WallClock::now(),
                                       QStringLiteral("Запись в CSV остановлена: %1").arg(file)));
    }
    recorder_->Stop();
    recordTimer_.stop();
    actRecordCsv_->setChecked(false);
    for (const std::size_t panel : {kRecordFilePanel, kRecordRowsPanel}) {
        statusPanels_[panel]->clear();
        statusPanels_[panel]->setToolTip({});
    }
}

void TFormGeneral::FollowCsvRecording() {
    if (recorder_->recording()) {
        statusPanels_[kRecordRowsPanel]->setText(
            QStringLiteral("Строк: %1").arg(recorder_->rows()));
        return;
    }
    EndCsvRecording();
}

void TFormGeneral::EndCsvRecording() {
    const QString file = statusPanels_[kRecordFilePanel]->toolTip();
    StopCsvRecording();
    TellCsvError(file);
}

void TFormGeneral::TellCsvError(const QString& file) {
    const std::string error = recorder_->error();
    if (!file.isEmpty() && !error.empty()) {
        Tell(this,
             QStringLiteral("Запись в CSV остановлена: ошибка записи в файл %1: %2")
                 .arg(file, Utf8(error)),
             QStringLiteral("Предупреждение"));
    }
}

void TFormGeneral::closeEvent(QCloseEvent* event) {
    if (ended_) {
        event->accept();
        return;
    }
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    const bool stopped = StopLinkForExit();
    closing_ = false;
    if (!stopped) {
        event->ignore();
        return;
    }
    event->accept();
    emit ended();
}

ApplicationWindows::ApplicationWindows(const std::filesystem::path& folder)
    : general(std::make_unique<TFormGeneral>(folder)),
      monitor(std::make_unique<TFormMonitorPort>()),
      chrgSun(std::make_unique<TFormChrgSun>()),
      dcacBox(std::make_unique<TFormDcacBox>()),
      password(std::make_unique<TFormPassword>()),
      about(std::make_unique<TFormAbout>()),
      stat(std::make_unique<TFormStat>()),
      enableStat(std::make_unique<TFormEnableStat>()),
      settings(std::make_unique<TFormSettings>()),
      chrgNet(std::make_unique<TFormChrgNet>()),
      process(std::make_unique<TFormProcess>()),
      bootLoader(std::make_unique<TFormBootLoader>()),
      sku(std::make_unique<TFormSku>()) {
    stat->setProgramFolder(folder);
    stat->setChannelChooser(enableStat.get());
    general->AttachPeers(MainWindowPeers{
        monitor.get(), chrgSun.get(), dcacBox.get(), password.get(), about.get(), stat.get(),
        settings.get(), chrgNet.get(), process.get(), bootLoader.get(), sku.get()});
}

ApplicationWindows::~ApplicationWindows() {
    general.reset();
}

}  // namespace veltrona
