#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;
class QWidget;

namespace veltrona {

// The port's status log (`pnlStatusPort`): the worker's lines and the program's own, which the
// user may clear or copy. Its panel stays a plain QWidget, so its free background drags the
// window.
class StatusLog : public QObject {
    Q_OBJECT
  public:
    // The panel is a child of window.
    explicit StatusLog(QWidget& window);

    [[nodiscard]] QWidget* panel() const { return panel_; }
    void Append(const QString& line);
    // A line of the program's own, stamped now.
    void AppendNow(const QString& text);

  private:
    void CopyAll();

    QWidget* panel_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace veltrona
