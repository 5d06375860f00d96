/*
 * Builds a device window's statistics page, a column with margins holding one new chart, which is
 * also handed back through the reference. The chart's parts get names built from the window name,
 * and its context menu gains a separator and a "Файл" submenu filled without a load item.
 */
#include "stats/device_chart_page.h"

#include <QComboBox>
#include <QMenu>
#include <QStatusBar>
#include <QVBoxLayout>

#include "stats/chart_file_menu.h"
#include "stats/device_chart.h"

namespace veltrona {

QWidget* NewChartPage(const QStringList& titles, const char* window, QWidget* parent,
                      DeviceChart*& chart) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("pnlStat"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    chart = new DeviceChart(titles, page);
    const QString name = QString::fromLatin1(window);
    chart->setObjectName(QStringLiteral("chart") + name);
    chart->statusBar()->setObjectName(QStringLiteral("sbChart") + name);
    chart->contextMenu()->setObjectName(QStringLiteral("pmenuChart") + name);
    // These two names carry no window name, so the scale boxes of every page share them.
    chart->timeScaleCombo()->setObjectName(QStringLiteral("cbDeviceStatScaleX"));
    chart->valueScaleCombo()->setObjectName(QStringLiteral("cbDeviceStatScaleY"));
    chart->contextMenu()->addSeparator();
    FillChartFileMenu(*chart->contextMenu()->addMenu(QStringLiteral("Файл")), *chart,
                      ChartLoadItem::kWithout);
    column->addWidget(chart);
    return page;
}

}  // namespace veltrona
