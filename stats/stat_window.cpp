/*
 * Builds the statistics window around one chart. The chart's panel sits in the middle between a
 * hidden settings panel on the left and a hidden calculation panel on the right, above a button
 * strip, the chart's own status bar and a menu bar holding the chart's file menu. The status bar
 * and both scale boxes are taken out of the chart's layout and placed in the window's. Each series
 * gets two colour swatches; a click opens a colour dialog and writes the choice to both the chart
 * and the swatch. Closing the window empties the chart.
 */
#include "stats/stat_window.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "stats/chart_file_menu.h"
#include "stats/device_chart.h"
#include "stats/enable_stat_dialog.h"

namespace veltrona {
namespace {

constexpr int kChartMargin = 4;  // the chart fills its panel less 8 each way

// A swatch that reports a left click.
class ColourPanel : public QFrame {
  public:
    // The object name is the name followed by the index, as pnlColorSeries0.
    ColourPanel(const char* name, int index, std::function<void()> onClick, QWidget* parent)
        : QFrame(parent), onClick_(std::move(onClick)) {
        setObjectName(QString::fromLatin1(name) + QString::number(index));
        setFrameShape(QFrame::Box);
        setFixedSize(48, 18);
        // The background fill lets the palette's window colour show inside the box.
        setAutoFillBackground(true);
    }

    void setColour(const QColor& colour) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
    }

  protected:
    // Only the left button acts, and it acts on press, not on release.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            onClick_();
        }
    }

  private:
    std::function<void()> onClick_;
};

// Takes a part of the chart out of the chart's own layout so that the window can place it.
template <typename Part>
Part* Release(Part* part) {
    // The part must have a parent whose layout holds it; removeWidget leaves the parent as it is,
    // and adding the part to another widget's layout then reparents it.
    part->parentWidget()->layout()->removeWidget(part);
    return part;
}

QPushButton* NewButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

const QStringList& TFormStat::seriesTitles() {
    // Short enough for the side panel beside their two colour boxes.
    static const QStringList titles = {
        "Пост. U",   "Пост. I", "Пост. P",     "Перем. U",    "Перем. I", "Перем. P",
        "Гармоники", "Частота", "Коэф. мощн.", "Коэф. ампл.", "",         "",
    };
    return titles;
}

TFormStat::TFormStat()
    : TDraggedWindow("FormStat", QStringLiteral("Статистика"), {800, 600}, {800, 600}) {
    auto* chartPanel = new QWidget(this);
    chartPanel->setObjectName(QStringLiteral("pnlChart"));
    // The chart must exist before buildSetPanel runs, since that takes the chart's scale boxes and
    // series colours.
    chart_ = new DeviceChart(seriesTitles(), chartPanel);
    chart_->setObjectName(QStringLiteral("chartStat"));
    // The scale boxes move to the settings panel, so the chart's own row for them stays hidden.
    chart_->setScaleRowVisible(false);
    auto* chartLayout = new QVBoxLayout(chartPanel);
    chartLayout->setContentsMargins(kChartMargin, kChartMargin, kChartMargin, kChartMargin);
    chartLayout->addWidget(chart_);

    pnlStatSet_ = buildSetPanel();
    pnlStatCalc_ = new QWidget(this);
    pnlStatCalc_->setObjectName(QStringLiteral("pnlStatCalc"));
    pnlStatCalc_->setFixedWidth(kSidePanelWidth);
    pnlStatSet_->hide();
    pnlStatCalc_->hide();

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(pnlStatSet_);
    middle->addWidget(chartPanel, 1);
    middle->addWidget(pnlStatCalc_);

    // Released once the chart is in its panel, then placed under the button strip.
    QWidget* statusBar = Release(chart_->statusBar());
    statusBar->setObjectName(QStringLiteral("sbStat"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(middle, 1);
    column->addWidget(buildButtonStrip());
    column->addWidget(statusBar);

    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("menuStat"));
    FillChartFileMenu(*file, *chart_, ChartLoadItem::kWith);
    column->setMenuBar(menuBar);
}

QWidget* TFormStat::buildSetPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlStatSet"));
    panel->setFixedWidth(kSidePanelWidth);
    auto* grid = new QGridLayout(panel);

    QComboBox* scaleX = Release(chart_->timeScaleCombo());
    QComboBox* scaleY = Release(chart_->valueScaleCombo());
    scaleX->setObjectName(QStringLiteral("cbStatScaleX"));
    scaleY->setObjectName(QStringLiteral("cbStatScaleY"));
    grid->addWidget(new QLabel(QStringLiteral("Масштаб по оси X"), panel), 0, 0, 1, 2);
    grid->addWidget(scaleX, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Масштаб по оси Y"), panel), 1, 0, 1, 2);
    grid->addWidget(scaleY, 1, 2);

    // seriesPanels_ and textPanels_ hold twelve entries each, so this loop needs the chart to have
    // no more series than that.
    for (int i = 0; i < chart_->seriesCount(); ++i) {
        auto* series = new ColourPanel(
            "pnlColorSeries", i, [this, i] { chooseColour(i, false); }, panel);
        auto* text = new ColourPanel(
            "pnlColorText", i, [this, i] { chooseColour(i, true); }, panel);
        series->setColour(chart_->seriesColour(i));
        text->setColour(chart_->textColour(i));
        seriesPanels_[i] = series;
        textPanels_[i] = text;
        grid->addWidget(new QLabel(chart_->seriesTitle(i), panel), i + 2, 0);
        grid->addWidget(series, i + 2, 1);
        grid->addWidget(text, i + 2, 2);
    }
    // The empty row after the last series takes the spare height, keeping the rows packed at the
    // top.
    grid->setRowStretch(chart_->seriesCount() + 2, 1);
    return panel;
}

QWidget* TFormStat::buildButtonStrip() {
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pnlStat"));
    strip->setFixedHeight(kStripHeight);
    btnStatLeft_ = NewButton("btnStatLeft", QStringLiteral("<<"), strip);
    btnStatRight_ = NewButton("btnStatRight", QStringLiteral(">>"), strip);
    QPushButton* param = NewButton("btnParam", QStringLiteral("Параметры…"), strip);
    QPushButton* close = NewButton("BitBtn1", QStringLiteral("Закрыть"), strip);
    // Nothing is behind it yet: kept out of sight until there is.
    QPushButton* action = NewButton("btnAction", QStringLiteral("Расчёт"), strip);
    action->hide();
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(kChartMargin, kChartMargin, kChartMargin, kChartMargin);
    row->addWidget(btnStatLeft_);
    row->addWidget(param);
    row->addWidget(close);
    row->addWidget(action);
    // The stretch pushes btnStatRight_ to the right edge, beside the panel it opens.
    row->addStretch();
    row->addWidget(btnStatRight_);
    connect(btnStatLeft_, &QPushButton::clicked, this, &TFormStat::toggleSetPanel);
    connect(btnStatRight_, &QPushButton::clicked, this, &TFormStat::toggleCalcPanel);
    connect(param, &QPushButton::clicked, this, &TFormStat::openChooser);
    // close() passes through closeEvent, which empties the chart.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    return strip;
}

void TFormStat::setProgramFolder(const std::filesystem::path& folder) {
    chart_->setExportFolder(folder);
}

void TFormStat::toggleSetPanel() {
    const bool show = pnlStatSet_->isHidden();
    pnlStatSet_->setVisible(show);
    // The arrow text swaps with each toggle; toggleCalcPanel does the mirror image.
    btnStatLeft_->setText(show ? QStringLiteral(">>") : QStringLiteral("<<"));
}

void TFormStat::toggleCalcPanel() {
    const bool show = pnlStatCalc_->isHidden();
    pnlStatCalc_->setVisible(show);
    btnStatRight_->setText(show ? QStringLiteral("<<") : QStringLiteral(">>"));
}

void TFormStat::chooseColour(int series, bool text) {
    // Only the upper bound is checked; the indices come from buildSetPanel's loop, which starts at
    // 0.
    if (series >= chart_->seriesCount()) {
        return;
    }
    const QColor current = text ? chart_->textColour(series) : chart_->seriesColour(series);
    const QColor chosen = QColorDialog::getColor(current, this);
    // A cancelled dialog gives an invalid colour, and nothing changes.
    if (!chosen.isValid()) {
        return;
    }
    if (text) {
        chart_->setTextColour(series, chosen);
        // The arrays hold QFrame pointers, but each one was made as a ColourPanel in
        // buildSetPanel, so the cast holds.
        static_cast<ColourPanel*>(textPanels_[series])->setColour(chosen);
    } else {
        chart_->setSeriesColour(series, chosen);
        static_cast<ColourPanel*>(seriesPanels_[series])->setColour(chosen);
    }
}

void TFormStat::openChooser() {
    // Made on first use and kept afterwards; a chooser given through setChannelChooser is used
    // instead.
    if (chooser_ == nullptr) {
        chooser_ = new TFormEnableStat(this);
    }
    // exec blocks in its own event loop until the dialog closes; its result is not read.
    chooser_->exec();
}

void TFormStat::closeEvent(QCloseEvent* event) {
    // The series are dropped before the base class handles the close, whether or not the close
    // then goes ahead.
    chart_->removeAllSeries();
    TDraggedWindow::closeEvent(event);
}

}  // namespace veltrona
