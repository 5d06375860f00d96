/*
 * Maps an errno value from the link to the program's text for why the line failed. A fixed table
 * pairs each usual adapter, rights or network cause with its words, and any value not in the table
 * falls back to a generic text that carries the number.
 */
#include "shell/line_error.h"

#include <cerrno>
#include <string_view>

#include "files/cause_texts.h"

namespace veltrona {
namespace {

constexpr std::string_view kAdapterGone = "Адаптер отключён или неисправен";
constexpr std::string_view kNoRights = "Нет прав на порт (нужна группа dialout)";
constexpr std::string_view kHostUnreachable = "Сетевой узел недоступен";

// Several codes share one text: EIO, ENXIO and ENODEV all give the adapter text, and EACCES and
// EPERM both give the rights text.
constexpr CauseText kCauseTexts[] = {
    {EIO, kAdapterGone},
    {ENXIO, kAdapterGone},
    {ENODEV, kAdapterGone},
    {EACCES, kNoRights},
    {EPERM, kNoRights},
    {EBUSY, "Порт занят другой программой"},
    {ENOENT, "Порт не найден"},
    {ECONNREFUSED, "Сетевой узел отказал в соединении"},
    {ECONNRESET, "Сетевой узел сбросил соединение"},
    {EPIPE, "Соединение с сетевым узлом разорвано"},
    {ETIMEDOUT, "Сетевой узел не отвечает"},
    {EHOSTUNREACH, kHostUnreachable},
    {ENETUNREACH, kHostUnreachable},
};

}  // namespace

std::string LineErrorText(int error) {
    // CauseOf looks the code up in the table; when it is found, its text is copied out as a
    // std::string.
    if (const auto cause = CauseOf(kCauseTexts, error)) return std::string(*cause);
    // An unlisted code such as 71 gives the generic text followed by "71".
    return "Ошибка порта, код " + std::to_string(error);
}

}  // namespace veltrona
