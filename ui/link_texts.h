#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/boot_sequence.h"
#include "link/link_fault.h"

namespace veltrona {

// The link's codes as the interface words them. No Qt: the command-line tools word them the
// same way.

// The caption of every warning the link raises.
inline constexpr std::string_view kLinkWarningCaption = "Предупреждение";

// A programming run that heard a frame it could not account for, shown in red.
inline constexpr std::string_view kUncleanRun =
    "Запись прошивки не подтверждена: прошивка может быть записана не полностью.\r\n"
    "Загрузчик остался открытым. Запрограммируйте устройство ещё раз.";

// A run whose request went with the port's queue, shown in red.
inline constexpr std::string_view kAbandonedRun =
    "Обмен с загрузчиком прерван: порт закрыт или открыт заново.\r\n"
    "Загрузчик мог остаться открытым.";

// The status lines of the worker's status codes 0-3; larger codes give the text of code 3.
[[nodiscard]] std::string_view LinkStatusText(std::uint32_t code);

// Empty for no fault.
[[nodiscard]] std::string LinkFaultText(const LinkFault& fault);

// Empty for no message.
[[nodiscard]] std::string_view BootMessageText(BootMessage message);

}  // namespace veltrona
