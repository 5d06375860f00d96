#include "shell/line_error.h"

#include <cerrno>
#include <string_view>

namespace veltrona {
namespace {

struct CauseText {
    int error;
    std::string_view text;
};

constexpr std::string_view kAdapterGone = "Адаптер отключён или неисправен";
constexpr std::string_view kNoRights = "Нет прав на порт (нужна группа dialout)";
constexpr std::string_view kHostUnreachable = "Сетевой узел недоступен";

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
    for (const CauseText& cause : kCauseTexts) {
        if (cause.error == error) return std::string(cause.text);
    }
    return "Ошибка порта, код " + std::to_string(error);
}

}  // namespace veltrona
