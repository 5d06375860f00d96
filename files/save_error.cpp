#include "files/save_error.h"

#include <cerrno>
#include <system_error>

#include "files/cause_texts.h"

namespace veltrona {
namespace {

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
    if (const auto cause = CauseOf(kCauseTexts, error)) return std::string(*cause);
    return std::generic_category().message(error);
}

std::string WithSaveError(std::string_view first_line, int error) {
    return std::string(first_line) + "\r\n" + SaveErrorText(error);
}

}  // namespace veltrona
