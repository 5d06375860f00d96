/*
 * Drives the shell's dialogs through real Qt widgets under GoogleTest: the port settings dialog,
 * the password prompt, the progress window, the about box and the traffic monitor. Each fixture
 * owns its dialog and a MessageRecorder, so every warning or question the dialog would show is
 * captured with its text and caption and answered with the recorder's current answer. Widgets are
 * found by object name and driven with QTest mouse and key events, so renaming a widget in a form
 * breaks the lookup here. Monitor tests poll the log until the expected last line appears, because
 * frames added to it show up later in batches.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QTranslator>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <vector>

#include "shell/form_about.h"
#include "shell/form_monitor_port.h"
#include "shell/form_password.h"
#include "shell/form_process.h"
#include "shell/form_settings.h"
#include "shell/start_up.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

// Left-clicks the middle of the descendant named `name`, as a user would, so the widget's own
// click handling and signals run.
void Click(QWidget& parent, const char* name) {
    QTest::mouseClick(Find<QWidget>(parent, name), Qt::LeftButton);
}

// Records every modal message instead of showing it.
class DialogTest : public ::testing::Test {
  protected:
    // Answers Ok to every recorded message unless a test changes `answer`; tests that need a No
    // set it before the click that raises the question.
    MessageRecorder recorder{MessageAnswer::kOk};
};

// ---- port settings dialog ----

class SettingsDialogTest : public DialogTest {
  protected:
    // Loads the dialog afresh and shows it. The defaults give three devices at addresses 1, 2 and
    // 3, the first two switched on, and a closed port. Tests call it again on the same dialog to
    // check that a new showing forgets the last one.
    void Show(const PortSettings& port, std::array<std::uint8_t, 3> addresses = {1, 2, 3},
              std::array<bool, 3> enabled = {true, true, false}, bool open = false) {
        dialog.Load(port, false, false, addresses, enabled, open);
        dialog.show();
    }
    QComboBox* List(const char* name) { return Find<QComboBox>(dialog, name); }
    // The arrow pair is a container holding tool buttons named "up" and "down"; the button is
    // looked up inside the named container.
    void ClickArrow(const char* arrows, const char* which) {
        QTest::mouseClick(Find<QWidget>(dialog, arrows)->findChild<QToolButton*>(which),
                          Qt::LeftButton);
    }
    void ClickEnable(const char* name) {
        QCheckBox* box = Find<QCheckBox>(dialog, name);
        // Clicks at x = 8, halfway down, near the left edge where the check box is drawn, instead
        // of at QTest's default point in the widget's centre.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    // A single dialog is reused across every Show, so any state left over from an earlier showing
    // would be seen.
    TFormSettings dialog;
};

// Values missing from the lists fall back to a default entry: a wait of 70000 and a rest of 0 both
// show "50", and 14400 baud shows "9600". Saving stores the entries shown, "50" as 50000, so the
// stored figure is the listed one times 1000.
TEST_F(SettingsDialogTest, UnlistedTimesShowFiftyAndAreStoredAsFifty) {
    PortSettings port;
    port.TimeWait = 70000;
    port.TimeRest = 0;
    port.Baudrate = 14400;
    Show(port);
    EXPECT_EQ(List("cbTimeWaitPort")->currentText(), "50");
    EXPECT_EQ(List("cbTimeRestPort")->currentText(), "50");
    EXPECT_EQ(List("cbBaudratePort")->currentText(), "9600");
    EXPECT_EQ(List("cbNamePort")->currentText(), "COM1");

    // A change is made so that Save has something to take; index 3 of the data bits list gives 7
    // bits.
    List("cbDataBitsPort")->setCurrentIndex(3);
    Click(dialog, "btnSave");
    EXPECT_EQ(dialog.result(), TFormSettings::ApplySave);
    EXPECT_EQ(dialog.portSettings().TimeWait, 50000);
    EXPECT_EQ(dialog.portSettings().TimeRest, 50000);
    EXPECT_EQ(dialog.portSettings().Baudrate, 9600);
    EXPECT_EQ(dialog.portSettings().DataBits, 7);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(SettingsDialogTest, PortsOutsideTheListSelectNothing) {
    // Port numbers 0, 256 and -3 have no entry, so the list stays on index 0, its placeholder; 255
    // is the last one listed.
    for (std::int32_t number : {0, 256, -3}) {
        PortSettings port;
        port.Port = number;
        Show(port);
        EXPECT_EQ(List("cbNamePort")->currentIndex(), 0) << number;
    }
    PortSettings port;
    port.Port = 255;
    Show(port);
    EXPECT_EQ(List("cbNamePort")->currentText(), "COM255");
}

// With nothing changed since showing, Apply closes the dialog with the Cancel result rather than
// Apply.
TEST_F(SettingsDialogTest, ApplyWithoutChangeClosesAsCancel) {
    Show(PortSettings{});
    Click(dialog, "btnApply");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), TFormSettings::Cancel);

    // An earlier showing's change leaves no trace in the next one.
    Show(PortSettings{});
    // Index 2 picks a parity other than the NONE shown by default; the Cancel that follows
    // discards the change.
    List("cbParityPort")->setCurrentIndex(2);
    Click(dialog, "btnCancel");
    EXPECT_EQ(dialog.result(), TFormSettings::Cancel);
    Show(PortSettings{});
    EXPECT_EQ(List("cbParityPort")->currentText(), "NONE");
    Click(dialog, "btnApply");
    EXPECT_EQ(dialog.result(), TFormSettings::Cancel);
}

// Each list starts on index 0, which counts as nothing chosen. Every Apply then reports only the
// first empty list in the order of kLists and keeps the dialog open. The loop fills that list
// before the next click, so seven clicks give seven messages in turn and the eighth applies.
TEST_F(SettingsDialogTest, ValidationMessagesInOrderThenEntriesTaken) {
    Show(PortSettings{});
    constexpr std::array<const char*, 7> kLists{"cbNamePort",    "cbBaudratePort", "cbDataBitsPort",
                                                "cbParityPort",  "cbStopBitsPort", "cbTimeRestPort",
                                                "cbTimeWaitPort"};
    for (const char* name : kLists)
        List(name)->setCurrentIndex(0);

    // The indices are chosen so that each stored field is checked against a known value; for
    // example, index 7 of the baud rates gives 19200 and index 4 of the wait times gives 400000.
    constexpr std::array<int, 7> kChoices{3, 7, 3, 3, 2, 3, 4};
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        Click(dialog, "btnApply");
        EXPECT_TRUE(dialog.isVisible());
        List(kLists[i])->setCurrentIndex(kChoices[i]);
    }
    const std::vector<QString> expected{
        "Порт не выбран",
        "Скорость порта не выбрана",
        "Число бит данных порта не выбрано",
        "Чётность данных порта не выбрана",
        "Число стоп-бит порта не выбрано",
        "Время \"тишины\" не выбрано",
        "Время ожидания ответа не выбрано",
    };
    ASSERT_EQ(recorder.messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.messages[i].text, expected[i]);
        EXPECT_EQ(recorder.messages[i].caption, "Предупреждение");
    }

    Click(dialog, "btnApply");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), TFormSettings::Apply);
    const PortSettings taken = dialog.portSettings();
    EXPECT_EQ(taken.Port, 3);
    EXPECT_EQ(taken.Baudrate, 19200);
    EXPECT_EQ(taken.DataBits, 7);
    EXPECT_EQ(taken.Parity, 2);
    EXPECT_EQ(taken.StopBits, 1);
    EXPECT_EQ(taken.TimeRest, 30000);
    EXPECT_EQ(taken.TimeWait, 400000);
    // The Apply that succeeded added no message.
    EXPECT_EQ(recorder.messages.size(), expected.size());
}

// With the port open, the serial lists and the link checkboxes are disabled. The device addresses
// can still be stepped with the arrows, while their edit fields stay read-only.
TEST_F(SettingsDialogTest, OpenPortLocksTheListsButNotTheDevices) {
    PortSettings port;
    port.TimeRest = 0;
    Show(port, {10, 20, 30}, {true, true, false}, true);
    for (const char* name :
         {"cbNamePort", "cbBaudratePort", "cbDataBitsPort", "cbParityPort", "cbStopBitsPort",
          "cbTimeRestPort", "cbTimeWaitPort", "chbFrameEndByLength", "chkAdapterEcho"}) {
        EXPECT_FALSE(Find<QWidget>(dialog, name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Find<QWidget>(dialog, "gbBmsService")->isVisible());
    EXPECT_TRUE(Find<QLineEdit>(dialog, "eDcacBoxRs485Addr")->isReadOnly());

    // The second device's address of 20 steps to 21, so Apply returns {10, 21, 30}.
    ClickArrow("udDcacBoxRs485Addr", "up");
    EXPECT_EQ(Find<QLineEdit>(dialog, "eDcacBoxRs485Addr")->text(), "21");
    Click(dialog, "btnApply");
    EXPECT_EQ(dialog.result(), TFormSettings::Apply);
    EXPECT_EQ(dialog.addresses(), (std::array<std::uint8_t, 3>{10, 21, 30}));
    // TimeRest keeps its unlisted 0 here, whereas a save through the unlocked lists in the first
    // test turned it into 50000.
    EXPECT_EQ(dialog.portSettings().TimeRest, 0);

    // Showing again with the port closed unlocks the lists.
    Show(PortSettings{}, {10, 21, 30}, {true, true, false}, false);
    EXPECT_TRUE(List("cbNamePort")->isEnabled());
}

TEST_F(SettingsDialogTest, ArrowsClampAndEnableClicksCancelOut) {
    // The arrows keep addresses between 1 and 247: the first, at 247, does not go up and the
    // second, at 1, does not go down. After that, 247 - 1 = 246 and 1 + 2 = 3, giving {246, 3, 5}.
    Show(PortSettings{}, {247, 1, 5});
    ClickArrow("udTarvolenRs485Addr", "up");
    ClickArrow("udDcacBoxRs485Addr", "down");
    EXPECT_EQ(Find<QLineEdit>(dialog, "eTarvolenRs485Addr")->text(), "247");
    EXPECT_EQ(Find<QLineEdit>(dialog, "eDcacBoxRs485Addr")->text(), "1");
    ClickArrow("udTarvolenRs485Addr", "down");
    ClickArrow("udDcacBoxRs485Addr", "up");
    ClickArrow("udDcacBoxRs485Addr", "up");

    // Two clicks on the first device's box cancel out, so its toggled flag is false; one click on
    // the second sets its flag.
    ClickEnable("chbTarvolen");
    ClickEnable("chbTarvolen");
    ClickEnable("chbDcacBox");
    Click(dialog, "btnApply");
    EXPECT_EQ(dialog.result(), TFormSettings::Apply);
    EXPECT_EQ(dialog.addresses(), (std::array<std::uint8_t, 3>{246, 3, 5}));
    EXPECT_EQ(dialog.toggled(), (std::array<bool, 3>{false, true, false}));
}

TEST_F(SettingsDialogTest, ShowingClearsEveryToggledFlag) {
    // All three enable boxes are flipped, so Apply reports every device as toggled; chbBms is
    // clicked through the API rather than with the mouse.
    Show(PortSettings{}, {1, 2, 3}, {false, false, true});
    ClickEnable("chbTarvolen");
    ClickEnable("chbDcacBox");
    Find<QCheckBox>(dialog, "chbBms")->click();
    Click(dialog, "btnApply");
    EXPECT_EQ(dialog.toggled(), (std::array<bool, 3>{true, true, true}));

    // A new showing takes the enabled flags passed in, not the ones clicked before, and resets
    // every toggled flag; with nothing changed, Apply again ends as Cancel.
    Show(PortSettings{}, {1, 2, 3}, {true, true, false});
    EXPECT_TRUE(Find<QCheckBox>(dialog, "chbTarvolen")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog, "chbBms")->isChecked());
    EXPECT_EQ(dialog.toggled(), (std::array<bool, 3>{false, false, false}));
    Click(dialog, "btnApply");
    EXPECT_EQ(dialog.result(), TFormSettings::Cancel);
}

TEST_F(SettingsDialogTest, ExtendedModeShowsTheBmsAndASharedAddressIsAskedAbout) {
    const QString question =
        QStringLiteral("Устройства ТЛ-7150 и СКУ имеют одинаковый адрес 3.\r\nИзменить адрес?");
    // In normal mode the hidden BMS's clash is not the user's to mend.
    for (const bool extended : {false, true}) {
        dialog.SetExtendedMode(extended);
        // The second and third devices share address 3, and all three are enabled.
        Show(PortSettings{}, {1, 3, 3}, {true, true, true});
        EXPECT_EQ(Find<QWidget>(dialog, "gbBmsService")->isVisible(), extended);
        // A parity change keeps Apply from ending as an unchanged Cancel, so the address check is
        // reached.
        List("cbParityPort")->setCurrentIndex(2);
        Click(dialog, "btnApply");
        // In normal mode the dialog closes without asking. In extended mode the question is
        // answered Ok and the dialog stays open.
        EXPECT_EQ(dialog.isVisible(), extended) << extended;
    }
    // Any answer but No goes back to the addresses; No applies them as they stand.
    recorder.answer = MessageAnswer::kNo;
    Click(dialog, "btnApply");
    // The question has been asked twice: once in the extended-mode pass of the loop and once for
    // this click, which is answered No.
    EXPECT_EQ(recorder.Count(question), 2);
    EXPECT_EQ(dialog.result(), TFormSettings::Apply);
    // A device switched off shares nothing.
    Show(PortSettings{}, {3, 3, 3}, {true, false, true});
    ClickEnable("chbTarvolen");
    Click(dialog, "btnApply");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(recorder.messages.size(), 2u);
}

// ---- password dialog ----

TEST_F(DialogTest, PasswordEntryAndAccessCode) {
    TFormPassword dialog;
    // placeBottomRightAt puts the frame's outer corner at the point, counted as top-left plus
    // size, which is one pixel past QRect::bottomRight.
    dialog.placeBottomRightAt(QPoint(700, 500));
    dialog.show();
    const QRect frame = dialog.frameGeometry();
    EXPECT_EQ(frame.topLeft() + QPoint(frame.width(), frame.height()), QPoint(700, 500));

    auto* field = Find<QLineEdit>(dialog, "ePassword");
    // Forty characters are typed, but the field keeps only kMaxLength of them.
    QTest::keyClicks(field, QString(40, QLatin1Char('x')));
    EXPECT_EQ(field->text().size(), TFormPassword::kMaxLength);
    field->clear();
    QTest::keyClicks(field, "4071926385062719438");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Return accepts the dialog, and the typed digits pass the access-code check.
    EXPECT_TRUE(IsServiceAccessCode(dialog.enteredText()));

    // Cancel keeps the last entry; every showing starts with an empty field.
    dialog.show();
    EXPECT_TRUE(field->text().isEmpty());
    QTest::keyClicks(field, "123");
    Click(dialog, "btnCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancel leaves enteredText at the last accepted entry, not the "123" typed since.
    EXPECT_EQ(dialog.enteredText(), "4071926385062719438");

    // With letters barred, "a1b2" keeps "12"; Backspace drops the 2 and typing 7 gives "17".
    dialog.setLettersAllowed(false);
    dialog.show();
    QTest::keyClicks(field, "a1b2");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, "7");
    Click(dialog, "btnOk");
    EXPECT_EQ(dialog.enteredText(), "17");

    dialog.show();
    // The keypad Enter also accepts. An empty accepted entry yields an empty text, which fails the
    // code check.
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.enteredText().isEmpty());
    EXPECT_FALSE(IsServiceAccessCode(dialog.enteredText()));
}

TEST_F(DialogTest, QtsOwnDialogsSpeakRussianAfterStartUp) {
    // The test is skipped where Qt ships no Russian base translation, because Qt's own texts
    // cannot then come out in Russian.
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(translations + QStringLiteral("/qtbase_ru.qm")))
        GTEST_SKIP() << "no qtbase_ru.qm in " << translations.toStdString();
    // The start-up's look is undone after, for the tests that follow in this process.
    const QString style = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    PrepareApplication(*qApp);
    const QDialogButtonBox box(QDialogButtonBox::Cancel);
    // The Cancel button and the file dialog label are Qt's own strings, so their Russian text
    // shows that the start-up loaded Qt's translation.
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Перейти к:"));
    // The translators found are children of qApp. Deleting them also takes them out of the
    // application, because a QTranslator unregisters itself when it is destroyed.
    qDeleteAll(qApp->findChildren<QTranslator*>());
    QApplication::setStyle(style);
    QApplication::setPalette(palette);
}

// Only the exact digit string matches: one digit less or more, a leading space or an empty string
// fail. toUpper leaves digits unchanged, so the second check still holds.
TEST(AccessCode, ExactDigitsOnly) {
    EXPECT_TRUE(IsServiceAccessCode("4071926385062719438"));
    EXPECT_TRUE(IsServiceAccessCode(QString("4071926385062719438").toUpper()));
    EXPECT_FALSE(IsServiceAccessCode("407192638506271943"));
    EXPECT_FALSE(IsServiceAccessCode("40719263850627194380"));
    EXPECT_FALSE(IsServiceAccessCode(" 4071926385062719438"));
    EXPECT_FALSE(IsServiceAccessCode(""));
}

// ---- progress dialog ----

TEST_F(DialogTest, ProgressClosesByItselfWithoutError) {
    // The window is not shown until Show. Prepare sets the range and title, Update passes a
    // position, an error flag and a message, and Refresh puts the latest update on screen.
    TFormProcess process;
    EXPECT_FALSE(process.IsShown());
    process.Prepare(0, 12, "Сохранение настроек");
    process.Show();
    process.Update(5, 0, "");
    process.Refresh();
    EXPECT_TRUE(process.IsShown());
    EXPECT_TRUE(process.isVisible());
    // 68 px is the height without the error row, and the Close button stays hidden while there is
    // no error.
    EXPECT_EQ(process.height(), 68);
    EXPECT_EQ(process.windowTitle(), "Сохранение настроек");
    auto* bar = Find<QProgressBar>(process, "pbProcess");
    EXPECT_EQ(bar->maximum(), 12);
    EXPECT_EQ(bar->value(), 5);
    EXPECT_FALSE(Find<QWidget>(process, "btnClose")->isVisible());

    process.Update(12, 0, "");
    process.Refresh();
    // Having reached the end with no error, Finish hides the window by itself.
    process.Finish();
    EXPECT_FALSE(process.IsShown());
    EXPECT_FALSE(process.isVisible());
}

TEST_F(DialogTest, ProgressErrorFreezesUntilClosed) {
    TFormProcess process;
    process.Prepare(0, 12, "Сохранение настроек RS-485");
    process.Show();
    // An error flag of 1 with its message freezes the window: the later Update to 8 leaves the bar
    // at 3, and Finish does not hide it.
    process.Update(3, 1, "Ошибка данных");
    process.Refresh();
    process.Update(8, 0, "");
    process.Refresh();
    process.Finish();

    EXPECT_TRUE(process.IsShown());
    EXPECT_TRUE(process.isVisible());
    // The window grows to 100 px to show the error text and the Close button.
    EXPECT_EQ(process.height(), 100);
    EXPECT_TRUE(Find<QWidget>(process, "btnClose")->isVisible());
    EXPECT_EQ(Find<QLabel>(process, "labProcessError")->text(), "Ошибка данных");
    EXPECT_EQ(Find<QProgressBar>(process, "pbProcess")->value(), 3);

    // Only Close hides a window that an error has stopped.
    Click(process, "btnClose");
    EXPECT_FALSE(process.IsShown());
    EXPECT_FALSE(process.isVisible());

    // The next write starts clean.
    process.Prepare(0, 4, "Сохранение настроек");
    process.Show();
    process.Update(2, 0, "");
    process.Refresh();
    // Prepare clears the error state: the height, button, bar and message are back to the no-error
    // look.
    EXPECT_EQ(process.height(), 68);
    EXPECT_FALSE(Find<QWidget>(process, "btnClose")->isVisible());
    EXPECT_EQ(Find<QProgressBar>(process, "pbProcess")->value(), 2);
    EXPECT_TRUE(Find<QLabel>(process, "labProcessError")->text().isEmpty());
}

// ---- about box ----

class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Every URL handed to open, in arrival order.
    std::vector<QUrl> urls;
  public slots:
    // The slot is named open because setUrlHandler calls it by that name; Q_OBJECT and the moc
    // include at the end of the file make it callable that way.
    void open(const QUrl& url) { urls.push_back(url); }
};

TEST_F(DialogTest, AboutBoxListsVersionKeysAndMailsSupport) {
    // An empty version record gives the fixed fallback text.
    EXPECT_EQ(AboutText({}), "Version info not available");

    // Each line is a key, a tab and its value; empty keys mark the blank lines that separate the
    // groups.
    const QStringList lines = AboutText(kVersionInfo).split(QLatin1Char('\n'));
    const QStringList expectedKeys{"CompanyName",
                                   "",
                                   "FileDescription",
                                   "FileVersion",
                                   "InternalName",
                                   "LegalCopyright",
                                   "LegalTrademarks",
                                   "OriginalFilename",
                                   "",
                                   "ProductName",
                                   "ProductVersion",
                                   "",
                                   "Comments"};
    // Guards the indexed loop below; the text must run on past the last key checked.
    ASSERT_GT(lines.size(), expectedKeys.size());
    for (qsizetype i = 0; i < expectedKeys.size(); ++i) {
        EXPECT_EQ(lines[i].section(QLatin1Char('\t'), 0, 0), expectedKeys[i]) << i;
    }
    // The FileVersion line must carry three dot-separated numbers after its tab.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^FileVersion\t\\d+\\.\\d+\\.\\d+$"))
                    .match(lines[3])
                    .hasMatch())
        << lines[3].toStdString();

    TFormAbout about;
    EXPECT_EQ(about.windowTitle(), "О программе");
    // The about box shows exactly AboutText of kVersionInfo.
    EXPECT_EQ(Find<QPlainTextEdit>(about, "memoAbout")->toPlainText(), AboutText(kVersionInfo));

    UrlCatcher catcher;
    // mailto links go to catcher.open instead of the desktop's mail program.
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    about.show();
    Click(about, "btnContactUs");
    // The handler is unset before the asserts below, so an early return cannot leave it pointing
    // at the catcher after the catcher is destroyed.
    QDesktopServices::unsetUrlHandler("mailto");
    ASSERT_EQ(catcher.urls.size(), 1u);
    const QUrl& link = catcher.urls.front();
    EXPECT_EQ(link.scheme(), "mailto");
    // The address itself is not checked, only that the path holds an '@'. The subject is fixed,
    // and the body is present but empty.
    EXPECT_TRUE(link.path().contains(QLatin1Char('@')));
    const QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue("subject"), "Kerimon");
    EXPECT_TRUE(query.hasQueryItem("body"));
    EXPECT_TRUE(query.queryItemValue("body").isEmpty());
}

// ---- traffic monitor ----

class MonitorTest : public DialogTest {
  protected:
    // The monitor is shown and exposed before each test, so clicks reach it and its log can lay
    // out and scroll.
    void SetUp() override {
        monitor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    }
    // The log once the batch that ends in `last` is in.
    QStringList Shown(const QString& last) {
        // Waits until the log's last line equals `last`, then returns every line; a time-out fails
        // the check and names `last`.
        EXPECT_TRUE(WaitFor([&] { return log->document()->lastBlock().text() == last; }))
            << last.toStdString();
        return Lines();
    }
    QStringList Lines() const {
        QStringList lines;
        const QTextDocument* document = log->document();
        // An empty QTextDocument still holds one empty block, so without this check an empty log
        // would read as one blank line.
        if (document->isEmpty()) return lines;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            lines.push_back(block.text());
        }
        return lines;
    }
    QColor LineColour(int index) const {
        const QTextBlock block = log->document()->findBlockByNumber(index);
        // The colour of the block's first fragment is taken as the colour of the whole line.
        return block.begin().fragment().charFormat().foreground().color();
    }
    QColor Indicator() {
        return Find<QWidget>(monitor, "shpActionReceiverPort")->palette().color(QPalette::Window);
    }
    void Type(const char* field, const QString& keys) {
        auto* edit = Find<QLineEdit>(monitor, field);
        // The field is cleared first so the typed keys replace its text and pass through the same
        // input filtering as real typing.
        edit->clear();
        QTest::keyClicks(edit, keys);
    }

    // The expected log lines spell these bytes out in hex, separated by spaces.
    static constexpr std::array<std::uint8_t, 8> kRead{0x01, 0x03, 0x00, 0x00,
                                                       0x00, 0x0A, 0xC5, 0xCD};
    static constexpr std::array<std::uint8_t, 5> kReply{0x01, 0x83, 0x02, 0xC0, 0xF1};
    // Fixed time stamp 14:05:09.123, which the log shows as 14:05.09.123; tests add milliseconds
    // to tell lines apart.
    const QDateTime stamp{QDate(2024, 3, 1), QTime(14, 5, 9, 123)};

    TFormMonitorPort monitor;
    // Declared after monitor, so it is initialised from a form that is already built.
    QPlainTextEdit* log = Find<QPlainTextEdit>(monitor, "reMonitorPort");
};

TEST_F(MonitorTest, SwitchShowsOnlyLaterFramesInTheirColours) {
    // The monitor starts off, with a grey indicator, and frames added while it is off never reach
    // the log.
    EXPECT_FALSE(monitor.showsReceived());
    EXPECT_FALSE(monitor.showsSent());
    EXPECT_EQ(Indicator(), QColor(0xC0C0C0));
    monitor.AddSentLine(kRead.data(), kRead.size(), stamp);
    monitor.AddReceivedLine(kReply.data(), kReply.size(), stamp);
    EXPECT_TRUE(Lines().isEmpty());

    // The enable button turns on both directions and lights the indicator green.
    Click(monitor, "btnEnableReceiverPort");
    EXPECT_TRUE(monitor.showsReceived());
    EXPECT_TRUE(monitor.showsSent());
    EXPECT_EQ(Indicator(), QColor(0x00FF00));
    monitor.AddSentLine(kRead.data(), kRead.size(), stamp);
    monitor.AddReceivedLine(kReply.data(), kReply.size(), stamp.addMSecs(40));
    // The reply stamped 40 ms later shows as 09.163 (123 + 40). Sent lines are black and received
    // lines grey.
    EXPECT_EQ(Shown("rx 14:05.09.163  01 83 02 C0 F1"),
              QStringList(
                  {"tx 14:05.09.123  01 03 00 00 00 0A C5 CD", "rx 14:05.09.163  01 83 02 C0 F1"}));
    EXPECT_EQ(LineColour(0), QColor(Qt::black));
    EXPECT_EQ(LineColour(1), QColor(0x808080));

    // Disabling drops the tx line added meanwhile. After enabling again only the rx line stamped
    // 80 ms later, 09.203, is added, which makes three lines.
    Click(monitor, "btnDisableReceiverPort");
    EXPECT_FALSE(monitor.showsSent());
    EXPECT_EQ(Indicator(), QColor(0xC0C0C0));
    monitor.AddSentLine(kRead.data(), kRead.size(), stamp);
    Click(monitor, "btnEnableReceiverPort");
    monitor.AddReceivedLine(kReply.data(), kReply.size(), stamp.addMSecs(80));
    EXPECT_EQ(Shown("rx 14:05.09.203  01 83 02 C0 F1").size(), 3);

    // A line on its way to the log goes with the rest.
    monitor.AddSentLine(kRead.data(), kRead.size(), stamp);
    Click(monitor, "btnClearMonitorPort");
    EXPECT_TRUE(Lines().isEmpty());
    monitor.AddReceivedLine(kReply.data(), kReply.size(), stamp);
    // Only the reply added after the clear shows.
    EXPECT_EQ(Shown("rx 14:05.09.123  01 83 02 C0 F1").size(), 1);
}

// Bursts of frames, each shown before the next comes: the log holds the latest kMaxLines lines
// in order with the latest in view, each burst taken in at most one cut and one insertion.
TEST_F(MonitorTest, BurstsKeepTheLatestLinesInOrder) {
    // The log's line limit.
    constexpr int kMax = TFormMonitorPort::kMaxLines;
    // Three cases. One burst of kMax + 10 lines must be cut within itself. kMax - 5 lines then 20
    // means the second burst pushes out the 15 oldest. 3 lines then kMax means the second burst
    // alone fills the log.
    const std::vector<std::vector<int>> rows = {{kMax + 10}, {kMax - 5, 20}, {3, kMax}};
    Click(monitor, "btnEnableReceiverPort");
    for (const std::vector<int>& bursts : rows) {
        Click(monitor, "btnClearMonitorPort");
        // Counts document edits for each row, to check that each burst costs at most one cut and
        // one insertion.
        QSignalSpy edits(log->document(), &QTextDocument::contentsChanged);
        QStringList sent;
        for (const int burst : bursts) {
            for (int i = 0; i < burst; ++i) {
                // Each frame carries the running count as two bytes, high byte first, so every
                // line differs and their order can be checked; for example, the 300th frame has
                // count 299 = 0x012B and shows "01 2B".
                const std::array<std::uint8_t, 2> frame{static_cast<std::uint8_t>(sent.size() >> 8),
                                                        static_cast<std::uint8_t>(sent.size())};
                monitor.AddSentLine(frame.data(), frame.size(), stamp);
                sent << QString::asprintf("tx 14:05.09.123  %02X %02X", frame[0], frame[1]);
            }
            // Waiting for each burst's last line keeps the bursts apart, so each is taken in by
            // itself.
            Shown(sent.back());
        }
        // Only the last kMax sent lines remain, oldest first.
        EXPECT_EQ(Lines(), sent.mid(std::max<qsizetype>(0, sent.size() - kMax))) << bursts[0];
        EXPECT_LE(edits.count(), 2 * static_cast<int>(bursts.size())) << bursts[0];
        const QScrollBar* scroll = log->verticalScrollBar();
        EXPECT_GT(scroll->maximum(), 0);
        // The log is long enough to scroll, and the view ends scrolled to the bottom with the
        // latest line in view.
        EXPECT_EQ(scroll->value(), scroll->maximum());
    }
}

TEST_F(MonitorTest, HexFieldsTakeOnlyHexDigitsInCapitals) {
    // The mask and filter fields take at most two hex digits and turn them to capitals: "1g" keeps
    // "1", "ab" becomes "AB", and "f-e9" keeps "FE" because the 9 comes after two digits.
    Type("leMaskAddrReceiverPort", "1g");
    EXPECT_EQ(Find<QLineEdit>(monitor, "leMaskAddrReceiverPort")->text(), "1");
    Type("leFilterCmdReceiverPort", "ab");
    EXPECT_EQ(Find<QLineEdit>(monitor, "leFilterCmdReceiverPort")->text(), "AB");
    Type("leMaskCmdReceiverPort", "f-e9");
    EXPECT_EQ(Find<QLineEdit>(monitor, "leMaskCmdReceiverPort")->text(), "FE");
    QTest::keyClick(Find<QLineEdit>(monitor, "leMaskCmdReceiverPort"), Qt::Key_Backspace);
    EXPECT_EQ(Find<QLineEdit>(monitor, "leMaskCmdReceiverPort")->text(), "F");
    // An untouched field holds "00".
    EXPECT_EQ(Find<QLineEdit>(monitor, "leFilterAddrReceiverPort")->text(), "00");
}

TEST_F(MonitorTest, MaskAndFilterChooseReceivedFrames) {
    constexpr std::array<std::uint8_t, 2> kOther{0x02, 0x03};
    constexpr std::array<std::uint8_t, 2> kRegular{0x01, 0x03};
    Click(monitor, "btnEnableReceiverPort");
    // With the starting fields at 00, every received frame is accepted, even an empty one.
    EXPECT_TRUE(monitor.acceptsReceived(kOther.data(), kOther.size()));
    EXPECT_TRUE(monitor.acceptsReceived(nullptr, 0));

    // Mask FF with filter 01 admits only address 01: the reply passes, while the frame from 02 and
    // the empty frame fail.
    Type("leMaskAddrReceiverPort", "ff");
    Type("leFilterAddrReceiverPort", "01");
    Click(monitor, "btnSetAddrReceiverPort");
    EXPECT_TRUE(monitor.acceptsReceived(kReply.data(), kReply.size()));
    EXPECT_FALSE(monitor.acceptsReceived(kOther.data(), kOther.size()));
    EXPECT_FALSE(monitor.acceptsReceived(nullptr, 0));
    // The rejected frame is not logged; only the reply appears.
    monitor.AddReceivedLine(kOther.data(), kOther.size(), stamp);
    monitor.AddReceivedLine(kReply.data(), kReply.size(), stamp);
    EXPECT_EQ(Shown("rx 14:05.09.123  01 83 02 C0 F1").size(), 1);

    // Only the exception bit of the command counts.
    Type("leMaskCmdReceiverPort", "80");
    Type("leFilterCmdReceiverPort", "FF");
    Click(monitor, "btnSetCmdReceiverPort");
    // With mask 80 and filter FF, the reply with second byte 83 passes, the regular 03 fails, and
    // a one-byte frame fails too.
    EXPECT_TRUE(monitor.acceptsReceived(kReply.data(), kReply.size()));
    EXPECT_FALSE(monitor.acceptsReceived(kRegular.data(), kRegular.size()));
    EXPECT_FALSE(monitor.acceptsReceived(kReply.data(), 1));

    // Sent frames are never filtered.
    monitor.AddReceivedLine(kRegular.data(), kRegular.size(), stamp);
    monitor.AddSentLine(kOther.data(), kOther.size(), stamp);
    EXPECT_EQ(Shown("tx 14:05.09.123  02 03"),
              QStringList({"rx 14:05.09.123  01 83 02 C0 F1", "tx 14:05.09.123  02 03"}));

    // Clearing the address pair resets both of its fields to 00, yet kOther still fails on its
    // command until the command pair is cleared too.
    Click(monitor, "btnClearAddrReceiverPort");
    EXPECT_EQ(Find<QLineEdit>(monitor, "leMaskAddrReceiverPort")->text(), "00");
    EXPECT_EQ(Find<QLineEdit>(monitor, "leFilterAddrReceiverPort")->text(), "00");
    EXPECT_FALSE(monitor.acceptsReceived(kOther.data(), kOther.size()));
    Click(monitor, "btnClearCmdReceiverPort");
    EXPECT_TRUE(monitor.acceptsReceived(kOther.data(), kOther.size()));
    // No filter step raised a message.
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(MonitorTest, EmptyFieldsAreRefusedAndStoreNothing) {
    constexpr std::array<std::uint8_t, 2> kOther{0x02, 0x03};
    // Each Set with an empty field raises a message and leaves the filter as it was. Nothing was
    // stored, so every frame is still accepted.
    Type("leMaskAddrReceiverPort", "");
    Type("leFilterAddrReceiverPort", "01");
    Click(monitor, "btnSetAddrReceiverPort");
    Type("leMaskAddrReceiverPort", "FF");
    Type("leFilterAddrReceiverPort", "");
    Click(monitor, "btnSetAddrReceiverPort");
    Type("leMaskCmdReceiverPort", "FF");
    Type("leFilterCmdReceiverPort", "");
    Click(monitor, "btnSetCmdReceiverPort");
    EXPECT_TRUE(monitor.acceptsReceived(kOther.data(), kOther.size()));

    // Each refused Set gives one message, which names the empty field.
    ASSERT_EQ(recorder.messages.size(), 3u);
    EXPECT_EQ(recorder.messages[0].text, "Маска не определена");
    EXPECT_EQ(recorder.messages[1].text, "Фильтр не определён");
    EXPECT_EQ(recorder.messages[2].text, "Фильтр не определён");
    for (const Message& message : recorder.messages)
        EXPECT_EQ(message.caption, "Сообщение");
}

}  // namespace
}  // namespace veltrona

#include "dialogs_test.moc"
