#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace veltrona {

struct NetworkEndpoint;

// Asks for a network line: host, TCP port and how it carries the bus's frames, or one of the
// endpoints used lately.
class TFormNetwork : public QDialog {
    Q_OBJECT
  public:
    explicit TFormNetwork(QWidget* parent = nullptr);

    // Before exec: the recent endpoints' paths, newest first; the newest fills the fields.
    void Load(const std::vector<std::string>& recent);
    // After an accept: the endpoint's path.
    const std::string& path() const { return path_; }

  private:
    void Fill(const NetworkEndpoint& endpoint);
    void Confirm();

    QComboBox* recent_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QComboBox* mode_ = nullptr;
    std::string path_;
};

}  // namespace veltrona
