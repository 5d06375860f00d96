/*
 * Turns the link's status codes, fault records and boot messages into the interface's texts. Each
 * function is a plain lookup: a clamped table for status codes, a switch for faults and boot
 * messages, with system faults worded by the C and C++ libraries.
 */
#include "ui/link_texts.h"

#include <netdb.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <system_error>

namespace veltrona {
namespace {

constexpr std::string_view kStatusTexts[] = {
    "Порт открыт",
    "Ошибка открытия порта",
    "Порт закрыт",
    "Событие не определено",
};

}  // namespace

std::string_view LinkStatusText(std::uint32_t code) {
    // Codes past the table clamp to its last entry: code 7 gives index min(7, 3) = 3, the same
    // text as code 3.
    return kStatusTexts[std::min<std::size_t>(code, std::size(kStatusTexts) - 1)];
}

std::string LinkFaultText(const LinkFault& fault) {
    switch (fault.code) {
        case LinkFaultCode::kNone:
            return {};
        case LinkFaultCode::kThreadNotStarted:
            return "Ошибка создания потока";
        case LinkFaultCode::kSystem:
            // kSystem and kConnect carry errno-style values, worded by the generic category and
            // strerror, while kAddressLookup carries a getaddrinfo code, hence gai_strerror.
            return std::generic_category().message(fault.error);
        case LinkFaultCode::kBadAddress:
            return "Неверный сетевой адрес: " + fault.path;
        case LinkFaultCode::kAddressLookup:
            return fault.path + ": " + gai_strerror(fault.error);
        case LinkFaultCode::kConnect:
            return fault.path + ": " + std::strerror(fault.error);
    }
    // Reached only for a code value outside the enumerators; it then gives no text.
    return {};
}

std::string_view BootMessageText(BootMessage message) {
    switch (message) {
        case BootMessage::kNone:
            return {};
        case BootMessage::kNoImage:
            return "Файл не был открыт";
        case BootMessage::kImageRefused:
            return "Память не выделена";
        case BootMessage::kUncleanRun:
            return kUncleanRun;
        case BootMessage::kAbandonedRun:
            return kAbandonedRun;
    }
    return {};
}

}  // namespace veltrona
