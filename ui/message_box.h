#pragma once

#include <QString>
#include <functional>

#include "files/file_messages.h"

class QWidget;

namespace veltrona {

// Every modal message of the program goes through here: text, caption and buttons, no icon,
// "\r\n" shown as a line break.
MessageAnswer ShowMessage(const QString& text, const QString& caption,
                          MessageButtons buttons = MessageButtons::kOk, QWidget* parent = nullptr);

// A sink for the core's messages that shows them here.
MessageSink BoxMessages(QWidget* parent);

// An OK box opened once the caller has returned to the event loop, for messages raised while a
// report is taken: the rest of it, and the reports after it, are not taken inside the box's
// loop. Dropped if parent goes first.
void ShowMessageLater(const QString& text, const QString& caption, QWidget* parent);
// A sink that shows the core's messages so; only for messages that ask nothing (each is kOk).
MessageSink LaterBoxMessages(QWidget* parent);

// Tests install a hook that records each message and gives its answer, so no box ever blocks.
using MessageHook =
    std::function<MessageAnswer(const QString& text, const QString& caption, MessageButtons)>;
void SetMessageHook(MessageHook hook);

}  // namespace veltrona
