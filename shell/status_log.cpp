/*
 * Builds the log panel, a read-only plain-text view beside Clear and Copy buttons, and appends
 * lines so that the newest stays in view.
 */
#include "shell/status_log.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/link_bridge.h"

namespace veltrona {

// The object and its widgets are children of the window, which frees them.
StatusLog::StatusLog(QWidget& window) : QObject(&window) {
    panel_ = new QWidget(&window);
    panel_->setObjectName(QStringLiteral("pnlStatusPort"));
    auto* row = new QHBoxLayout(panel_);
    // There is no left margin and 8 pixels on the other sides.
    row->setContentsMargins(0, 8, 8, 8);
    row->setSpacing(24);

    text_ = new QPlainTextEdit(panel_);
    text_->setObjectName(QStringLiteral("reStatusPort"));
    text_->setReadOnly(true);
    // Long lines wrap: a log that scrolled sideways to its newest line's end would hide every
    // line's time stamp.
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font(QStringLiteral("Courier New"), 9);
    // The hint picks another fixed-width font when Courier New is absent.
    font.setStyleHint(QFont::TypeWriter);
    text_->setFont(font);
    row->addWidget(text_, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    auto* clear = new QPushButton(QStringLiteral("Очистить"), panel_);
    clear->setObjectName(QStringLiteral("btnStatusPortClear"));
    // The Clear button empties the view directly, with no slot of this class between.
    connect(clear, &QPushButton::clicked, text_, &QPlainTextEdit::clear);
    auto* copy = new QPushButton(QStringLiteral("Копировать в буфер"), panel_);
    copy->setObjectName(QStringLiteral("btnStatusPortClipboard"));
    connect(copy, &QPushButton::clicked, this, &StatusLog::CopyAll);
    buttons->addWidget(clear);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    row->addLayout(buttons);
}

void StatusLog::Append(const QString& line) {
    text_->appendPlainText(line);
    // Moving the cursor to the end scrolls to the newest line even after the user has scrolled up.
    text_->moveCursor(QTextCursor::End);
    text_->ensureCursorVisible();
}

void StatusLog::AppendNow(const QString& text) {
    // StatusLogLine stamps the text with the wall clock's present time.
    Append(StatusLogLine(WallClock::now(), text));
}

void StatusLog::CopyAll() {
    text_->selectAll();
    text_->copy();
    // Moving the cursor drops the selection made for the copy.
    text_->moveCursor(QTextCursor::End);
}

}  // namespace veltrona
