/*
 * Sets the chart's time and value axes from the two scale lists and keeps them current as points
 * arrive. A list index picks a factor: zero means fit the axis to the data, and any other factor
 * sets a fixed span from the plot's pixel size. A follow flag decides whether fitToPoints slides
 * the time axis to the newest point. A fixed time scale turns it on, fitting turns it off, and a
 * user scroll sets it again.
 */
#include "stats/device_chart.h"

#include <qcustomplot.h>
#include <QComboBox>
#include <algorithm>
#include <limits>

namespace veltrona {

namespace {

// Index i of scaleItems maps to entry i here, and the last entry, 0, is the fit choice; both
// tables must keep the same length and order.
constexpr int kScaleFactors[] = {10, 25, 50, 100, 200, 250, 333, 500, 1000, 2000, 4000, 10000, 0};
constexpr double kMinimumSpanSeconds = 1.0;

}  // namespace

const QStringList& DeviceChart::scaleItems() {
    static const QStringList items = {"10000%", "4000%", "2000%",        "1000%", "500%",
                                      "400%",   "300%",  "200%",         "100%",  "50%",
                                      "25%",    "10%",   "во весь экран"};
    return items;
}

// An index out of range, such as the -1 a combo box reports with nothing selected, gives the
// default entry's factor.
int DeviceChart::scaleFactor(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kScaleFactors))) {
        return kScaleFactors[kDefaultScaleIndex];
    }
    return kScaleFactors[index];
}

void DeviceChart::fitToPoints() {
    if (timeFactor_ == 0) {
        refitTimeAxis();
    } else if (follow_) {
        // Keeps the newest point in view however often points come.
        const auto newest = newestKey();
        // The visible width is kept: the range 100..580 with a newest key of 600 becomes 120..600.
        const QCPRange range = plot_->xAxis->range();
        if (newest && *newest > range.upper) {
            plot_->xAxis->setRange(*newest - range.size(), *newest);
        }
    }
    if (valueFactor_ == 0) {
        refitValueAxis();
    }
    markDirty();
    // A queued replot lets several calls in one pass of the event loop share one redraw.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void DeviceChart::setFollow(bool follow) {
    if (follow_ != follow) {
        follow_ = follow;
        emit followChanged(follow);
    }
}

void DeviceChart::setTimeScaleIndex(int index) {
    // The box's signals are muted while its index is set, and the handler then runs once,
    // directly.
    const QSignalBlocker blocker(timeCombo_);
    timeCombo_->setCurrentIndex(index);
    onTimeScaleChanged(index);
}

void DeviceChart::setValueScaleIndex(int index) {
    const QSignalBlocker blocker(valueCombo_);
    valueCombo_->setCurrentIndex(index);
    onValueScaleChanged(index);
}

void DeviceChart::onTimeScaleChanged(int index) {
    // With no series the factor is not stored, so a choice made on an empty chart is lost.
    if (series_.empty()) {
        return;
    }
    timeFactor_ = scaleFactor(index);
    refitTimeAxis();
}

void DeviceChart::onValueScaleChanged(int index) {
    if (series_.empty()) {
        return;
    }
    valueFactor_ = scaleFactor(index);
    refitValueAxis();
}

void DeviceChart::setScaleRowVisible(bool visible) {
    scaleRow_->setVisible(visible);
}

void DeviceChart::refitTimeAxis() {
    if (series_.empty()) {
        return;
    }
    if (timeFactor_ == 0) {
        const auto oldest = oldestKey();
        const auto newest = newestKey();
        if (oldest && newest) {
            // Holds a span of at least one second, so a single point still gives a non-empty
            // range.
            const double upper = std::max(*newest, *oldest + kMinimumSpanSeconds);
            plot_->xAxis->setRange(*oldest, upper);
        }
        setFollow(false);
    } else {
        // Chart pixels × 10 / factor minutes: "100%" is 0.6 seconds per pixel.
        const double span = plot_->width() * 600.0 / timeFactor_;
        // The left edge stays unless the newest point lies past it plus the span: lower 100 and
        // newest 700 give 220..700; with no points the newest counts as 0.
        const double upper =
            std::max(plot_->xAxis->range().lower + span, newestKey().value_or(0.0));
        plot_->xAxis->setRange(upper - span, upper);
        setFollow(true);
    }
    replotWhenVisible();
}

void DeviceChart::refitValueAxis() {
    if (series_.empty()) {
        return;
    }
    if (valueFactor_ == 0) {
        double top = std::numeric_limits<double>::lowest();
        for (const Series& series : series_) {
            if (const auto range = series.store.valueRange()) {
                top = std::max(top, range->second);
            }
        }
        // The axis starts at zero, and with no positive maximum it shows 0..1.
        plot_->yAxis->setRange(0, top > 0 ? top : 1.0);
    } else {
        plot_->yAxis->setRange(0, plot_->height() * 1000.0 / valueFactor_);
    }
    replotWhenVisible();
}

double DeviceChart::timeAxisMin() const {
    return plot_->xAxis->range().lower;
}
double DeviceChart::timeAxisMax() const {
    return plot_->xAxis->range().upper;
}
double DeviceChart::valueAxisMin() const {
    return plot_->yAxis->range().lower;
}
double DeviceChart::valueAxisMax() const {
    return plot_->yAxis->range().upper;
}

void DeviceChart::onUserScrolled() {
    if (timeFactor_ != 0) {
        // Follow stays on while the newest point is at or left of the right edge.
        setFollow(newestKey().value_or(0.0) <= plot_->xAxis->range().upper);
    }
}

std::optional<double> DeviceChart::newestKey() const {
    std::optional<double> newest;
    for (const Series& series : series_) {
        if (!series.store.empty()) {
            // value_or lets the first non-empty store start the maximum; an empty result means no
            // series holds a point.
            newest = std::max(newest.value_or(series.store.lastKey()), series.store.lastKey());
        }
    }
    return newest;
}

std::optional<double> DeviceChart::oldestKey() const {
    std::optional<double> oldest;
    for (const Series& series : series_) {
        if (!series.store.empty()) {
            oldest = std::min(oldest.value_or(series.store.firstKey()), series.store.firstKey());
        }
    }
    return oldest;
}

}  // namespace veltrona
