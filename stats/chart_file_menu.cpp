#include "stats/chart_file_menu.h"

#include <QDateTime>
#include <QMenu>
#include <filesystem>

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

constexpr SaveItem kSaveItems[] = {
    {"*.bmp", "Изображение (*.bmp *.png)", ".bmp", ChartFormat::kBitmap},
    {"*.svg", "Метафайл (*.svg)", ".svg", ChartFormat::kSvg},
    {"*.csv", "Графики (*.csv)", ".csv", ChartFormat::kCsv},
};
constexpr char kChartFileFilter[] = "Графики (*.csv)";

// The chosen name takes the item's extension; a bitmap may also be a PNG.
std::filesystem::path WithExtension(std::filesystem::path chosen, const SaveItem& item) {
    const bool png =
        item.format == ChartFormat::kBitmap &&
        QString::fromStdString(chosen.extension().string()).compare(".png", Qt::CaseInsensitive) ==
            0;
    if (!png) chosen.replace_extension(item.extension);
    return chosen;
}

bool Write(DeviceChart& chart, ChartFormat format, const QString& path) {
    switch (format) {
        case ChartFormat::kBitmap:
            return chart.exportBitmap(path);
        case ChartFormat::kSvg:
            return chart.exportSvg(path);
        case ChartFormat::kCsv:
            return chart.exportCsv(path);
    }
    return false;
}

void Save(DeviceChart& chart, const SaveItem& item) {
    const QString proposed =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")) +
        QString::fromLatin1(item.extension);
    const auto chosen =
        ChooseFile(FileDialogKind::kSave, chart.exportFolder() / proposed.toStdString(),
                   QString::fromUtf8(item.filter), &chart);
    if (!chosen) return;
    const QString path = QString::fromStdString(WithExtension(*chosen, item).string());
    if (!Write(chart, item.format, path)) {
        ShowMessage(QStringLiteral("Не удалось сохранить файл\r\n") + path,
                    QStringLiteral("Предупреждение"), MessageButtons::kOk, &chart);
    }
}

}  // namespace

void FillChartFileMenu(QMenu& file, DeviceChart& chart, ChartLoadItem load) {
    QMenu* copy = file.addMenu(QStringLiteral("Копировать"));
    QObject::connect(copy->addAction(QStringLiteral("*.bmp")), &QAction::triggered, &chart,
                     [&chart] { chart.copyBitmapToClipboard(); });
    QObject::connect(copy->addAction(QStringLiteral("*.svg")), &QAction::triggered, &chart,
                     [&chart] { chart.copySvgToClipboard(); });

    QMenu* save = file.addMenu(QStringLiteral("Сохранить"));
    for (const SaveItem& item : kSaveItems) {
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
                             ShowMessage(QStringLiteral("Хрень"), QStringLiteral("Предупреждение"),
                                         MessageButtons::kOk, &chart);
                         }
                     });
}

}  // namespace veltrona
