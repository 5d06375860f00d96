/*
 * Exercises DeviceChart, a QCustomPlot chart with a time axis and one graph per series, shown at
 * 640 by 500 pixels. Points go in by series and time and are kept in per-series stores; the graphs
 * take them when the chart replots. The time and value scale lists, follow mode and the mouse move
 * the axes. Readouts and the status panels interpolate between stored points. The chart exports
 * PNG, BMP, SVG and CSV and copies to the clipboard.
 */
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>

#include "stats/device_chart.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

// A quarter second past the hour, so every readout and CSV time shows a non-zero millisecond part.
const QDateTime kOrigin(QDate(2024, 5, 1), QTime(12, 0, 0, 250));

double keyOf(const QDateTime& when) {
    // Seconds since the epoch as a double, the unit of the chart's time axis.
    return when.toMSecsSinceEpoch() / 1000.0;
}

class DeviceChartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chart.setDecimalSeparator('.');
        chart.resize(640, 500);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
        // The chart starts at the present; the points here are from a fixed day.
        chart.plot()->xAxis->setRange(keyOf(kOrigin), keyOf(kOrigin) + 600);
    }

    // Graph data as drawn, after a replot.
    std::vector<QCPGraphData> drawn(int series) {
        // An immediate replot first, so the data read matches the present stores and range.
        chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
        auto data = chart.plot()->graph(series)->data();
        return {data->constBegin(), data->constEnd()};
    }

    void sendMouse(QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        // The button that changes is always the left one; buttons gives the held state, none on
        // release.
        QMouseEvent event(type, pos, chart.plot()->mapToGlobal(pos), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(chart.plot(), &event);
    }

    void drag(QPointF from, QPointF to) {
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // A move to the midpoint before the end, so the drag arrives in more than one step.
        sendMouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, to, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    // Three series: status panel 0 holds the time and panels 1 to 3 hold the series.
    DeviceChart chart{{"Ток заряда", "Напряжение АБ", "Температура АБ"}};
};

TEST_F(DeviceChartTest, ReadoutInterpolatesAndSaysNoOutside) {
    chart.addPoint(0, kOrigin, 1.0);
    chart.addPoint(0, kOrigin.addSecs(2), 3.5);
    chart.addPoint(1, kOrigin.addSecs(1), -2.25);
    chart.addPoint(1, kOrigin.addSecs(3), 0.0);

    // Series 0 goes from 1.0 at 0 s to 3.5 at 2 s, so at 1 s it reads 1 + 2.5 × 0.5 = 2.25. Series
    // 1 sits on its own point and series 2 has none. Values get three decimals, and the time reads
    // hours, minutes, seconds and milliseconds.
    EXPECT_EQ(chart.readoutAt(kOrigin.addMSecs(1000)),
              (QStringList{"12:00.01.250", "2.250", "-2.250", "Нет"}));
    EXPECT_EQ(chart.readoutAt(kOrigin), (QStringList{"12:00.00.250", "1.000", "Нет", "Нет"}));
    // At 2.6 s series 0 is past its last point and reads none, while series 1 gives -2.25 + 2.25 ×
    // 1.6 / 2 = -0.45.
    EXPECT_EQ(chart.readoutAt(kOrigin.addMSecs(2600)),
              (QStringList{"12:00.02.850", "Нет", "-0.450", "Нет"}));
    EXPECT_EQ(chart.readoutAt(kOrigin.addMSecs(-1)).mid(1), (QStringList{"Нет", "Нет", "Нет"}));
    chart.setDecimalSeparator(',');
    // 1 + 2.5 × 0.25 = 1.625, printed with the new separator.
    EXPECT_EQ(chart.readoutAt(kOrigin.addMSecs(500))[1], "1,625");

    // The mouse over the plot writes the same texts into the status panels.
    chart.setTimeScaleIndex(12);
    chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
    // The mouse goes to the pixel of the 1 s point. The time is read back from that rounded pixel,
    // since rounding moves it off the exact key.
    const double x = chart.plot()->xAxis->coordToPixel(keyOf(kOrigin.addSecs(1)));
    const QPoint pos(static_cast<int>(std::lround(x)), chart.plot()->height() / 2);
    QTest::mouseMove(chart.plot(), pos);
    const QDateTime under = QDateTime::fromMSecsSinceEpoch(
        std::llround(chart.plot()->xAxis->pixelToCoord(pos.x()) * 1000));
    EXPECT_TRUE(WaitFor([&] { return !chart.statusTexts()[0].isEmpty(); }));
    EXPECT_EQ(chart.statusTexts(), chart.readoutAt(under));
    EXPECT_EQ(chart.statusTexts()[3], "Нет");
}

TEST_F(DeviceChartTest, NotANumberAndInfinityArePlottedAsMinusOne) {
    chart.addPoints(kOrigin, {std::nan(""), std::numeric_limits<double>::infinity(), 4.0});
    chart.addPoint(2, kOrigin.addSecs(1), -std::numeric_limits<double>::infinity());
    // NaN and both infinities are stored as -1, so the readout and the drawn graph show -1 as
    // well.
    EXPECT_EQ(chart.store(0).value(0), -1.0);
    EXPECT_EQ(chart.store(1).value(0), -1.0);
    EXPECT_EQ(chart.store(2).value(1), -1.0);
    EXPECT_EQ(chart.readoutAt(kOrigin)[1], "-1.000");
    const auto points = drawn(2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].value, -1.0);
}

TEST_F(DeviceChartTest, DisabledSeriesTakesNoPoints) {
    // A disabled series drops points from addPoints and addPoint alike, and they are not restored
    // when it is enabled again.
    chart.setSeriesEnabled(1, false);
    chart.addPoints(kOrigin, {1.0, 2.0, 3.0});
    chart.addPoint(1, kOrigin.addSecs(1), 2.0);
    EXPECT_EQ(chart.store(0).size(), 1u);
    EXPECT_TRUE(chart.store(1).empty());
    chart.setSeriesEnabled(1, true);
    chart.addPoint(1, kOrigin.addSecs(2), 2.0);
    EXPECT_EQ(chart.store(1).size(), 1u);
}

TEST_F(DeviceChartTest, ScaleListsSetTheSpanFromThePixels) {
    ASSERT_EQ(chart.plot()->width(), 640);
    const int height = chart.plot()->height();
    // Thirteen entries: entry 8 is 100% and entry 12 fits the view to the data.
    EXPECT_EQ(chart.timeScaleCombo()->count(), 13);
    EXPECT_EQ(chart.timeScaleCombo()->currentText(), "100%");
    EXPECT_EQ(chart.valueScaleCombo()->itemText(12), "во весь экран");
    chart.addPoint(0, kOrigin, 5.0);
    chart.addPoint(0, kOrigin.addSecs(30), 7.0);

    // Fitting runs the time axis from the oldest to the newest point and switches follow off.
    chart.setTimeScaleIndex(12);
    EXPECT_DOUBLE_EQ(chart.timeAxisMin(), keyOf(kOrigin));
    EXPECT_DOUBLE_EQ(chart.timeAxisMax(), keyOf(kOrigin.addSecs(30)));
    EXPECT_FALSE(chart.follow());
    // "100%" on 640 pixels: 6.4 minutes, ending at the newest point here.
    chart.timeScaleCombo()->setCurrentIndex(8);
    // Setting the combo itself applies the entry. Seconds per pixel are 600 divided by the factor:
    // 0.6 at 1000, so 640 pixels span 384 s. Factor 10 gives 60 s per pixel, and factor 333 about
    // 1153 s over the width.
    EXPECT_EQ(chart.timeScaleFactor(), 1000);
    EXPECT_NEAR(chart.timeAxisMax() - chart.timeAxisMin(), 384.0, 1e-6);
    EXPECT_NEAR(chart.timeAxisMax(), keyOf(kOrigin) + 384.0, 1e-6);
    EXPECT_TRUE(chart.follow());
    chart.setTimeScaleIndex(0);
    EXPECT_EQ(chart.timeScaleFactor(), 10);
    EXPECT_NEAR(chart.timeAxisMax() - chart.timeAxisMin(), 640 * 60.0, 1e-6);
    chart.setTimeScaleIndex(6);
    EXPECT_NEAR(chart.timeAxisMax() - chart.timeAxisMin(), 640 * 600.0 / 333, 1e-6);

    // At 100% the value axis takes one unit per pixel from 0; entry 0 takes a hundred.
    chart.setValueScaleIndex(8);
    EXPECT_EQ(chart.valueAxisMin(), 0.0);
    EXPECT_EQ(chart.valueAxisMax(), height);
    chart.valueScaleCombo()->setCurrentIndex(0);
    EXPECT_EQ(chart.valueAxisMax(), height * 100.0);
    chart.setValueScaleIndex(12);
    // Fitting takes the largest value over all series and goes on fitting as points arrive: 9.5 on
    // series 1 raises the top.
    EXPECT_EQ(chart.valueAxisMax(), 7.0);
    chart.addPoint(1, kOrigin.addSecs(31), 9.5);
    EXPECT_EQ(chart.valueAxisMax(), 9.5);

    // A resize re-fits both axes to the new pixels.
    chart.setTimeScaleIndex(8);
    chart.setValueScaleIndex(8);
    chart.resize(800, 400);
    QApplication::processEvents();
    // 800 pixels × 0.6 s = 480 s; the value axis again spans one unit per pixel of the new height.
    EXPECT_NEAR(chart.timeAxisMax() - chart.timeAxisMin(), 480.0, 1e-6);
    EXPECT_EQ(chart.valueAxisMax(), chart.plot()->height());

    // Entry 7 has factor 500, that is 1.2 s per pixel; the fit entry has factor 0.
    EXPECT_EQ(DeviceChart::scaleFactor(7), 500);
    EXPECT_EQ(DeviceChart::scaleFactor(12), 0);
}

TEST_F(DeviceChartTest, FollowKeepsTheNewestPointInView) {
    chart.setTimeScaleIndex(8);
    chart.addPoint(0, kOrigin, 1.0);
    const double start = chart.timeAxisMin();
    // A point every 5 seconds outruns any fixed step per point.
    for (int i = 1; i <= 200; ++i) {
        chart.addPoint(0, kOrigin.addSecs(5 * i), i);
        const double newest = keyOf(kOrigin.addSecs(5 * i));
        ASSERT_LE(newest, chart.timeAxisMax() + 1e-9) << i;
        ASSERT_GE(newest, chart.timeAxisMin()) << i;
        ASSERT_NEAR(chart.timeAxisMax() - chart.timeAxisMin(), 384.0, 1e-6);
    }
    EXPECT_NEAR(chart.timeAxisMax(), keyOf(kOrigin.addSecs(1000)), 1e-6);
    EXPECT_GT(chart.timeAxisMin(), start);

    chart.setFollow(false);
    const double max = chart.timeAxisMax();
    // With follow off, a point beyond the view leaves the axis where it is.
    chart.addPoint(0, kOrigin.addSecs(1100), 1.0);
    EXPECT_EQ(chart.timeAxisMax(), max);
}

// Closed, the chart keeps taking points but draws nothing; shown again, it catches up with the
// axes where the points have taken them, in one replot.
TEST_F(DeviceChartTest, HiddenChartDrawsNothingAndCatchesUpWhenShown) {
    chart.setTimeScaleIndex(8);
    chart.setValueScaleIndex(12);
    chart.addPoint(0, kOrigin, 1.0);
    QCoreApplication::processEvents();
    chart.hide();
    QSignalSpy replots(chart.plot(), &QCustomPlot::afterReplot);
    for (int i = 1; i <= 200; ++i) {
        chart.addPoint(0, kOrigin.addSecs(5 * i), i);
    }
    chart.setSeriesColour(1, Qt::blue);
    // Events are processed so that any queued replot would have run and been counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(replots.count(), 0);
    EXPECT_EQ(chart.store(0).size(), 201u);

    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    QCoreApplication::processEvents();
    // Exactly one replot on showing, with axes as if every point had been drawn: follow puts the
    // newest key at the top, and fitting puts 200 at the top of the value axis.
    EXPECT_EQ(replots.count(), 1);
    EXPECT_NEAR(chart.timeAxisMax(), keyOf(kOrigin.addSecs(1000)), 1e-6);
    EXPECT_EQ(chart.valueAxisMax(), 200.0);
}

TEST_F(DeviceChartTest, MouseZoomClearsFollowAndScrollingDecidesIt) {
    chart.setTimeScaleIndex(8);
    chart.addPoint(0, kOrigin, 1.0);
    chart.addPoint(0, kOrigin.addSecs(300), 2.0);
    chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
    ASSERT_TRUE(chart.follow());
    const QPointF centre = chart.plot()->axisRect()->rect().center();

    // One notch of 120 over the plot centre zooms in, so the span drops below the 100% width.
    QWheelEvent wheel(centre, chart.plot()->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.plot(), &wheel);
    EXPECT_FALSE(chart.follow());
    EXPECT_LT(chart.timeAxisMax() - chart.timeAxisMin(), 384.0);

    // Dragging to the right shows earlier times: the newest point leaves the view.
    chart.plot()->xAxis->setRange(keyOf(kOrigin), keyOf(kOrigin) + 384);
    chart.setFollow(true);
    // Follow is decided by whether the newest point is in view after a drag: dragging right hides
    // it and clears follow, and dragging back shows it and sets follow.
    drag(centre, centre + QPointF(300, 0));
    EXPECT_LT(chart.timeAxisMax(), keyOf(kOrigin.addSecs(300)));
    EXPECT_FALSE(chart.follow());
    drag(centre, centre - QPointF(300, 0));
    EXPECT_GE(chart.timeAxisMax(), keyOf(kOrigin.addSecs(300)));
    EXPECT_TRUE(chart.follow());
    // A click without movement is no scroll.
    chart.setFollow(false);
    drag(centre, centre);
    EXPECT_FALSE(chart.follow());
}

TEST_F(DeviceChartTest, ManyPointsAreDrawnReducedAndRebuiltOnRangeChange) {
    QList<double> values(3);
    for (int i = 0; i < 100000; ++i) {
        // 100000 samples 100 ms apart cover 10000 s; series 1 is 1.0 with a 500 spike on every
        // 977th sample.
        values = {std::sin(i * 0.001) * 100, i % 977 == 0 ? 500.0 : 1.0, 0.0};
        chart.addPoints(kOrigin.addMSecs(i * 100LL), values);
    }
    chart.setTimeScaleIndex(12);
    chart.setValueScaleIndex(12);
    const auto all = drawn(1);
    const int columns = chart.plot()->axisRect()->width();
    // The reduction leaves at most four points per pixel column, plus two.
    EXPECT_LE(all.size(), 4u * columns + 2);
    // Every spike survives the reduction, within a column of its time.
    const double column = (chart.timeAxisMax() - chart.timeAxisMin()) / columns;
    for (int i = 0; i < 100000; i += 977) {
        const double key = keyOf(kOrigin.addMSecs(i * 100LL));
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const QCPGraphData& p) {
            return p.value == 500.0 && std::abs(p.key - key) <= column;
        })) << i;
    }
    EXPECT_EQ(chart.valueAxisMax(), 500.0);

    // Zoomed in to 20 seconds the points themselves are drawn, with one neighbour each side.
    chart.setTimeScaleIndex(8);
    chart.plot()->xAxis->setRange(keyOf(kOrigin.addSecs(50)), keyOf(kOrigin.addSecs(70)));
    const auto close = drawn(0);
    // 50 s to 70 s at 100 ms holds 201 samples, and one neighbour on each side makes 203. Element
    // 1 is the sample at exactly 50 s, whose value is sin(500 × 0.001) × 100.
    ASSERT_EQ(close.size(), 203u);
    EXPECT_DOUBLE_EQ(close[1].key, keyOf(kOrigin.addSecs(50)));
    EXPECT_FLOAT_EQ(static_cast<float>(close[1].value), static_cast<float>(std::sin(0.5) * 100));
}

TEST_F(DeviceChartTest, ExportsBitmapsSvgAndCsv) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    chart.addPoints(kOrigin, {1.5, -1.0, 12.25});
    chart.addPoint(0, kOrigin.addMSecs(500), 2.0);
    chart.addPoint(2, kOrigin.addSecs(1), 0.1);
    chart.setTimeScaleIndex(12);

    ASSERT_TRUE(chart.exportBitmap(dir.filePath("chart.png")));
    QImage png(dir.filePath("chart.png"), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), chart.plot()->size());
    ASSERT_TRUE(chart.exportBitmap(dir.filePath("chart.bmp")));
    EXPECT_FALSE(QImage(dir.filePath("chart.bmp"), "BMP").isNull());
    // Byte for byte what the plot itself writes.
    ASSERT_TRUE(chart.plot()->savePng(dir.filePath("plot.png")));
    EXPECT_EQ(ReadFile(dir.filePath("chart.png").toStdString()),
              ReadFile(dir.filePath("plot.png").toStdString()));

    ASSERT_TRUE(chart.exportSvg(dir.filePath("chart.svg")));
    QFile svgFile(dir.filePath("chart.svg"));
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&svgFile);
    int paths = 0;
    bool isSvg = false;
    while (!svg.atEnd()) {
        if (svg.readNext() == QXmlStreamReader::StartElement) {
            isSvg = isSvg || svg.name() == u"svg";
            // Counts the drawn shapes; more than three are required.
            paths += svg.name() == u"path" || svg.name() == u"polyline";
        }
    }
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_TRUE(isSvg);
    EXPECT_GT(paths, 3);

    ASSERT_TRUE(chart.exportCsv(dir.filePath("chart.csv")));
    QFile csv(dir.filePath("chart.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // One row per distinct time over all series, in time order, with an empty cell where a series
    // has no point then. Numbers take their shortest form and times carry no offset.
    EXPECT_EQ(QString::fromUtf8(csv.readAll()),
              "Время,Ток заряда,Напряжение АБ,Температура АБ\n"
              "2024-05-01T12:00:00.250,1.5,-1,12.25\n"
              "2024-05-01T12:00:00.750,2,,\n"
              "2024-05-01T12:00:01.250,,,0.1\n");
    // A title with a separator, a quote or either half of a line break is quoted.
    const DeviceChart odd({"a,b", "say \"hi\"", "cr\rhere", "lf\nhere"});
    // Inner quotes are doubled; a chart without points writes only the header row.
    EXPECT_EQ(odd.csvBytes().toStdString(),
              "Время,\"a,b\",\"say \"\"hi\"\"\",\"cr\rhere\",\"lf\nhere\"\n");
}

TEST_F(DeviceChartTest, ClipboardGetsSvgAndBitmapTogether) {
    chart.addPoints(kOrigin, {1.0, 2.0, 3.0});
    chart.copySvgToClipboard();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The clipboard carries an SVG payload and a bitmap of the plot's size together.
    ASSERT_TRUE(mime->hasFormat("image/svg+xml"));
    EXPECT_TRUE(mime->data("image/svg+xml").contains("<svg"));
    ASSERT_TRUE(mime->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), chart.plot()->size());
}

TEST_F(DeviceChartTest, ColourMenuFollowsThePanelUnderTheMouse) {
    QContextMenuEvent onTime(QContextMenuEvent::Mouse, QPoint(10, 5),
                             chart.statusBar()->mapToGlobal(QPoint(10, 5)));
    QApplication::sendEvent(chart.statusBar(), &onTime);
    EXPECT_EQ(chart.menuPanel(), 0);
    // The time panel has no series, so both colour actions are off.
    EXPECT_FALSE(chart.seriesColourAction()->isEnabled());
    EXPECT_FALSE(chart.textColourAction()->isEnabled());
    // The event pops up the context menu; it is hidden before the next event.
    chart.contextMenu()->hide();

    // Five pixels into panel 2, which belongs to series 1.
    const QPoint second(2 * DeviceChart::kPanelWidth + 5, 5);
    QContextMenuEvent onSeries(QContextMenuEvent::Mouse, second,
                               chart.statusBar()->mapToGlobal(second));
    QApplication::sendEvent(chart.statusBar(), &onSeries);
    EXPECT_EQ(chart.menuPanel(), 2);
    EXPECT_TRUE(chart.seriesColourAction()->isEnabled());
    chart.contextMenu()->hide();

    // The dialog is answered as a user would.
    const auto answer = [](const QColor& colour) {
        // Registered before the trigger, the callback picks the colour and accepts the modal
        // dialog the action opens.
        WhenModal([colour](QWidget& modal) {
            auto* dialog = qobject_cast<QColorDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            dialog->setCurrentColor(colour);
            dialog->accept();
        });
    };
    answer(QColor(10, 20, 30));
    chart.seriesColourAction()->trigger();
    EXPECT_EQ(chart.seriesColour(1), QColor(10, 20, 30));
    EXPECT_EQ(chart.plot()->graph(1)->pen().color(), QColor(10, 20, 30));
    // The new colour goes to the graph's pen, which is 2 pixels wide.
    EXPECT_EQ(chart.plot()->graph(1)->pen().width(), 2);
    answer(QColor(200, 210, 220));
    chart.textColourAction()->trigger();
    EXPECT_EQ(chart.textColour(1), QColor(200, 210, 220));
    EXPECT_NE(chart.seriesColour(0), QColor(10, 20, 30));

    // Panel 4 lies past the three series panels, so no series colour can be chosen.
    chart.popupMenuForPanel(4, chart.mapToGlobal(QPoint()));
    EXPECT_FALSE(chart.seriesColourAction()->isEnabled());
    chart.contextMenu()->hide();
}

TEST_F(DeviceChartTest, WithoutSeriesTheScaleListsChangeNothing) {
    // With no series, both scale lists leave factor and span as they were. A point for series 0 is
    // dropped, and the readout holds only the time.
    chart.removeAllSeries();
    EXPECT_EQ(chart.seriesCount(), 0);
    const double span = chart.timeAxisMax() - chart.timeAxisMin();
    chart.setTimeScaleIndex(0);
    chart.setValueScaleIndex(0);
    EXPECT_EQ(chart.timeScaleFactor(), 1000);
    EXPECT_EQ(chart.timeAxisMax() - chart.timeAxisMin(), span);
    chart.addPoint(0, kOrigin, 1.0);
    EXPECT_EQ(chart.readoutAt(kOrigin), QStringList{"12:00.00.250"});
}

}  // namespace
}  // namespace veltrona
