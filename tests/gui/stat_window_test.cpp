/*
 * Exercises the statistics window TFormStat and its chart through the scale lists, colour panels,
 * close button and channel chooser, with the window shown for each test. The scale lists set an
 * axis span from the plot's pixel size. Mouse moves update the status texts. The colour panels
 * open a QColorDialog that a zero-delay timer answers from inside its modal loop. After closing
 * and reopening, the chart holds no series, ignores the panels and scale changes, and keeps its
 * axis geometry.
 */
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "stats/device_chart.h"
#include "stats/enable_stat_dialog.h"
#include "stats/stat_window.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

class StatWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.show();
        // Waiting for exposure gives the plot its real geometry before anything is measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QCustomPlot& plot() { return *window.chart().plot(); }

    void moveMouse(QPointF pos) {
        QMouseEvent event(QEvent::MouseMove, pos, plot().mapToGlobal(pos), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&plot(), &event);
    }

    // Clicks a colour panel; whether a colour dialog opened, answered with `colour`.
    bool clickColourPanel(const char* name, const QColor& colour) {
        bool opened = false;
        // A dialog opened by the click runs its own event loop, where this timer fires, finds the
        // dialog and accepts it. When no dialog opens, processEvents below runs the timer and
        // opened stays false.
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
                opened = true;
                dialog->setCurrentColor(colour);
                dialog->accept();
            }
        });
        QTest::mouseClick(Find<QWidget>(window, name), Qt::LeftButton);
        QApplication::processEvents();
        return opened;
    }

    TFormStat window;
};

TEST_F(StatWindowTest, ScaleListsSetTheAxesFromThePlotSize) {
    // The window's smallest size leaves the plot more room than this, so the plot is sized.
    plot().resize(712, 500);
    struct Case {
        const char* combo;
        int index;
        double span;  // seconds on the time axis, units on the value axis
    };
    const Case cases[] = {
        {"cbStatScaleX", 8, 7.12 * 60},   {"cbStatScaleX", 0, 712.0 * 60},
        {"cbStatScaleX", 11, 712 * 0.06}, {"cbStatScaleY", 8, 500},
        {"cbStatScaleY", 0, 50000},       {"cbStatScaleY", 7, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.combo << " " << c.index);
        Find<QComboBox>(window, c.combo)->setCurrentIndex(c.index);
        const bool time = std::string(c.combo) == "cbStatScaleX";
        const QCPRange range = time ? plot().xAxis->range() : plot().yAxis->range();
        EXPECT_NEAR(range.size(), c.span, 1e-6);
        EXPECT_TRUE(time || range.lower == 0.0);
    }

    // "во весь экран" fits the axis to the points; "100%" brings the span back.
    const QDateTime start(QDate(2024, 5, 1), QTime(10, 0));
    window.chart().addPoint(0, start, 5);
    window.chart().addPoint(0, start.addSecs(30), 7);
    // Index 12 fits the axis to the two points 30 s apart. Index 8 then restores the pixel-based
    // span.
    Find<QComboBox>(window, "cbStatScaleX")->setCurrentIndex(12);
    EXPECT_DOUBLE_EQ(plot().xAxis->range().size(), 30.0);
    Find<QComboBox>(window, "cbStatScaleX")->setCurrentIndex(8);
    EXPECT_NEAR(plot().xAxis->range().size(), 7.12 * 60, 1e-6);
}

TEST_F(StatWindowTest, AfterClosingTheChartIsEmptyAndInert) {
    moveMouse(QPointF(10, 10));
    const QStringList before = window.chart().statusTexts();
    // Thirteen status texts, and with no data the twelve after the first all show the same
    // placeholder.
    ASSERT_EQ(before.size(), 13);
    EXPECT_EQ(before.mid(1), QStringList(12, "Нет"));
    EXPECT_TRUE(clickColourPanel("pnlColorSeries2", QColor(1, 2, 3)));
    EXPECT_EQ(window.chart().seriesColour(2), QColor(1, 2, 3));
    EXPECT_TRUE(clickColourPanel("pnlColorText11", QColor(4, 5, 6)));
    EXPECT_EQ(window.chart().textColour(11), QColor(4, 5, 6));

    plot().replot();
    const QRect axes = plot().axisRect()->rect();
    // The axis rectangle must take more than 90% of the plot's width.
    EXPECT_GT(axes.width(), plot().width() * 9 / 10);

    // This button hides the window and empties the chart.
    Find<QPushButton>(window, "BitBtn1")->click();
    EXPECT_FALSE(window.isVisible());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.chart().seriesCount(), 0);
    // The axes keep the place they had at the first opening.
    plot().replot();
    EXPECT_EQ(plot().axisRect()->rect(), axes);
    // Nothing is left to read out: the panels keep their texts.
    moveMouse(QPointF(plot().width() - 10.0, 20));
    EXPECT_EQ(window.chart().statusTexts(), before);
    EXPECT_FALSE(clickColourPanel("pnlColorSeries0", QColor(7, 8, 9)));
    EXPECT_FALSE(clickColourPanel("pnlColorText5", QColor(7, 8, 9)));
    const double span = plot().xAxis->range().size();
    Find<QComboBox>(window, "cbStatScaleX")->setCurrentIndex(0);
    // The time scale list has no effect once the chart is empty.
    EXPECT_EQ(plot().xAxis->range().size(), span);
}

TEST_F(StatWindowTest, ParamButtonOpensTheChooserWithItsDefaults) {
    TFormEnableStat chooser;
    window.setChannelChooser(&chooser);
    QStringList checked;
    // WhenModal runs the callback once the chooser is shown modal: it records the checked radio
    // buttons and closes the dialog with OK.
    WhenModal([&](QWidget& dialog) {
        for (auto* radio : dialog.findChildren<QRadioButton*>()) {
            if (radio->isChecked()) checked << radio->text();
        }
        Find<QPushButton>(dialog, "btnOk")->click();
    });
    Find<QPushButton>(window, "btnParam")->click();
    EXPECT_EQ(checked, QStringList{"Стенд ТОРВИ-2"});
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    // The chooser has seven radio buttons, and by default its twelve check boxes are all disabled.
    EXPECT_EQ(chooser.findChildren<QRadioButton*>().size(), 7);
    for (int i = 1; i <= 12; ++i) {
        auto* box = Find<QCheckBox>(chooser, QStringLiteral("CheckBox%1").arg(i).toLatin1());
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isEnabled());
    }
}

}  // namespace
}  // namespace veltrona
