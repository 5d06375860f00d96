/*
 * Drives the chart's file menu through its real items, on a standalone device chart page or on the
 * statistics window as the test parameter chooses. SetUp finds the menu, points the chart's export
 * folder at a temporary directory and adds one point. Each test walks a menu path with Trigger
 * while FileDialogAnswer and MessageRecorder answer the dialogs the program opens. Saved files are
 * judged by their leading bytes through Format, not by their names.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "stats/device_chart.h"
#include "stats/device_chart_page.h"
#include "stats/stat_window.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

// Triggers the action at the end of a path of menu titles and item texts.
bool Trigger(QMenu& menu, const QStringList& path) {
    // Only the first action whose text equals the head of the path is tried; a later action with
    // the same text is never reached.
    for (QAction* action : menu.actions()) {
        if (action->text() != path.front()) continue;
        if (path.size() == 1) return action->trigger(), true;
        // An inner element needs a submenu, searched with the rest of the path: {"Сохранить",
        // "*.csv"} opens the submenu named by the first text and triggers the item named by the
        // second.
        return action->menu() && Trigger(*action->menu(), path.mid(1));
    }
    return false;
}

// Classifies by the first 64 bytes: PNG and BMP by their signatures, SVG by a tag or an XML
// declaration, CSV by the header the chart writes. An unopenable file gives "missing", and
// anything else, such as the planted "old", gives "other".
std::string Format(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return "missing";
    const QByteArray head = file.read(64);
    if (head.startsWith("\x89PNG")) return "png";
    if (head.startsWith("BM")) return "bmp";
    if (head.contains("<svg") || head.startsWith("<?xml")) return "svg";
    return head.startsWith("Время,") ? "csv" : "other";
}

// A device chart page's context menu or the statistics window's menu bar.
class ChartFileMenuTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // The statistics window lends its chart and the menu named "menuStat"; the page is built
        // with two series, and the first submenu under the chart's context menu is used.
        if (GetParam()) {
            stat = std::make_unique<TFormStat>();
            chart = &stat->chart();
            file = stat->findChild<QMenu*>("menuStat");
        } else {
            page.reset(NewChartPage({"Ток", "Напряжение"}, "Test", nullptr, chart));
            file = chart->contextMenu()->findChild<QMenu*>();
        }
        ASSERT_NE(file, nullptr);
        chart->setExportFolder(folder);
        // One value per series at one time, so store(0) holds exactly one point, the count the
        // load test checks.
        chart->addPoints(QDateTime::currentDateTime(), {1.5, 2.5});
    }

    QTemporaryDir dir;
    // Declared after dir, so dir is already built when its path is read here.
    const std::filesystem::path folder = dir.path().toStdString();
    std::unique_ptr<TFormStat> stat;
    std::unique_ptr<QWidget> page;
    DeviceChart* chart = nullptr;
    QMenu* file = nullptr;
};

TEST_P(ChartFileMenuTest, SavesWriteTheFormatOfTheItem) {
    struct Case {
        const char* item;
        const char* chosen;
        const char* written;
        const char* format;
    };
    const Case cases[] = {
        {"*.bmp", "a.png", "a.png", "png"}, {"*.bmp", "b.PNG", "b.PNG", "png"},
        {"*.bmp", "c.jpg", "c.bmp", "bmp"}, {"*.bmp", "d", "d.bmp", "bmp"},
        {"*.svg", "e.emf", "e.svg", "svg"}, {"*.csv", "f.tee", "f.csv", "csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        FileDialogAnswer answer(folder / c.chosen);
        ASSERT_TRUE(Trigger(*file, {"Сохранить", c.item}));
        // Under the bitmap item a name ending in png, in either case, keeps its name and is
        // written as PNG. Any other ending, or none, is replaced by or given the item's extension,
        // as "c.jpg" becomes "c.bmp" and "d" becomes "d.bmp".
        EXPECT_EQ(Format(folder / c.written), c.format);
        // The dialog starts at home, proposing the present time as the name.
        ASSERT_EQ(answer.folders.size(), 1u);
        EXPECT_EQ(answer.folders[0].parent_path(), HomeFolder());
        // c.item + 1 skips the asterisk, so the pattern is eight digits, an underscore, six digits
        // and an escaped ".bmp", ".svg" or ".csv".
        const QRegularExpression name(QStringLiteral("^\\d{8}_\\d{6}\\") + (c.item + 1) + '$');
        EXPECT_TRUE(name.match(answer.folders[0].filename().c_str()).hasMatch());
    }
}

TEST_P(ChartFileMenuTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    for (const MessageAnswer answer : {MessageAnswer::kNo, MessageAnswer::kYes}) {
        std::ofstream(folder / "a.csv") << "old";
        MessageRecorder messages(answer);
        FileDialogAnswer dialog(folder / "a.csv");
        ASSERT_TRUE(Trigger(*file, {"Сохранить", "*.csv"}));
        EXPECT_EQ(Format(folder / "a.csv"), answer == MessageAnswer::kYes ? "csv" : "other");
    }
}

// A failed save says why, and the file it was to replace stays as it was. A file-size limit
// stands in for a full disk.
TEST_P(ChartFileMenuTest, AFailedSaveSaysWhyAndKeepsTheOldFile) {
    // A regular file, so "plain/x" has a parent that exists but is no folder; it must be reported
    // like a missing folder.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    for (const std::string suffix : {".bmp", ".svg", ".csv"}) {
        std::filesystem::create_symlink("/dev/full", folder / ("full" + suffix));
        std::ofstream(folder / ("old" + suffix)) << "old";
    }
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {folder / "missing" / "x", "Папка не существует"},
        {folder / "plain" / "x", "Папка не существует"},
        {folder / "full", "Это не обычный файл"},
        {folder / "old", "Нет места на диске"},
    };
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 16;
    // Ignored, SIGXFSZ no longer ends the process when a write passes the cap; the write fails
    // instead, and the program can report it.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& [chosen, cause] : cases) {
        for (const char* item : {"*.bmp", "*.svg", "*.csv"}) {
            SCOPED_TRACE(chosen.string() + " " + item);
            const std::filesystem::path target = chosen.string() + (item + 1);
            MessageRecorder messages(MessageAnswer::kYes);
            FileDialogAnswer answer(chosen);
            setrlimit(RLIMIT_FSIZE, &limit);
            EXPECT_TRUE(Trigger(*file, {"Сохранить", item}));
            setrlimit(RLIMIT_FSIZE, &saved);
            EXPECT_EQ(messages.Count(QStringLiteral("Не удалось сохранить файл\r\n%1\r\n%2")
                                         .arg(QString::fromStdString(target.string()), cause)),
                      1);
            // The device gives zeros without end; only the old files can be read back.
            if (chosen == folder / "old") {
                EXPECT_EQ(ReadFile(target), "old");
            }
        }
    }
    std::signal(SIGXFSZ, handler);
}

TEST_P(ChartFileMenuTest, OnlyTheStatisticsWindowOffersToLoadAndLoadsNothing) {
    MessageRecorder messages(MessageAnswer::kOk);
    FileDialogAnswer answer(folder / "chart.csv");
    EXPECT_EQ(Trigger(*file, {"Загрузить", "*.csv"}), GetParam());
    EXPECT_EQ(messages.Count("Хрень"), GetParam() ? 1 : 0);
    // Still the single point from SetUp: the load offered by the statistics window adds nothing.
    EXPECT_EQ(chart->store(0).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Windows, ChartFileMenuTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Statistics" : "Device"; });

}  // namespace
}  // namespace veltrona
