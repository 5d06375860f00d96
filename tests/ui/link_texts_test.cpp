/*
 * Checks the texts the user sees for link events: status codes 0 to 2 each have their own text and
 * every higher code shares the last one, fault texts carry the address and, for a connect failure,
 * the system's error text, and empty inputs give empty text.
 */
#include "ui/link_texts.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace veltrona {
namespace {

TEST(LinkTexts, StatusCodesAboveThreeShareTheLastText) {
    EXPECT_EQ(LinkStatusText(0), "Порт открыт");
    EXPECT_EQ(LinkStatusText(1), "Ошибка открытия порта");
    EXPECT_EQ(LinkStatusText(2), "Порт закрыт");
    EXPECT_EQ(LinkStatusText(3), "Событие не определено");
    // Code 9 stands for any code past 3.
    EXPECT_EQ(LinkStatusText(9), "Событие не определено");
}

TEST(LinkTexts, FaultsNameWhatTheirWordsNeed) {
    EXPECT_EQ(LinkFaultText({LinkFaultCode::kBadAddress, 0, "tcp://x"}),
              "Неверный сетевой адрес: tcp://x");
    // The address comes first, then the system's text for the errno value.
    EXPECT_EQ(LinkFaultText({LinkFaultCode::kConnect, ECONNREFUSED, "tcp://h:1"}),
              "tcp://h:1: Connection refused");
    // A value-initialised fault, with no code or address, yields an empty string.
    EXPECT_EQ(LinkFaultText({}), "");
    EXPECT_EQ(BootMessageText(BootMessage::kImageRefused), "Память не выделена");
    EXPECT_EQ(BootMessageText(BootMessage::kNone), "");
}

}  // namespace
}  // namespace veltrona
