/*
 * Builds the chart's "Файл" menu and carries out its saves. The copy items call the chart's
 * clipboard methods directly, while each save item runs Save. Save proposes a name from the
 * current time in the chart's export folder and lets the user choose a file. It then forces the
 * item's extension, asks before replacing an existing file, and writes through the chart's
 * matching exporter, reporting any failure with its cause. The load item only shows a warning once
 * a file is chosen.
 */
#include "stats/chart_file_menu.h"

#include <QDateTime>
#include <QMenu>
#include <filesystem>
#include <system_error>

#include "files/save_error.h"
#include "stats/device_chart.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

enum class ChartFormat { kBitmap, kSvg, kCsv };

struct SaveItem {
    const char* text;
    const char* filter;
    const char* extension;
    ChartFormat format;
};

// Static storage matters: the save actions capture a reference to an entry of this table, so the
// entries must outlive every connection.
constexpr SaveItem kSaveItems[] = {
    {"*.bmp", "Изображение (*.bmp *.png)", ".bmp", ChartFormat::kBitmap},
    {"*.svg", "Метафайл (*.svg)", ".svg", ChartFormat::kSvg},
    {"*.csv", "Графики (*.csv)", ".csv", ChartFormat::kCsv},
};
constexpr char kChartFileFilter[] = "Графики (*.csv)";

// The chosen name takes the item's extension; a bitmap may also be a PNG.
std::filesystem::path WithExtension(std::filesystem::path chosen, const SaveItem& item) {
    // Example: for the bitmap item, "a.PNG" stays as it is, while "a.jpg" and "a" become "a.bmp".
    // For the SVG item, "a.png" becomes "a.svg".
    const bool png =
        item.format == ChartFormat::kBitmap &&
        QString::fromStdString(chosen.extension().string()).compare(".png", Qt::CaseInsensitive) ==
            0;
    if (!png) chosen.replace_extension(item.extension);
    return chosen;
}

Result<void> Write(DeviceChart& chart, ChartFormat format, const QString& path) {
    // Any format other than bitmap or SVG is written as CSV.
    if (format == ChartFormat::kBitmap) return chart.exportBitmap(path);
    if (format == ChartFormat::kSvg) return chart.exportSvg(path);
    return chart.exportCsv(path);
}

void Save(DeviceChart& chart, const SaveItem& item) {
    // The format is yyyyMMdd_hhmmss, followed by the item's extension, so each proposal differs
    // from the last one saved a second or more earlier.
    const QString proposed =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) +
        QString::fromLatin1(item.extension);
    const auto chosen =
        ChooseFile(FileDialogKind::kSave, chart.exportFolder() / proposed.toStdString(),
                   QString::fromUtf8(item.filter), &chart);
    // An empty result, from a cancelled dialog, ends the save without writing anything.
    if (!chosen) return;
    const std::filesystem::path file = WithExtension(*chosen, item);
    const QString path = QString::fromStdString(file.string());
    std::error_code error;
    // With the error_code overload, a failed existence check counts as no file, so no question is
    // asked and the write goes ahead.
    if (std::filesystem::exists(file, error) &&
        ShowMessage(QStringLiteral("Файл %1 уже существует.\r\nЗаменить его?").arg(path),
                    QStringLiteral("Сообщение"), MessageButtons::kYesNo,
                    &chart) != MessageAnswer::kYes) {
        return;
    }
    // The exporters replace the file whole or leave it as it was, so a refused or failed write
    // never leaves a partial file.
    const Result<void> saved = Write(chart, item.format, path);
    if (!saved) {
        ShowMessage(QStringLiteral("Не удалось сохранить файл\r\n") + path +
                        QStringLiteral("\r\n") +
                        QString::fromStdString(SaveErrorText(saved.failure().code)),
                    QStringLiteral("Предупреждение"), MessageButtons::kOk, &chart);
    }
}

}  // namespace

void FillChartFileMenu(QMenu& file, DeviceChart& chart, ChartLoadItem load) {
    QMenu* copy = file.addMenu(QStringLiteral("Копировать"));
    // The chart is the context object of every connection. Qt drops the connections when the chart
    // is destroyed, so the lambdas' references to it are never used afterwards.
    QObject::connect(copy->addAction(QStringLiteral("*.bmp")), &QAction::triggered, &chart,
                     [&chart] { chart.copyBitmapToClipboard(); });
    QObject::connect(copy->addAction(QStringLiteral("*.svg")), &QAction::triggered, &chart,
                     [&chart] { chart.copySvgToClipboard(); });

    QMenu* save = file.addMenu(QStringLiteral("Сохранить"));
    for (const SaveItem& item : kSaveItems) {
        // Here item refers into kSaveItems, not to a copy, so the reference stays valid for the
        // program's life.
        QObject::connect(save->addAction(QString::fromLatin1(item.text)), &QAction::triggered,
                         &chart, [&chart, &item] { Save(chart, item); });
    }

    if (load == ChartLoadItem::kWithout) return;
    QMenu* open = file.addMenu(QStringLiteral("Загрузить"));
    QObject::connect(open->addAction(QStringLiteral("*.csv")), &QAction::triggered, &chart,
                     [&chart] {
                         // Chart files are written for other programs; this one reads none.
                         if (ChooseFile(FileDialogKind::kOpen, chart.exportFolder(),
                                        QString::fromUtf8(kChartFileFilter), &chart)) {
                             // The warning appears after any file is chosen; nothing is read from
                             // it.
                             ShowMessage(QStringLiteral("Хрень"), QStringLiteral("Предупреждение"),
                                         MessageButtons::kOk, &chart);
                         }
                     });
}

}  // namespace veltrona
