#pragma once

#include <QWidget>

namespace veltrona {

// The BMS's general page: pack values, cell gauges, sensor lamps and the status flag lamps.
// It is not bound to the device: it keeps its initial state.
class BmsGeneralPage : public QWidget {
    Q_OBJECT
  public:
    explicit BmsGeneralPage(QWidget* parent);

  private:
    QWidget* BuildPackTab();
    QWidget* BuildFlagsTab();
};

}  // namespace veltrona
