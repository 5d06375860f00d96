/*
 * Shows raw bus frames as coloured text lines in a log capped at kMaxLines. A side panel switches
 * the display on and off and filters received frames by masked address and command bytes, and a
 * status bar shows per-device traffic figures. AddReceivedLine and AddSentLine check the show bit
 * and the filters, then QueueLine formats a line into pending_. ShowPendingLines moves that queue
 * into the log in one edit, either when the single-shot batch timer fires or when the window is
 * shown. The traffic labels refresh from the TrafficSource callback every kTrafficRefreshMillis,
 * but only between showEvent and hideEvent.
 */
#include "shell/form_monitor_port.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QValidator>

#include "devices/device_descriptions.h"
#include "link/traffic_line.h"
#include "ui/dragged_window.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

constexpr QRgb kReceivedColour = 0x808080;
constexpr QRgb kSentColour = 0x000000;
constexpr QRgb kDisplayOffColour = 0xC0C0C0;
constexpr QRgb kDisplayOnColour = 0x00FF00;
constexpr int kHexFieldLength = 2;

// Hexadecimal digits only, turned into capitals as they are typed.
class HexByteValidator final : public QValidator {
  public:
    using QValidator::QValidator;

    // Every character must be a hex digit, so an empty field is also Acceptable, and ApplyMask
    // therefore checks for empty text itself. Accepted text is rewritten in capitals, so typing
    // "a5" shows "A5".
    State validate(QString& input, int&) const override {
        for (QChar c : input) {
            const bool hex =
                (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
            if (!hex) return Invalid;
        }
        input = input.toUpper();
        return Acceptable;
    }
};

// Lucida Console at 8 points is preferred. Where that family is not installed, the system's
// fixed-width font is used at the same size so the hex columns still line up.
QFont MonitorFont() {
    QFont font(QStringLiteral("Lucida Console"), 8);
    if (!QFontDatabase::hasFamily(font.family())) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(8);
    }
    return font;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A two-character field that starts at "00" and uses the hex validator. Two digits bound the value
// to 0x00..0xFF, so the casts to std::uint8_t in ApplyMask never truncate.
QLineEdit* HexField(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(QStringLiteral("00"), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMaxLength(kHexFieldLength);
    field->setValidator(new HexByteValidator(field));
    field->setFixedWidth(32);
    return field;
}

// A zero mask passes any frame, even a null or empty one. Otherwise the byte at index at must
// exist and agree with filter on every mask bit. With mask 0xF0 and filter 0x1F, byte 0x12 gives
// 0x10 on both sides and passes, while byte 0x22 gives 0x20 and fails.
bool Matches(const std::uint8_t* frame, std::size_t length, std::size_t at, std::uint8_t mask,
             std::uint8_t filter) {
    if (mask == 0) return true;
    return frame != nullptr && at < length && (frame[at] & mask) == (filter & mask);
}

}  // namespace

TFormMonitorPort::TFormMonitorPort(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Монитор"));
    resize(800, 600);
    setMinimumSize(600, 500);

    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("reMonitorPort"));
    log_->setReadOnly(true);
    log_->setFont(MonitorFont());
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The batches keep the cap themselves; a log keeps no undo history.
    log_->setUndoRedoEnabled(false);

    auto* group = new QGroupBox(QStringLiteral("Приём RS485"), this);
    group->setObjectName(QStringLiteral("gbMonitorReceiverPort"));
    indicator_ = new QFrame(group);
    indicator_->setObjectName(QStringLiteral("shpActionReceiverPort"));
    indicator_->setFrameShape(QFrame::Box);
    indicator_->setFixedSize(16, 16);
    indicator_->setAutoFillBackground(true);
    QPushButton* enable = Button(QStringLiteral("Разрешить"), "btnEnableReceiverPort", group);
    QPushButton* disable = Button(QStringLiteral("Запретить"), "btnDisableReceiverPort", group);

    // The address pair filters byte 0 of received frames and the command pair filters byte 1,
    // through acceptsReceived.
    address_ = {HexField("leMaskAddrReceiverPort", group),
                HexField("leFilterAddrReceiverPort", group)};
    command_ = {HexField("leMaskCmdReceiverPort", group),
                HexField("leFilterCmdReceiverPort", group)};
    QPushButton* setAddress = Button(QStringLiteral("Применить"), "btnSetAddrReceiverPort", group);
    QPushButton* clearAddress =
        Button(QStringLiteral("Сбросить"), "btnClearAddrReceiverPort", group);
    QPushButton* setCommand = Button(QStringLiteral("Применить"), "btnSetCmdReceiverPort", group);
    QPushButton* clearCommand =
        Button(QStringLiteral("Сбросить"), "btnClearCmdReceiverPort", group);

    auto* grid = new QGridLayout(group);
    grid->addWidget(indicator_, 0, 0);
    grid->addWidget(enable, 0, 1);
    grid->addWidget(disable, 0, 2);
    const auto addFieldRow = [grid, group](int row, const QString& label, QLineEdit* field) {
        grid->addWidget(new QLabel(label, group), row, 0, 1, 2);
        grid->addWidget(field, row, 2);
    };
    addFieldRow(1, QStringLiteral("Маска адреса (HEX)"), address_.mask);
    addFieldRow(2, QStringLiteral("Фильтр адреса (HEX)"), address_.filter);
    grid->addWidget(setAddress, 3, 1);
    grid->addWidget(clearAddress, 3, 2);
    addFieldRow(4, QStringLiteral("Маска команды (HEX)"), command_.mask);
    addFieldRow(5, QStringLiteral("Фильтр команды (HEX)"), command_.filter);
    grid->addWidget(setCommand, 6, 1);
    grid->addWidget(clearCommand, 6, 2);

    QPushButton* clear = Button(QStringLiteral("Очистить"), "btnClearMonitorPort", this);

    auto* column = new QVBoxLayout;
    column->addWidget(group);
    column->addStretch();
    column->addWidget(clear, 0, Qt::AlignRight);
    auto* content = new QHBoxLayout;
    content->setContentsMargins(0, 0, 8, 16);
    content->setSpacing(14);
    content->addWidget(log_, 1);
    content->addLayout(column);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("sbMonitorPort"));
    bar->setSizeGripEnabled(false);
    // One panel per device kind, indexed as the TrafficSource callback expects; RefreshTraffic
    // fills them by the same index.
    for (std::size_t i = 0; i < traffic_.size(); ++i) {
        traffic_[i] = new QLabel(bar);
        traffic_[i]->setObjectName(QStringLiteral("labTraffic%1").arg(i));
        traffic_[i]->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(traffic_[i], 1);
    }
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(content, 1);
    page->addWidget(bar);

    // The traffic timer is started only in showEvent and stopped in hideEvent, so figures are
    // polled only while the window is visible. The batch timer is single-shot and QueueLine starts
    // it only when idle, so lines arriving within kBatchMillis of the first one join the same
    // batch.
    trafficTimer_.setInterval(kTrafficRefreshMillis);
    connect(&trafficTimer_, &QTimer::timeout, this, &TFormMonitorPort::RefreshTraffic);
    batchTimer_.setSingleShot(true);
    batchTimer_.setInterval(kBatchMillis);
    connect(&batchTimer_, &QTimer::timeout, this, &TFormMonitorPort::ShowPendingLines);

    connect(enable, &QPushButton::clicked, this, [this] { SetDisplay(true); });
    connect(disable, &QPushButton::clicked, this, [this] { SetDisplay(false); });
    connect(setAddress, &QPushButton::clicked, this,
            [this] { ApplyMask(address_, received_.addressMask, received_.addressFilter); });
    connect(clearAddress, &QPushButton::clicked, this,
            [this] { ClearMask(address_, received_.addressMask, received_.addressFilter); });
    connect(setCommand, &QPushButton::clicked, this,
            [this] { ApplyMask(command_, received_.commandMask, received_.commandFilter); });
    connect(clearCommand, &QPushButton::clicked, this,
            [this] { ClearMask(command_, received_.commandMask, received_.commandFilter); });
    connect(clear, &QPushButton::clicked, this, &TFormMonitorPort::ClearLog);

    // Paints the indicator in its off colour. The show bits are already clear, so no line is
    // queued until the user enables the display.
    SetDisplay(false);
}

void TFormMonitorPort::AddReceivedLine(const std::uint8_t* frame, std::size_t length,
                                       const QDateTime& stamp) {
    // Filters apply when the frame arrives, so changing a mask later does not refilter lines
    // already queued or shown. With the display off the frame is dropped, not held.
    if (showsReceived() && acceptsReceived(frame, length)) QueueLine(true, frame, length, stamp);
}

void TFormMonitorPort::AddSentLine(const std::uint8_t* frame, std::size_t length,
                                   const QDateTime& stamp) {
    if (showsSent()) QueueLine(false, frame, length, stamp);
}

bool TFormMonitorPort::acceptsReceived(const std::uint8_t* frame, std::size_t length) const {
    return Matches(frame, length, 0, received_.addressMask, received_.addressFilter) &&
           Matches(frame, length, 1, received_.commandMask, received_.commandFilter);
}

// Refreshes at once so the panels change without waiting for the next timer tick; an empty
// function blanks them.
void TFormMonitorPort::SetTrafficSource(TrafficSource source) {
    trafficSource_ = std::move(source);
    RefreshTraffic();
}

// Lines queued while hidden are shown at once, and the traffic figures are refreshed before the
// periodic timer starts.
void TFormMonitorPort::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RefreshTraffic();
    trafficTimer_.start();
    ShowPendingLines();
}

// Stopping the batch timer leaves queued lines in pending_. QueueLine keeps adding to it, within
// the cap, until the next showEvent.
void TFormMonitorPort::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    trafficTimer_.stop();
    batchTimer_.stop();
}

void TFormMonitorPort::RefreshTraffic() {
    for (std::size_t i = 0; i < traffic_.size(); ++i) {
        traffic_[i]->setText(trafficSource_ ? QString::fromStdString(FormatTrafficFigures(
                                                  DeviceKindName(i), trafficSource_(i)))
                                            : QString());
    }
}

// When MoveByFreeBackground takes the press, the event is accepted and goes no further; otherwise
// the base handling runs.
void TFormMonitorPort::mousePressEvent(QMouseEvent* event) {
    if (MoveByFreeBackground(*this, *event)) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Enable and disable act on received and sent lines together. The indicator's Window colour shows
// the state, and the autoFillBackground set in the constructor makes the frame paint it.
void TFormMonitorPort::SetDisplay(bool on) {
    if (on) {
        received_.flags |= kShowBit;
        sent_.flags |= kShowBit;
    } else {
        received_.flags &= static_cast<std::uint8_t>(~kShowBit);
        sent_.flags &= static_cast<std::uint8_t>(~kShowBit);
    }
    QPalette palette = indicator_->palette();
    palette.setColor(QPalette::Window, QColor(on ? kDisplayOnColour : kDisplayOffColour));
    indicator_->setPalette(palette);
}

// Formats the frame with the stamp's hour, minute, second and millisecond, then queues it. Past
// kMaxLines the oldest queued line is dropped, so pending_ never holds more than the log could
// keep. The batch is scheduled only while the window is visible.
void TFormMonitorPort::QueueLine(bool received, const std::uint8_t* frame, std::size_t length,
                                 const QDateTime& stamp) {
    const QTime time = stamp.time();
    const std::string line = FormatTrafficLine(received, frame, length, time.hour(), time.minute(),
                                               time.second(), time.msec());
    pending_.push_back({QString::fromStdString(line), received});
    if (pending_.size() > static_cast<std::size_t>(kMaxLines)) pending_.pop_front();
    if (isVisible() && !batchTimer_.isActive()) batchTimer_.start();
}

// A batch at once: the oldest lines go in one cut, the new ones follow in one edit, and the
// view is laid out and painted once, with the latest line in view.
void TFormMonitorPort::ShowPendingLines() {
    batchTimer_.stop();
    if (pending_.empty()) return;
    QTextDocument* document = log_->document();
    // An empty document still reports one block, so it counts here as zero kept lines.
    const int kept = document->isEmpty() ? 0 : document->blockCount();
    // excess is how many lines must go to stay within kMaxLines. With 4990 kept and 20 pending it
    // is 10; with 100 kept and the full 5000 pending it is 100.
    const int excess = kept + static_cast<int>(pending_.size()) - kMaxLines;
    log_->setUpdatesEnabled(false);
    QTextCursor cursor(document);
    // When excess reaches kept, every old line goes, so the whole document is selected. Otherwise
    // the cursor, anchored at the start, moves excess blocks forward and selects those lines with
    // their separators. With excess zero or less nothing is selected and the removal does nothing.
    if (excess >= kept) {
        cursor.select(QTextCursor::Document);
    } else if (excess > 0) {
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    }
    cursor.removeSelectedText();
    // An edit apart from the cut, so that the layout takes only the new blocks as changed.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    for (const PendingLine& line : pending_) {
        // The first line goes into the empty block an empty document already has; every later line
        // opens a new block.
        if (!document->isEmpty()) cursor.insertBlock();
        format.setForeground(QColor(line.received ? kReceivedColour : kSentColour));
        cursor.insertText(line.text, format);
    }
    cursor.endEditBlock();
    pending_.clear();
    // Scrolls to the bottom while updates are off, so the single repaint shows the newest line.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
    log_->setUpdatesEnabled(true);
}

// pending_ is emptied too, so lines queued before the clear do not reappear with the next batch.
void TFormMonitorPort::ClearLog() {
    pending_.clear();
    log_->clear();
}

// Both fields must hold text; otherwise a message is shown and the current mask and filter stay as
// they were. The validator guarantees hex digits, so the base-16 conversion succeeds. A new mask
// affects only frames that arrive afterwards.
void TFormMonitorPort::ApplyMask(const MaskFields& fields, std::uint8_t& mask,
                                 std::uint8_t& filter) {
    if (fields.mask->text().isEmpty()) {
        ShowMessage(QStringLiteral("Маска не определена"), QStringLiteral("Сообщение"),
                    MessageButtons::kOk, this);
        return;
    }
    if (fields.filter->text().isEmpty()) {
        ShowMessage(QStringLiteral("Фильтр не определён"), QStringLiteral("Сообщение"),
                    MessageButtons::kOk, this);
        return;
    }
    mask = static_cast<std::uint8_t>(fields.mask->text().toUInt(nullptr, 16));
    filter = static_cast<std::uint8_t>(fields.filter->text().toUInt(nullptr, 16));
}

// A zero mask makes Matches pass every frame, so this turns the filter off, and the fields are
// reset to match.
void TFormMonitorPort::ClearMask(const MaskFields& fields, std::uint8_t& mask,
                                 std::uint8_t& filter) {
    fields.mask->setText(QStringLiteral("00"));
    fields.filter->setText(QStringLiteral("00"));
    mask = 0;
    filter = 0;
}

}  // namespace veltrona
