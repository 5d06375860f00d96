/*
 * Turns the chart into bytes for files and the clipboard: PNG or BMP pictures, SVG drawings and a
 * CSV table of the series. Each export builds its bytes in memory first and passes them to one
 * atomic save, so a failed drawing or write reaches the caller as a Result failure. CSV rows come
 * from a merge of all series by time, with one column per series.
 */
#include "stats/device_chart.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSvgGenerator>
#include <cerrno>
#include <charconv>

#include "files/csv_field.h"
#include "stats/chart_keys.h"
#include "ui/program_folder.h"

namespace veltrona {

namespace {

// Shortest text that reads back as the stored single-precision value.
QByteArray shortestText(double value) {
    // to_chars on a float writes the shortest digits that read back as the same float, and 32
    // characters hold any of them.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    return QByteArray(buffer, static_cast<int>(result.ptr - buffer));
}

Result<void> SaveBytes(const QString& path, const QByteArray& bytes) {
    // The path goes through Qt's local file-name encoding before the atomic save.
    return AtomicSave(QFile::encodeName(path).toStdString(),
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

Result<void> DeviceChart::exportBitmap(const QString& path) {
    // The suffix test ignores case, and any other suffix, or none, gives BMP.
    const bool png = QFileInfo(path).suffix().compare("png", Qt::CaseInsensitive) == 0;
    const QByteArray bytes = bitmapBytes(png ? "PNG" : "BMP");
    // A picture that cannot be drawn is one the memory could not hold.
    return bytes.isEmpty() ? Result<void>(Failure{.code = ENOMEM}) : SaveBytes(path, bytes);
}

QByteArray DeviceChart::bitmapBytes(const char* format) {
    // Drawn as the plot's own file writer draws it: its size at 96 dots per inch.
    QImage image = plot_->toPixmap().toImage();
    // 96 / 0.0254 is about 3779.5, stored as 3779 dots per metre.
    const int dotsPerMeter = static_cast<int>(96 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encode returns empty bytes, which exportBitmap reports as ENOMEM.
    return image.save(&buffer, format) ? bytes : QByteArray();
}

std::filesystem::path DeviceChart::exportFolder() const {
    return exportFolder_.empty() ? ProgramFolder() : exportFolder_;
}

QByteArray DeviceChart::svgBytes() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(plot_->size());
    generator.setViewBox(QRect(QPoint(0, 0), plot_->size()));
    {
        QCPPainter painter(&generator);
        plot_->toPainter(&painter, plot_->width(), plot_->height());
    }
    return buffer.data();
}

Result<void> DeviceChart::exportSvg(const QString& path) {
    return SaveBytes(path, svgBytes());
}

void DeviceChart::copySvgToClipboard() {
    auto* mime = new QMimeData;
    // The clipboard takes ownership of the MIME data; a bitmap travels with the SVG for programs
    // that accept only images.
    mime->setData("image/svg+xml", svgBytes());
    mime->setImageData(plot_->toPixmap().toImage());
    QApplication::clipboard()->setMimeData(mime);
}

void DeviceChart::copyBitmapToClipboard() {
    QApplication::clipboard()->setImage(plot_->toPixmap().toImage());
}

Result<void> DeviceChart::exportCsv(const QString& path) const {
    return SaveBytes(path, csvBytes());
}

QByteArray DeviceChart::csvBytes() const {
    QByteArray text = "Время";
    for (const Series& series : series_) {
        text += ',' + QByteArray::fromStdString(CsvField(series.title.toStdString()));
    }
    text += '\n';
    // A merge of the sorted series: each row takes the next point of every series that has
    // one at the row's time.
    std::vector<std::size_t> next(series_.size(), 0);
    // Each pass picks the smallest next key over all series and writes one row at that time; the
    // loop stops once every series is used up.
    for (;;) {
        std::optional<double> key;
        for (std::size_t i = 0; i < series_.size(); ++i) {
            if (next[i] < series_[i].store.size()) {
                key = std::min(key.value_or(series_[i].store.key(next[i])),
                               series_[i].store.key(next[i]));
            }
        }
        if (!key) {
            break;
        }
        text += fromKey(*key).toString(Qt::ISODateWithMs).toUtf8();
        for (std::size_t i = 0; i < series_.size(); ++i) {
            text += ',';
            const SeriesStore& store = series_[i].store;
            // A series with no point at this time leaves its field empty: keys 1,2 in the first
            // series and 2 in the second give rows "t1,v," and "t2,v,v"; a key repeated within one
            // series gives two rows with the same time.
            if (next[i] < store.size() && store.key(next[i]) == *key) {
                text += shortestText(store.value(next[i]++));
            }
        }
        text += '\n';
    }
    return text;
}

}  // namespace veltrona
