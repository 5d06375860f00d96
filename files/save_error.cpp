#include "files/save_error.h"

#include <cerrno>
#include <system_error>

namespace veltrona {
namespace {

struct CauseText {
    int error;
    std::string_view text;
};

constexpr std::string_view kNoSpace = "Нет места на диске";
constexpr std::string_view kNoFolder = "Папка не существует";
constexpr std::string_view kNoAccess = "Нет доступа к файлу или папке";

// A file past the size limit or the quota is, to the user, a full disk.
constexpr CauseText kCauseTexts[] = {
    {ENOSPC, kNoSpace},  {EDQUOT, kNoSpace},   {EFBIG, kNoSpace},
    {ENOENT, kNoFolder}, {ENOTDIR, kNoFolder}, {EACCES, kNoAccess},
    {EPERM, kNoAccess},  {EROFS, kNoAccess},   {kNotRegularFile, "Это не обычный файл"},
};

}  // namespace

std::string SaveErrorText(int error) {
    for (const CauseText& cause : kCauseTexts) {
        if (cause.error == error) return std::string(cause.text);
    }
    return std::generic_category().message(error);
}

std::string WithSaveError(std::string_view first_line, int error) {
    return std::string(first_line) + "\r\n" + SaveErrorText(error);
}

}  // namespace veltrona
