/*
 * Routes every message box of the program through one function that, unless a hook is installed,
 * echoes the message to stderr and runs a modal Qt box with OK, Yes/No or Yes/No/Cancel buttons.
 * The sinks adapt the core's UTF-8 string_view messages to it, either shown at once or queued to
 * the event loop so the caller's work finishes first.
 */
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <cstdio>

namespace veltrona {
namespace {

// A function-local static, so the hook exists on first use from any translation unit; an empty
// hook means real boxes.
MessageHook& Hook() {
    static MessageHook hook;
    return hook;
}

}  // namespace

void SetMessageHook(MessageHook hook) {
    Hook() = std::move(hook);
}

MessageAnswer ShowMessage(const QString& text, const QString& caption, MessageButtons buttons,
                          QWidget* parent) {
    // With a hook installed nothing reaches stderr or the screen, and the hook's answer is
    // returned as it is.
    if (Hook()) return Hook()(text, caption, buttons);
    // Also on stderr: a monitor started from a terminal or a session log keeps what it said.
    std::fprintf(
        stderr, "%s: %s\n", caption.toUtf8().constData(),
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).toUtf8().constData());
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(caption);
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (buttons == MessageButtons::kOk) {
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
        return MessageAnswer::kOk;
    }
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    if (buttons == MessageButtons::kYesNo) {
        box.exec();
        // Any way of leaving the box other than the Yes button, closing it included, counts as No.
        return box.clickedButton() == yes ? MessageAnswer::kYes : MessageAnswer::kNo;
    }
    // Closing the box is the cancel too, so that nothing happens unless the user chose.
    box.setEscapeButton(box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole));
    box.exec();
    if (box.clickedButton() == yes) return MessageAnswer::kYes;
    return box.clickedButton() == no ? MessageAnswer::kNo : MessageAnswer::kCancel;
}

MessageSink BoxMessages(QWidget* parent) {
    return [parent](std::string_view text, std::string_view caption, MessageButtons buttons) {
        return ShowMessage(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), buttons,
            parent);
    };
}

void ShowMessageLater(const QString& text, const QString& caption, QWidget* parent) {
    QObject* context =
        parent != nullptr ? static_cast<QObject*>(parent) : QCoreApplication::instance();
    QMetaObject::invokeMethod(
        context,
        [text, caption, parent] { ShowMessage(text, caption, MessageButtons::kOk, parent); },
        Qt::QueuedConnection);
}

MessageSink LaterBoxMessages(QWidget* parent) {
    return [parent](std::string_view text, std::string_view caption, MessageButtons) {
        ShowMessageLater(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                         QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                         parent);
        // The answer is given before the box even opens, so the caller can never learn what the
        // user did.
        return MessageAnswer::kOk;
    };
}

}  // namespace veltrona
