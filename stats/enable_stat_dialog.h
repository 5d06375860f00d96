#pragma once

#include <QDialog>

namespace veltrona {

// The statistics window's modal channel chooser: a device and its values. Nothing reads the
// choice yet, so the value boxes stay disabled and only OK and cancel act.
class TFormEnableStat : public QDialog {
    Q_OBJECT
  public:
    explicit TFormEnableStat(QWidget* parent = nullptr);

    static const QStringList& deviceItems();
    static constexpr int kValueCount = 12;
};

}  // namespace veltrona
