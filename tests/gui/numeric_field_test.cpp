/*
 * Drives a TNumericField through simulated keys, clipboard pastes, focus loss and arrow clicks,
 * then checks the edit's text, the stored value and the valueEdited signals. Values are integers
 * scaled by the decimal count, so with two decimals 120 shows as 1,20 under the German locale that
 * the fixture sets and then restores. A MessageRecorder answers every message box, so a refused
 * entry does not block the test.
 */
#include "ui/numeric_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "tests/gui/gui_test_support.h"
#include "ui/indicators.h"

namespace veltrona {
namespace {

// A two-decimal field 0,00..5,00 in steps of 0,10 holding 1,20, shown with a decimal comma.
class NumericFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        field_.SetDecimals(2);
        // Minimum, maximum and step use the same scaled units: 0..500 in steps of 10 is 0,00..5,00
        // by 0,10.
        field_.SetLimits({0, 500, 10});
        field_.SetValue(120);
        field_.show();
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QLineEdit& Edit() { return *Find<QLineEdit>(field_, "eField"); }
    void Type(const QString& keys, Qt::Key end = Qt::Key_unknown) {
        // Selecting everything first makes the typed keys replace the whole text.
        Edit().selectAll();
        QTest::keyClicks(&Edit(), keys);
        if (end != Qt::Key_unknown) QTest::keyClick(&Edit(), end);
    }
    void Click(const char* button, int times) {
        for (int i = 0; i < times; ++i) {
            QTest::mouseClick(Find<QToolButton>(*field_.arrows(), button), Qt::LeftButton);
        }
    }

    TNumericField field_{"eField", "udField"};
    // Members are built before SetUp, so the spy already listens when SetUp calls SetValue. The
    // counts in the tests show that SetValue emits no valueEdited.
    QSignalSpy edited_{&field_, &TNumericField::valueEdited};
    MessageRecorder messages_{MessageAnswer::kOk};
};

TEST_F(NumericFieldTest, TypingAndPastingPassTheFilter) {
    Type("1a-2,5");
    QGuiApplication::clipboard()->setText("3b");
    Edit().paste();
    QGuiApplication::clipboard()->setText("3");
    Edit().paste();
    // Trace: the letter and the minus are dropped, giving "12,5". The paste of "3b" is refused
    // whole, and the paste of "3" is appended.
    EXPECT_EQ(Edit().text(), "12,53");
    // A formatted text can be shortened, never extended by a refused key.
    field_.SetFormatter([](std::int32_t value) { return "-" + QString::number(value); });
    // The formatter reshows 120 as "-120". Backspace leaves "-12", '-' and 'x' are refused, and
    // '7' gives "-127".
    QTest::keyClicks(&Edit(), "\b-x7");
    EXPECT_EQ(Edit().text(), "-127");
    EXPECT_EQ(edited_.count(), 0);
}

TEST_F(NumericFieldTest, EnterStoresAndEmptyOrLeftTextComesBack) {
    // "2,37" is stored as 230, the step below. "4.1" is taken with a dot and shown as 4,10.
    Type("2,37", Qt::Key_Return);
    Type("4.1", Qt::Key_Enter);
    EXPECT_EQ(field_.arrows()->position(), 410);
    EXPECT_EQ(Edit().text(), "4,10");
    ASSERT_EQ(edited_.count(), 2);
    EXPECT_EQ(edited_[0][0].toInt(), 230);
    EXPECT_TRUE(messages_.messages.empty());
    // Erasing the text and pressing Return raises one message and brings back the stored text.
    Type("\b", Qt::Key_Return);
    ASSERT_EQ(messages_.Count("Нет данных"), 1);
    EXPECT_EQ(messages_.messages[0].caption, "Сообщение");
    EXPECT_EQ(Edit().text(), "4,10");
    Type("3");
    // Losing focus after typing restores the stored text, without storing anything or emitting a
    // signal.
    QFocusEvent lost(QEvent::FocusOut);
    QCoreApplication::sendEvent(&Edit(), &lost);
    EXPECT_EQ(Edit().text(), "4,10");
    EXPECT_EQ(field_.value(), 410);
    EXPECT_EQ(edited_.count(), 2);
}

TEST_F(NumericFieldTest, NegativeTextPastedOrShownKeepsItsSign) {
    field_.SetLimits({-500, 500, 10});
    Edit().selectAll();
    QGuiApplication::clipboard()->setText("-2,5");
    Edit().paste();
    QTest::keyClick(&Edit(), Qt::Key_Return);
    // Return and Enter each store and emit -250, so storing an unchanged value still emits.
    QTest::keyClick(&Edit(), Qt::Key_Enter);
    // The digits behind the shown sign are typed over; the minus key itself stays out.
    Edit().setSelection(1, static_cast<int>(Edit().text().size()) - 1);
    QTest::keyClicks(&Edit(), "-3,45");
    EXPECT_EQ(Edit().text(), "-3,45");
    // -3,45 is stored as -340, the step toward zero. The paste below, at position 1 behind the
    // sign, inserts nothing.
    QTest::keyClick(&Edit(), Qt::Key_Return);
    // No second sign behind the first.
    Edit().setCursorPosition(1);
    Edit().paste();
    EXPECT_EQ(Edit().text(), "-3,40");
    ASSERT_EQ(edited_.count(), 3);
    EXPECT_EQ(edited_[0][0].toInt(), -250);
    EXPECT_EQ(edited_[1][0].toInt(), -250);
    EXPECT_EQ(edited_[2][0].toInt(), -340);
}

// Trace: from 480 the ups give 490 and 500, and the third emits nothing. From 15 the downs give 5
// and 0, and the third emits nothing. That makes four signals.
TEST_F(NumericFieldTest, ArrowsStepWithinTheBounds) {
    field_.SetValue(480);
    Click("up", 3);
    EXPECT_EQ(Edit().text(), "5,00");
    field_.SetValue(15);
    Click("down", 3);
    EXPECT_EQ(field_.value(), 0);
    ASSERT_EQ(edited_.count(), 4);
    EXPECT_EQ(edited_[1][0].toInt(), 500);
    EXPECT_EQ(edited_[3][0].toInt(), 0);
    // A step of zero makes the arrows inert, so no signal follows.
    field_.SetLimits({0, 500, 0});
    Click("up", 1);
    EXPECT_EQ(edited_.count(), 4);
}

TEST_F(NumericFieldTest, ArrowsOnlyFieldTakesNoTyping) {
    // Typing is refused but the arrows still step 120 to 130, with one signal.
    field_.SetTypingAllowed(false);
    Type("3", Qt::Key_Return);
    EXPECT_EQ(Edit().text(), "1,20");
    Click("up", 1);
    EXPECT_EQ(field_.value(), 130);
    EXPECT_EQ(edited_.count(), 1);
}

TEST_F(NumericFieldTest, SqueezedEditKeepsRoomForTheWidestTextOfItsRange) {
    // A width of 1 px forces the edit down to its minimum width. FieldWidthFor gives the width an
    // edit needs for a text: "-327,68" is the widest value of the range, and the formatter's text
    // for 0 is wider still.
    const auto squeezed = [this] {
        field_.resize(1, field_.height());
        return Edit().width();
    };
    field_.SetLimits({-32768, 32767, 1});
    EXPECT_GE(squeezed(), FieldWidthFor(Edit(), "-327,68"));
    field_.SetFormatter(
        [](std::int32_t v) { return v == 0 ? "Не ограничено" : QString::number(v); });
    EXPECT_GE(squeezed(), FieldWidthFor(Edit(), "Не ограничено"));
}

}  // namespace
}  // namespace veltrona
