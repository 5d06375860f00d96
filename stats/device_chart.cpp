/*
 * Builds the chart widget from a QCustomPlot, the status bar and a row holding the two scale
 * lists. Every point goes into its series' SeriesStore. The graphs hold only a copy reduced to the
 * visible time range and the axis rect's width: a change of the time range sets dirty_, and the
 * next layout rebuilds the copy. While the plot is hidden, new points and redraw requests only set
 * stale_, and the event filter catches up on Show. Mouse moves drive the status read-out. Right
 * clicks on the plot or the panels open one shared menu, whose colour actions act on the series of
 * menuPanel_.
 */
#include "stats/device_chart.h"

#include <qcustomplot.h>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "stats/chart_keys.h"
#include "stats/chart_status_bar.h"
#include "stats/column_graph.h"

namespace veltrona {

namespace {

constexpr double kInitialSpanSeconds = 600.0;
constexpr double kInitialValueMax = 1000.0;

const QColor kDefaultColours[] = {
    QColor(220, 0, 0),     QColor(0, 150, 0),   QColor(230, 180, 0), QColor(0, 0, 220),
    QColor(128, 128, 128), QColor(200, 0, 200), QColor(0, 150, 150), QColor(0, 0, 128),
    QColor(128, 0, 0),     QColor(0, 200, 80),  QColor(128, 128, 0), QColor(255, 120, 0),
};

}  // namespace

DeviceChart::DeviceChart(const QStringList& titles, QWidget* parent)
    : QWidget(parent), decimalSeparator_(QLocale().decimalPoint().at(0)) {
    plot_ = new QCustomPlot(this);
    statusBar_ = new ChartStatusBar(this);
    scaleRow_ = new QWidget(this);
    timeCombo_ = new QComboBox(scaleRow_);
    valueCombo_ = new QComboBox(scaleRow_);
    timeCombo_->setObjectName("cbDeviceStatScaleX");
    valueCombo_->setObjectName("cbDeviceStatScaleY");
    // Both lists share the same items and start at "100%".
    for (QComboBox* combo : {timeCombo_, valueCombo_}) {
        combo->addItems(scaleItems());
        combo->setCurrentIndex(kDefaultScaleIndex);
    }
    auto* scaleLayout = new QHBoxLayout(scaleRow_);
    scaleLayout->setContentsMargins(4, 2, 4, 2);
    scaleLayout->addWidget(new QLabel("Масштаб по оси X", scaleRow_));
    scaleLayout->addWidget(timeCombo_);
    scaleLayout->addSpacing(16);
    scaleLayout->addWidget(new QLabel("Масштаб по оси Y", scaleRow_));
    scaleLayout->addWidget(valueCombo_);
    scaleLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(plot_, 1);
    layout->addWidget(statusBar_);
    layout->addWidget(scaleRow_);

    // The keys are seconds since the epoch, so a date-time ticker can label them directly.
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat("hh:mm.ss");
    plot_->xAxis->setTicker(ticker);
    // The plot starts with the ten minutes from now on the time axis and 0 to 1000 on the value
    // axis, before any point arrives.
    const double now = toKey(QDateTime::currentDateTime());
    plot_->xAxis->setRange(now, now + kInitialSpanSeconds);
    plot_->yAxis->setRange(0, kInitialValueMax);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // One polyline per graph instead of a stroke per segment.
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    // The read-out follows the mouse without a button held.
    plot_->setMouseTracking(true);
    // The same menu as the status panels, with no series to colour.
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on the plot opens the menu as panel 0, where both colour actions are disabled.
    connect(plot_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenuForPanel(0, plot_->mapToGlobal(pos)); });

    // The legend goes under the axis rect, a few titles to a row.
    auto* legendRow = new QCPLayoutGrid;
    plot_->plotLayout()->addElement(1, 0, legendRow);
    legendRow->setMargins(QMargins(5, 0, 5, 5));
    legendRow->addElement(0, 0, plot_->legend);
    plot_->legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot_->legend->setWrap(3);
    plot_->legend->setVisible(true);
    // Row 1, the legend, takes almost no extra height, so the axis rect gets the rest.
    plot_->plotLayout()->setRowStretchFactor(1, 0.001);

    const QColor textColour = statusBar_->palette().windowText().color();
    // There is one panel more than there are titles. Panel 0 shows the time and keeps an invalid
    // background, so it is drawn in the button colours.
    statusBar_->panels.resize(static_cast<std::size_t>(titles.size()) + 1);
    series_.resize(static_cast<std::size_t>(titles.size()));
    for (int i = 0; i < titles.size(); ++i) {
        Series& series = series_[static_cast<std::size_t>(i)];
        series.title = titles[i];
        series.textColour = textColour;
        series.graph = new ColumnGraph(plot_->xAxis, plot_->yAxis);
        series.graph->setName(titles[i]);
        // The colours repeat from the thirteenth series on: series 12 gets the first colour again.
        const QColor colour = kDefaultColours[i % std::size(kDefaultColours)];
        series.graph->setPen(QPen(colour, 2));
        auto& panel = statusBar_->panels[static_cast<std::size_t>(i) + 1];
        panel.background = colour;
        panel.foreground = textColour;
    }
    // The bar is made wide enough that no panel is cut off.
    statusBar_->setMinimumWidth(kPanelWidth * static_cast<int>(statusBar_->panels.size()));

    menu_ = new QMenu(this);
    seriesColourAction_ = menu_->addAction("Цвет серии");
    textColourAction_ = menu_->addAction("Цвет текста");
    connect(seriesColourAction_, &QAction::triggered, this, &DeviceChart::chooseSeriesColour);
    connect(textColourAction_, &QAction::triggered, this, &DeviceChart::chooseTextColour);
    statusBar_->onContextMenu = [this](int panel, const QPoint& pos) {
        popupMenuForPanel(panel, pos);
    };

    connect(timeCombo_, &QComboBox::currentIndexChanged, this, &DeviceChart::onTimeScaleChanged);
    connect(valueCombo_, &QComboBox::currentIndexChanged, this, &DeviceChart::onValueScaleChanged);
    // A range change while the left button is held counts as a scroll, which onUserScrolled
    // receives on release.
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        markDirty();
        if (dragging_) {
            scrolled_ = true;
        }
    });
    // The reduced data depends on the axis rect's width, known only once the layout is done.
    connect(plot_, &QCustomPlot::afterLayout, this, [this] {
        if (dirty_) {
            rebuildReducedData();
        }
    });
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        showReadout(plot_->xAxis->pixelToCoord(event->position().x()));
    });
    connect(plot_, &QCustomPlot::mouseWheel, this, [this] { setFollow(false); });
    // Only a left-button press can start a drag. Any new press clears a pending scroll.
    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
        dragging_ = event->button() == Qt::LeftButton;
        scrolled_ = false;
    });
    connect(plot_, &QCustomPlot::mouseRelease, this, [this] {
        if (dragging_ && scrolled_) {
            onUserScrolled();
        }
        dragging_ = false;
    });
    // A double click undoes the zoom.
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] {
        refitTimeAxis();
        refitValueAxis();
    });
    // The filter sees the plot's resize, show and enter events before the plot handles them.
    plot_->installEventFilter(this);
}

DeviceChart::~DeviceChart() = default;

QString DeviceChart::seriesTitle(int series) const {
    return series_[static_cast<std::size_t>(series)].title;
}

void DeviceChart::addPoint(int series, const QDateTime& when, double value) {
    // Out-of-range indexes are ignored rather than rejected, so a caller holding stale indexes
    // after removeAllSeries does nothing harmful.
    if (series < 0 || series >= seriesCount() ||
        !series_[static_cast<std::size_t>(series)].enabled) {
        return;
    }
    append(series, toKey(when), value);
    afterAppend();
}

void DeviceChart::addPoints(const QDateTime& when, const QList<double>& values) {
    const double key = toKey(when);
    // Example: with 3 series, 5 values fill all three and the last two are dropped, while 2 values
    // leave series 2 without a point at this time.
    const int count = std::min(seriesCount(), static_cast<int>(values.size()));
    for (int i = 0; i < count; ++i) {
        if (series_[static_cast<std::size_t>(i)].enabled) {
            append(i, key, values[i]);
        }
    }
    afterAppend();
}

void DeviceChart::append(int series, double key, double value) {
    // Non-finite values are stored as -1 so that every point stays plottable.
    series_[static_cast<std::size_t>(series)].store.append(key,
                                                           std::isfinite(value) ? value : -1.0);
}

void DeviceChart::afterAppend() {
    // Nobody sees a hidden chart: it keeps the points and catches up once shown.
    if (!plot_->isVisible()) {
        stale_ = true;
        return;
    }
    fitToPoints();
}

void DeviceChart::replotWhenVisible() {
    if (plot_->isVisible()) {
        // A queued replot lets several requests in one event-loop pass draw only once.
        plot_->replot(QCustomPlot::rpQueuedReplot);
    } else {
        stale_ = true;
    }
}

void DeviceChart::setSeriesEnabled(int series, bool enabled) {
    series_[static_cast<std::size_t>(series)].enabled = enabled;
}

bool DeviceChart::seriesEnabled(int series) const {
    return series_[static_cast<std::size_t>(series)].enabled;
}

void DeviceChart::removeAllSeries() {
    // The graphs stay in the plot, emptied: without their legend entries the empty legend would
    // cap the plot's one column at its own width and squeeze the axis rect.
    for (const Series& series : series_)
        series.graph->data()->clear();
    // With no series left, addPoint and addPoints ignore every point and showReadout returns
    // early.
    series_.clear();
    replotWhenVisible();
}

void DeviceChart::markDirty() {
    dirty_ = true;
}

void DeviceChart::rebuildReducedData() {
    // The flag is cleared first, so only a range change after this rebuild marks the data again.
    dirty_ = false;
    const QCPRange range = plot_->xAxis->range();
    // At least one column is used, so a layout with no width yet still yields some points.
    const int columns = std::max(1, plot_->axisRect()->width());
    for (Series& series : series_) {
        // Each series reuses the same scratch buffers, so no vectors are allocated on each
        // rebuild.
        series.store.reduce(range.lower, range.upper, columns, scratchKeys_, scratchValues_);
        QVector<QCPGraphData> points;
        points.reserve(static_cast<qsizetype>(scratchKeys_.size()));
        for (std::size_t i = 0; i < scratchKeys_.size(); ++i) {
            points.append(QCPGraphData(scratchKeys_[i], scratchValues_[i]));
        }
        // The true flag tells QCustomPlot the points are already in key order, skipping its sort.
        series.graph->data()->set(points, true);
    }
}

QColor DeviceChart::seriesColour(int series) const {
    return series_[static_cast<std::size_t>(series)].graph->pen().color();
}

void DeviceChart::setSeriesColour(int series, const QColor& colour) {
    // The width of 2 matches the pen set at construction; panel series + 1 takes the same colour.
    series_[static_cast<std::size_t>(series)].graph->setPen(QPen(colour, 2));
    statusBar_->panels[static_cast<std::size_t>(series) + 1].background = colour;
    statusBar_->update();
    replotWhenVisible();
}

QColor DeviceChart::textColour(int series) const {
    return series_[static_cast<std::size_t>(series)].textColour;
}

// Only the panel shows the text colour, so the plot is not redrawn.
void DeviceChart::setTextColour(int series, const QColor& colour) {
    series_[static_cast<std::size_t>(series)].textColour = colour;
    statusBar_->panels[static_cast<std::size_t>(series) + 1].foreground = colour;
    statusBar_->update();
}

QString DeviceChart::formatValue(double value) const {
    // Example: -0.0004 prints as "-0.000" and is shown as "0.000". With a comma separator, 12.5
    // reads "12,500".
    QString text = QString::number(value, 'f', 3);
    if (text == "-0.000") {
        text = "0.000";
    }
    text.replace('.', decimalSeparator_);
    return text;
}

QStringList DeviceChart::readoutAt(const QDateTime& when) const {
    const double key = toKey(when);
    QStringList texts{when.toString("hh:mm.ss.zzz")};
    for (const Series& series : series_) {
        // A time where the store has nothing to interpolate reads "Нет".
        const auto value = series.store.interpolate(key);
        texts << (value ? formatValue(*value) : QString("Нет"));
    }
    return texts;
}

QStringList DeviceChart::statusTexts() const {
    QStringList texts;
    for (const auto& panel : statusBar_->panels) {
        texts << panel.text;
    }
    return texts;
}

void DeviceChart::showReadout(double key) {
    // Once the series are gone the panels keep their last texts.
    if (series_.empty()) {
        return;
    }
    const QStringList texts = readoutAt(fromKey(key));
    // There is one text per panel: the time, then one per series.
    for (int i = 0; i < texts.size(); ++i) {
        statusBar_->panels[static_cast<std::size_t>(i)].text = texts[i];
    }
    statusBar_->update();
}

void DeviceChart::setDecimalSeparator(QChar separator) {
    decimalSeparator_ = separator;
}

QWidget* DeviceChart::statusBar() const {
    return statusBar_;
}

void DeviceChart::popupMenuForPanel(int panel, const QPoint& globalPos) {
    menuPanel_ = panel;
    // Panel 0 and indexes past the last series disable both colour actions. menuPanel_ still
    // records the panel for the chooser methods.
    const bool seriesPanel = panel >= 1 && panel <= seriesCount();
    seriesColourAction_->setEnabled(seriesPanel);
    textColourAction_->setEnabled(seriesPanel);
    menu_->popup(globalPos);
}

void DeviceChart::chooseSeriesColour() {
    // The chooser checks the index again, since the panel was recorded when the menu opened.
    const int series = menuPanel_ - 1;
    if (series < 0 || series >= seriesCount()) {
        return;
    }
    // Cancelling the dialog gives an invalid colour, which leaves the series unchanged.
    const QColor colour = QColorDialog::getColor(seriesColour(series), this);
    if (colour.isValid()) {
        setSeriesColour(series, colour);
    }
}

void DeviceChart::chooseTextColour() {
    const int series = menuPanel_ - 1;
    if (series < 0 || series >= seriesCount()) {
        return;
    }
    const QColor colour = QColorDialog::getColor(textColour(series), this);
    if (colour.isValid()) {
        setTextColour(series, colour);
    }
}

bool DeviceChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_) {
        // A new size changes the pixels per minute and per unit, so both axes are refitted.
        if (event->type() == QEvent::Resize) {
            refitTimeAxis();
            refitValueAxis();
        } else if (event->type() == QEvent::Show && stale_) {
            stale_ = false;
            fitToPoints();
        } else if (event->type() == QEvent::Enter) {
            // Focus moves to the plot on entry, so its wheel and key input reach the plot without
            // a click.
            plot_->setFocus();
        }
    }
    // Events are only observed, never consumed; the plot still handles each of them.
    return QWidget::eventFilter(watched, event);
}

}  // namespace veltrona
