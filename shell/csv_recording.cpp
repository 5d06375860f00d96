/*
 * Records every read to a CSV file while the File menu's checkable item is on. Turning it on asks
 * for a file, asks whether an existing one is appended to or replaced, and starts the recorder
 * with the register header. It then shows the file name in the file panel, the full path in its
 * tip, and starts a 500 ms timer whose Follow updates the row count. The file panel's tip is the
 * shared state: it is set only while a recording runs, Stop clears it, and End and file() read it.
 * A recorder that stops by itself is caught on the next tick and ended, with its error told.
 */
#include "shell/csv_recording.h"

#include <QAction>
#include <QLabel>
#include <optional>
#include <system_error>

#include "devices/csv_record_sink.h"
#include "devices/register_csv.h"
#include "files/csv_recorder.h"
#include "shell/status_log.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

// How often the status bar follows a recording.
constexpr int kRefreshMillis = 500;

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// How a recording treats the chosen file: a file already there is only touched as the user
// says; nullopt when the user cancels.
std::optional<CsvStart> RecordingStart(const std::filesystem::path& path, QWidget* parent) {
    std::error_code error;
    // A path whose existence cannot be checked counts as absent, so the file is created anew.
    if (!std::filesystem::exists(path, error)) return CsvStart::kReplace;
    const MessageAnswer answer =
        ShowMessage(QStringLiteral("Файл %1 уже существует.\r\n«Да» — дописать в конец, «Нет» — "
                                   "заменить его, «Отмена» — не записывать.")
                        .arg(QString::fromStdString(path.string())),
                    QStringLiteral("Сообщение"), MessageButtons::kYesNoCancel, parent);
    if (answer == MessageAnswer::kYes) return CsvStart::kAppend;
    if (answer == MessageAnswer::kNo) return CsvStart::kReplace;
    // Any other answer records nothing.
    return std::nullopt;
}

}  // namespace

CsvRecording::CsvRecording(QAction& item, QLabel& filePanel, QLabel& rowsPanel, StatusLog& log,
                           const std::filesystem::path& folder, QWidget& window)
    : QObject(&window),
      item_(item),
      filePanel_(filePanel),
      rowsPanel_(rowsPanel),
      log_(log),
      folder_(folder),
      window_(window),
      recorder_(std::make_unique<CsvRecorder>()),
      sink_(std::make_unique<CsvRecordSink>(*recorder_)) {
    timer_.setInterval(kRefreshMillis);
    connect(&timer_, &QTimer::timeout, this, &CsvRecording::Follow);
    connect(&item_, &QAction::triggered, this, &CsvRecording::Toggle);
}

// Defaulted here, where CsvRecorder and CsvRecordSink are complete types, as the unique_ptr
// deleters need.
CsvRecording::~CsvRecording() = default;

ReportSink& CsvRecording::sink() {
    return *sink_;
}

QString CsvRecording::file() const {
    return filePanel_.toolTip();
}

void CsvRecording::Toggle(bool on) {
    if (!on) {
        End();
        return;
    }
    const std::optional<std::filesystem::path> path =
        ChooseFile(FileDialogKind::kSave, folder_, QStringLiteral("Файлы CSV (*.csv)"), &window_);
    // A cancelled file dialog gives no path, and then no question is asked.
    const std::optional<CsvStart> start = path ? RecordingStart(*path, &window_) : std::nullopt;
    if (!start) {
        // setChecked emits toggled and not triggered, so Toggle is not entered again.
        item_.setChecked(false);
        return;
    }
    const Result<void> started = recorder_->Start(*path, kRegisterCsvHeader, *start);
    if (!started) {
        item_.setChecked(false);
        ShowMessage(QStringLiteral("Не удалось создать файл %1: %2")
                        .arg(QString::fromStdString(path->string()), Utf8(started.error())),
                    QStringLiteral("Предупреждение"), MessageButtons::kOk, &window_);
        return;
    }
    const QString file = QString::fromStdString(path->string());
    filePanel_.setText(
        QStringLiteral("Запись: %1").arg(QString::fromStdString(path->filename().string())));
    filePanel_.setToolTip(file);
    log_.AppendNow(QStringLiteral("Запись в CSV: %1").arg(file));
    timer_.start();
    // Shows the row count at once instead of after the first tick.
    Follow();
}

void CsvRecording::Stop() {
    if (const QString file = filePanel_.toolTip(); !file.isEmpty()) {
        log_.AppendNow(QStringLiteral("Запись в CSV остановлена: %1").arg(file));
    }
    recorder_->Stop();
    timer_.stop();
    // Unchecks the item also when the stop comes from the window rather than from the menu.
    item_.setChecked(false);
    for (QLabel* panel : {&filePanel_, &rowsPanel_}) {
        panel->clear();
        panel->setToolTip({});
    }
}

void CsvRecording::Follow() {
    if (recorder_->recording()) {
        rowsPanel_.setText(QStringLiteral("Строк: %1").arg(recorder_->rows()));
        return;
    }
    // The recorder stopped on its own; End reports its write error, if it has one.
    End();
}

void CsvRecording::End() {
    // Read before Stop clears the tip, because TellError needs the file name.
    const QString file = filePanel_.toolTip();
    Stop();
    TellError(file);
}

void CsvRecording::TellError(const QString& file) {
    const std::string error = recorder_->error();
    if (!file.isEmpty() && !error.empty()) {
        ShowMessage(QStringLiteral("Запись в CSV остановлена: ошибка записи в файл %1: %2")
                        .arg(file, Utf8(error)),
                    QStringLiteral("Предупреждение"), MessageButtons::kOk, &window_);
    }
}

}  // namespace veltrona
