/*
 * Builds and runs the main window's port panel: a port list, a speed list, an open/close button
 * and one lamp per line event. The button opens the chosen port through the session's worker, or
 * stops it. The worker's status, opening and closing come back through TakeStatus, MarkOpened and
 * MarkClosed, which keep the button and the lamp colours in step. Line events light lamps, which
 * FadeLamps, on a timer, returns to the open colour once their time has run out. The port list is
 * refilled when it opens and when the user moves focus into it, and it keeps the chosen entry if
 * that entry is still listed.
 */
#include "shell/port_panel.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "link/network_endpoint.h"
#include "link/port_names.h"
#include "link/port_settings.h"
#include "link/port_worker.h"
#include "link/serial_line.h"
#include "shell/form_network.h"
#include "shell/link_session.h"
#include "shell/port_list.h"
#include "shell/preferences.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

constexpr std::uint32_t kColourClosed = 0xC0C0C0;
constexpr std::uint32_t kColourOpen = 0xC0DCC0;
// A lamp stays lit 512 ms after its last event. Since the fade runs every 32 ms, it goes out
// between 512 and about 544 ms after that event.
constexpr qint64 kEventLitMillis = 512;
constexpr int kFadeIntervalMillis = 32;
constexpr int kPanelWidth = 206;

const QString kWarning = QStringLiteral("Предупреждение");
const QString kNoPortChosen = QStringLiteral("Выберете порт");
// The list's last entry: it asks for a network endpoint.
const QString kNetworkEntry = QStringLiteral("Сеть…");

// One lamp: the widget's object name, its printed label, and the line-event bit it shows.
struct LampDef {
    const char* name;
    const char* label;
    std::uint16_t mask;
};

constexpr LampDef kLamps[] = {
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

// The speed list shows these in this order after its prompt entry, so list index i stands for
// kBaudrates[i - 1].
constexpr std::int32_t kBaudrates[] = {300,   600,   1200,  2400,   4800,  9600,
                                       19200, 38400, 57600, 115200, 230400};
// What a chosen port starts at when the port settings hold an unlisted speed.
const QString kPortBaudrate = QStringLiteral("115200");

// Tool tips stay until the pointer leaves.
constexpr int kToolTipForever = std::numeric_limits<int>::max();

// The colour goes to the Window role, which shows because every lamp has its background
// auto-filled.
void Paint(QFrame& shape, std::uint32_t colour) {
    QPalette palette = shape.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(colour));
    shape.setPalette(palette);
}

}  // namespace

PortPanel::PortPanel(LinkSession& session, PortSettings& port, Preferences& preferences,
                     const std::filesystem::path& folder, QWidget& window)
    : QObject(&window),
      session_(session),
      port_(port),
      preferences_(preferences),
      folder_(folder),
      window_(window) {
    panel_ = new QWidget(&window);
    panel_->setObjectName(QStringLiteral("pnlPort"));
    panel_->setFixedWidth(kPanelWidth);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(8, 8, 8, 8);

    auto* label = new QLabel(QStringLiteral("Выберете порт и скорость порта"), panel_);
    label->setObjectName(QStringLiteral("labNameBaudratePort"));
    label->setToolTip(label->text());
    label->setToolTipDuration(kToolTipForever);
    label->setWordWrap(true);
    column->addWidget(label);

    cbNamePort_ = new PortList(panel_);
    cbNamePort_->setObjectName(QStringLiteral("cbNamePort"));
    FillPortList(QString());
    cbNamePort_->installEventFilter(this);
    connect(cbNamePort_, &PortList::opening, this, &PortPanel::RereadPortList);
    // The last entry is always the network item; index 0 is the prompt and chooses no port.
    connect(cbNamePort_, &QComboBox::activated, this, [this](int index) {
        if (index == cbNamePort_->count() - 1) {
            ChooseNetworkEndpoint();
            return;
        }
        // chosenPort_ keeps the last real choice, so a cancelled network dialog can select it
        // again.
        chosenPort_ = index > 0 ? cbNamePort_->itemText(index) : QString();
        // A network line has no speed.
        if (index > 0 && !IsNetworkPath(chosenPort_.toStdString())) ShowSettingsSpeed();
    });
    column->addWidget(cbNamePort_);

    cbBaudratePort_ = new QComboBox(panel_);
    cbBaudratePort_->setObjectName(QStringLiteral("cbBaudratePort"));
    cbBaudratePort_->addItem(QStringLiteral("Выберете скорость порта"));
    for (const std::int32_t rate : kBaudrates)
        cbBaudratePort_->addItem(QString::number(rate));
    column->addWidget(cbBaudratePort_);

    btnActionPort_ = new QPushButton(QStringLiteral("Открыть порт"), panel_);
    btnActionPort_->setObjectName(QStringLiteral("btnActionPort"));
    connect(btnActionPort_, &QPushButton::clicked, this, &PortPanel::ActionPort);
    column->addWidget(btnActionPort_);

    auto* events = new QGroupBox(QStringLiteral("Состояние порта"), panel_);
    events->setObjectName(QStringLiteral("gbEventPort"));
    auto* grid = new QGridLayout(events);
    grid->setVerticalSpacing(3);
    for (std::size_t i = 0; i < std::size(kLamps); ++i) {
        const LampDef& entry = kLamps[i];
        auto* shape = new QFrame(events);
        shape->setObjectName(QString::fromLatin1(entry.name));
        shape->setFixedSize(14, 14);
        shape->setFrameShape(QFrame::Box);
        shape->setAutoFillBackground(true);
        Paint(*shape, kColourClosed);
        // Each lamp starts unlit, with litAt at 0.
        lamps_[i] = Lamp{shape, entry.mask, false, 0};
        const int line = static_cast<int>(i);
        grid->addWidget(shape, line, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(entry.label), events), line, 1);
    }
    grid->setColumnStretch(1, 1);
    column->addWidget(events);
    column->addStretch(1);

    // clock_ supplies the milliseconds that litAt stores and the fade compares.
    clock_.start();
    fadeTimer_.setInterval(kFadeIntervalMillis);
    connect(&fadeTimer_, &QTimer::timeout, this, &PortPanel::FadeLamps);
}

void PortPanel::FillPortList(const QString& keep) {
    // The list is built as the prompt at 0, then the enumerated ports, then the last network
    // endpoint if there is one, and the network item last.
    cbNamePort_->clear();
    cbNamePort_->addItem(kNoPortChosen);
    for (const std::string& name : EnumeratePorts(folder_)) {
        cbNamePort_->addItem(QString::fromStdString(name));
    }
    if (!endpoint_.isEmpty()) cbNamePort_->addItem(endpoint_);
    cbNamePort_->addItem(kNetworkEntry);
    int found = 0;
    if (!keep.isEmpty()) {
        // The search skips the prompt and the network item and ignores case; if entries repeat,
        // the last match wins. With no match, index 0 is selected and no port is chosen.
        for (int i = 1; i + 1 < cbNamePort_->count(); ++i) {
            if (cbNamePort_->itemText(i).compare(keep, Qt::CaseInsensitive) == 0) found = i;
        }
    }
    cbNamePort_->setCurrentIndex(found);
    chosenPort_ = found > 0 ? cbNamePort_->itemText(found) : QString();
}

void PortPanel::RereadPortList() {
    // With the prompt current, nothing is kept, so the refilled list also comes back at the
    // prompt.
    FillPortList(cbNamePort_->currentIndex() > 0 ? cbNamePort_->currentText() : QString());
}

void PortPanel::ShowSettingsSpeed() {
    // The stored speed is selected if it is listed; findText gives -1 when it is not, and the
    // check against 0 also rules out the prompt. A stored 14400, for example, is unlisted, so the
    // box shows 115200.
    const int entry = cbBaudratePort_->findText(QString::number(port_.Baudrate));
    cbBaudratePort_->setCurrentIndex(entry > 0 ? entry : cbBaudratePort_->findText(kPortBaudrate));
}

void PortPanel::ChooseNetworkEndpoint() {
    TFormNetwork dialog(&window_);
    dialog.Load(preferences_.endpoints);
    // Activating the network item made it the current entry, so on cancel the list is refilled to
    // select the previous port again.
    if (dialog.exec() != QDialog::Accepted) {
        FillPortList(chosenPort_);
        return;
    }
    // The new endpoint becomes its own list entry and the current one; it is also remembered in
    // the preferences, which are saved.
    endpoint_ = QString::fromStdString(dialog.path());
    RememberEndpoint(preferences_, dialog.path());
    SavePreferencesTelling(folder_, preferences_, &window_);
    FillPortList(endpoint_);
}

std::string PortPanel::ChosenPortPath() const {
    // The prompt gives an empty path, and a network endpoint is returned as it stands. A COM name
    // is turned into its number and resolved; a number outside 1..kMaxComNumber gives an empty
    // path.
    if (cbNamePort_->currentIndex() <= 0) return {};
    const std::string text = cbNamePort_->currentText().toStdString();
    if (ParseNetworkEndpoint(text)) return text;
    const int com = ComNumberFromName(text);
    return com >= 1 && com <= kMaxComNumber ? ResolveComPath(com, folder_) : std::string();
}

void PortPanel::ActionPort() {
    TThreadSyncComPort* worker = session_.worker();
    // Clicks are ignored before Build, after End, and while an opening is in progress.
    if (worker == nullptr || opening_) return;
    // With the port open, the button only asks the worker to stop; the button text changes when
    // the closing is reported.
    if (worker->IsPortOpen()) {
        worker->StopPort();
        return;
    }
    const std::string path = ChosenPortPath();
    const bool network = IsNetworkPath(path);
    const int speed = cbBaudratePort_->currentIndex();
    // A serial port needs a speed, while a network path does not; speed index 0 is the prompt.
    if (path.empty() || (!network && speed < 1)) {
        ShowMessage(QStringLiteral("Порт не выбран или не установлена скорость работы.\r\n"
                                   "Выберете порт и установите скорость работы"),
                    kWarning, MessageButtons::kOk, &window_);
        return;
    }
    // SettingsGeneral.ini keeps the last COM port: a network line never goes there.
    if (!network) {
        port_.Port = ComNumberFromName(cbNamePort_->currentText().toStdString());
        // The list index maps onto the table: index 6 gives kBaudrates[5], which is 9600.
        port_.Baudrate = kBaudrates[speed - 1];
    }
    // A worker that has just reported a failed open may still be finishing.
    WaitWhile([worker] { return worker->IsWorkerActive(); });
    // The frame end (by length or by silence) and the adapter echo are taken as the preferences
    // stand now.
    const LineMode mode{preferences_.frame_end_by_length ? FrameEnd::kLength : FrameEnd::kSilence,
                        preferences_.adapter_echo};
    // Kept so that the "opened" status line can name the endpoint; it is empty for a serial port.
    openedEndpoint_ = network ? QString::fromStdString(path) : QString();
    if (!worker->StartPort(port_, path, mode)) {
        // After the worker's own word on why, which opens once this has returned.
        ShowMessageLater(QStringLiteral("Ошибка при открытии порта"), kWarning, &window_);
        return;
    }
    // The button stays disabled until TakeStatus sees a failed open or MarkOpened runs.
    opening_ = true;
    btnActionPort_->setEnabled(false);
}

QString PortPanel::TakeStatus(std::uint16_t code, const QString& line) {
    // A failed open makes the button usable again. The "opened" line gets the endpoint appended
    // after two spaces, but only for a network line.
    if (code == kStatusOpenFailed) {
        opening_ = false;
        btnActionPort_->setEnabled(true);
    }
    return code == kStatusOpened && !openedEndpoint_.isEmpty()
               ? line + QStringLiteral("  ") + openedEndpoint_
               : line;
}

void PortPanel::MarkOpened() {
    open_ = true;
    opening_ = false;
    btnActionPort_->setText(QStringLiteral("Закрыть порт"));
    btnActionPort_->setEnabled(true);
    // All lamps are painted in the open colour, and any fade in progress stops.
    ColourLamps(kColourOpen);
}

void PortPanel::MarkClosed() {
    open_ = false;
    btnActionPort_->setText(QStringLiteral("Открыть порт"));
    ColourLamps(kColourClosed);
}

void PortPanel::ColourLamps(std::uint32_t colour) {
    fadeTimer_.stop();
    for (Lamp& lamp : lamps_) {
        lamp.lit = false;
        Paint(*lamp.shape, colour);
    }
}

void PortPanel::LightEvents(std::uint16_t mask) {
    // Events are ignored while the port is not open, so the lamps keep the closed colour.
    if (!open_) return;
    const qint64 now = clock_.elapsed();
    for (Lamp& lamp : lamps_) {
        if ((mask & lamp.mask) == 0) continue;
        // Every matching lamp gets a new litAt, so repeated events keep it lit; only a lamp that
        // was not lit already is repainted.
        lamp.litAt = now;
        if (lamp.lit) continue;  // already showing it: no repaint
        lamp.lit = true;
        Paint(*lamp.shape, kColourEvent);
    }
    // The timer runs only while some lamp may still be lit.
    if (!fadeTimer_.isActive()) fadeTimer_.start();
}

void PortPanel::FadeLamps() {
    const qint64 now = clock_.elapsed();
    bool anyLit = false;
    for (Lamp& lamp : lamps_) {
        if (!lamp.lit) continue;
        // A lamp lit at 1000 ms goes out at the first tick after 1512 ms.
        if (now - lamp.litAt > kEventLitMillis) {
            lamp.lit = false;
            Paint(*lamp.shape, kColourOpen);
        } else {
            anyLit = true;
        }
    }
    // Once no lamp is lit, the timer stops until the next event starts it.
    if (!anyLit) fadeTimer_.stop();
}

bool PortPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbNamePort_ && event->type() == QEvent::FocusIn) {
        // Only a user entering the list, not the return from its own popup or window.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Other reasons, such as Tab or a mouse click, refill the list.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            RereadPortList();
        }
    }
    // The event is never swallowed; it goes on to the combo box.
    return QObject::eventFilter(watched, event);
}

}  // namespace veltrona
