#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <memory>

class QAction;
class QLabel;
class QWidget;

namespace veltrona {

class CsvRecorder;
class CsvRecordSink;
class ReportSink;
class StatusLog;

// Recording every read to a CSV file: the File menu's checkable item, the status bar's file
// name and row count, and the status log's lines of its start and stop.
class CsvRecording : public QObject {
    Q_OBJECT
  public:
    // The item, panels and log are window's; its boxes and file dialog open over it.
    CsvRecording(QAction& item, QLabel& filePanel, QLabel& rowsPanel, StatusLog& log,
                 const std::filesystem::path& folder, QWidget& window);
    ~CsvRecording() override;

    // Where the worker hands the reports to record.
    [[nodiscard]] ReportSink& sink();
    // The file being recorded to; empty when none is.
    [[nodiscard]] QString file() const;
    void Stop();
    // A write error of the recording to `file`, unless no recording was under way.
    void TellError(const QString& file);

  private:
    // The menu item: a file is chosen and recording starts, or it stops.
    void Toggle(bool on);
    // The row count; a write error ends the recording here.
    void Follow();
    // Stops the recording and tells a write error of it.
    void End();

    QAction& item_;
    QLabel& filePanel_;
    QLabel& rowsPanel_;
    StatusLog& log_;
    std::filesystem::path folder_;
    QWidget& window_;
    std::unique_ptr<CsvRecorder> recorder_;
    std::unique_ptr<CsvRecordSink> sink_;
    QTimer timer_;
};

}  // namespace veltrona
