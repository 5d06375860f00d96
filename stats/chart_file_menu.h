#pragma once

class QMenu;
class QWidget;

namespace veltrona {

class DeviceChart;

// Whether the menu offers to load a chart file (which only says that it cannot).
enum class ChartLoadItem { kWithout, kWith };

// Fills a "Файл" menu for the chart: "Копировать" (bitmap, SVG), "Сохранить" (bitmap, PNG when
// the chosen name ends in ".png", SVG, CSV of every point) and, if asked, "Загрузить". Save
// dialogs start in the chart's export folder with a name from the current time; an existing
// file is replaced only when the user agrees, and a file that cannot be written is reported in a
// message with the cause.
void FillChartFileMenu(QMenu& file, DeviceChart& chart, ChartLoadItem load);

}  // namespace veltrona
