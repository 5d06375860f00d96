/*
 * Turns the port worker's callbacks into calls on the main window. Status codes, wait errors and a
 * lost line become timestamped log lines on the form. Opening, closing, line events and frames
 * pass straight to the form. Transaction, request and bootloader reports go to the form's reply
 * dispatcher, and faults become a warning box shown later, with the form as its parent.
 */
#include "shell/link_bridge.h"

#include <QDateTime>
#include <chrono>

#include "devices/bus_devices.h"
#include "shell/form_general.h"
#include "shell/line_error.h"
#include "shell/reply_dispatcher.h"
#include "ui/link_texts.h"
#include "ui/message_box.h"
#include "ui/wall_time.h"

namespace veltrona {
namespace {

// The size is passed explicitly, so the string_view does not need to be null-terminated.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString StatusLogLine(WallClock::time_point when, const QString& text) {
    // Each field is separated by a dot except hours from minutes, so 14 h 03 min 27 s 512 ms
    // prints as "14:03.27.512", then two spaces, then the text.
    return DateTimeOf(when).toString(QStringLiteral("hh:mm.ss.zzz")) + QStringLiteral("  ") + text;
}

void LinkBridge::OnStatusLine(std::uint16_t code, WallClock::time_point when) {
    // The form gets the raw code along with the line, so it can act on particular codes as well as
    // log them.
    form_.ReportStatus(code, StatusLogLine(when, FromUtf8(LinkStatusText(code))));
}

void LinkBridge::OnWaitError(int code, WallClock::time_point when) {
    form_.AppendStatusLine(StatusLogLine(when, QString::fromStdString(LineErrorText(code))));
}

void LinkBridge::OnLineLost(WallClock::time_point when) {
    form_.LineLost(StatusLogLine(when, QStringLiteral("Связь с портом потеряна")));
}

void LinkBridge::OnOpened() {
    form_.PortOpened();
}

void LinkBridge::OnClosed() {
    form_.PortClosed();
}

void LinkBridge::OnLineEvents(std::uint16_t mask) {
    form_.LightLineEvents(mask);
}

void LinkBridge::OnReceived(const FrameSlot& frame) {
    form_.FrameReceived(frame.data, frame.length, frame.stamp);
}

// The device index is ignored; sent frames show the same way whatever device they go to.
void LinkBridge::OnSent(std::size_t /*device*/, const FrameSlot& frame) {
    form_.FrameSent(frame.data, frame.length, frame.stamp);
}

void LinkBridge::OnTransactionReport(const TransactionReport& report) {
    form_.dispatcher().Report(report);
}

void LinkBridge::OnRequestReport(const TransactionReport& report) {
    form_.dispatcher().Sent(report);
}

void LinkBridge::OnBootReport(std::size_t device, const BootReport& report) {
    form_.dispatcher().Loader(device, report);
}

void LinkBridge::OnFault(const LinkFault& fault) {
    ShowMessageLater(FromUtf8(LinkFaultText(fault)), FromUtf8(kLinkWarningCaption), &form_);
}

}  // namespace veltrona
