#pragma once

#include <QObject>

#include "link/worker_host.h"

namespace veltrona {

// Hands the port worker's calls to the Qt event loop of the interface thread.
class QtWorkerHost final : public QObject, public WorkerHost {
    Q_OBJECT
  public:
    explicit QtWorkerHost(QObject* parent = nullptr) : QObject(parent) {}
    void Post(std::function<void()> fn) override;
};

}  // namespace veltrona
