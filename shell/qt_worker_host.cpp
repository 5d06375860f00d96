/*
 * Runs each posted function later on this object's thread, through its event loop.
 */
#include "shell/qt_worker_host.h"

#include <QMetaObject>

namespace veltrona {

void QtWorkerHost::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

}  // namespace veltrona
