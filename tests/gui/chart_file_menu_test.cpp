#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "stats/device_chart.h"
#include "stats/device_chart_page.h"
#include "stats/stat_window.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

// Triggers the action at the end of a path of menu titles and item texts.
bool Trigger(QMenu& menu, const QStringList& path) {
    for (QAction* action : menu.actions()) {
        if (action->text() != path.front()) continue;
        if (path.size() == 1) return action->trigger(), true;
        return action->menu() && Trigger(*action->menu(), path.mid(1));
    }
    return false;
}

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
        chart->addPoints(QDateTime::currentDateTime(), {1.5, 2.5});
    }

    QTemporaryDir dir;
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
        EXPECT_EQ(Format(folder / c.written), c.format);
        // The dialog starts in the folder, proposing the present time as the name.
        ASSERT_EQ(answer.folders.size(), 1u);
        EXPECT_EQ(answer.folders[0].parent_path(), folder);
        const QRegularExpression name(QStringLiteral("^\\d{8}_\\d{6}\\") + (c.item + 1) + '$');
        EXPECT_TRUE(name.match(answer.folders[0].filename().c_str()).hasMatch());
    }
}

TEST_P(ChartFileMenuTest, AFailedSaveSaysSo) {
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    for (const auto& path : {folder / "missing" / "x.bmp", folder / "plain" / "x.csv"}) {
        for (const char* item : {"*.bmp", "*.svg", "*.csv"}) {
            SCOPED_TRACE(path.string() + " " + item);
            MessageRecorder messages(MessageAnswer::kOk);
            FileDialogAnswer answer(path);
            ASSERT_TRUE(Trigger(*file, {"Сохранить", item}));
            EXPECT_EQ(messages.messages.size(), 1u);
        }
    }
}

TEST_P(ChartFileMenuTest, OnlyTheStatisticsWindowOffersToLoadAndLoadsNothing) {
    MessageRecorder messages(MessageAnswer::kOk);
    FileDialogAnswer answer(folder / "chart.csv");
    EXPECT_EQ(Trigger(*file, {"Загрузить", "*.csv"}), GetParam());
    EXPECT_EQ(messages.Count("Хрень"), GetParam() ? 1 : 0);
    EXPECT_EQ(chart->store(0).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Windows, ChartFileMenuTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Statistics" : "Device"; });

}  // namespace
}  // namespace veltrona
