#pragma once

#include <QStringList>
#include <filesystem>

#include "ui/dragged_window.h"

class QDialog;
class QFrame;
class QMenu;
class QPushButton;

namespace veltrona {

class DeviceChart;

// The statistics chart: twelve measured values over time with scale lists and colour choices
// in a side panel and the chart's status bar at the bottom. Closing the window drops the
// series for good; the empty chart stays.
class TFormStat : public TDraggedWindow {
    Q_OBJECT
  public:
    TFormStat();

    static const QStringList& seriesTitles();
    static constexpr int kSidePanelWidth = 270;
    static constexpr int kStripHeight = 40;

    // Where the save and open dialogs start.
    void setProgramFolder(const std::filesystem::path& folder);
    // The chooser btnParam opens; the window makes its own until one is given.
    void setChannelChooser(QDialog* chooser) { chooser_ = chooser; }

    DeviceChart& chart() const { return *chart_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* buildSetPanel();
    QWidget* buildButtonStrip();
    void toggleSetPanel();
    void toggleCalcPanel();
    void chooseColour(int series, bool text);
    void openChooser();

    DeviceChart* chart_ = nullptr;
    QWidget* pnlStatSet_ = nullptr;
    QWidget* pnlStatCalc_ = nullptr;
    QPushButton* btnStatLeft_ = nullptr;
    QPushButton* btnStatRight_ = nullptr;
    QFrame* seriesPanels_[12] = {};
    QFrame* textPanels_[12] = {};
    QDialog* chooser_ = nullptr;
};

}  // namespace veltrona
