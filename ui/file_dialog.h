#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace veltrona {

enum class FileDialogKind { kOpen, kSave };

// The file chosen in an open or save dialog with one filter, or nullopt when the user cancels.
// The dialog starts in the folder of the last file chosen with that filter in this run, else in
// the user's home: `suggested` is the caller's own folder, which may be the hidden per-user data
// folder, so only a file name it ends with (a file, not a folder) is proposed. The save dialog
// does not ask about overwriting: the callers ask themselves, with the program's own question.
[[nodiscard]] std::optional<std::filesystem::path> ChooseFile(
    FileDialogKind kind, const std::filesystem::path& suggested, const QString& filter,
    QWidget* parent);

// Tests answer the dialogs through a hook (kind, start path, filter -> choice), so none blocks.
// Setting it also forgets the folders chosen so far, so each test starts from home.
using FileDialogHook = std::function<std::optional<std::filesystem::path>(
    FileDialogKind, const std::filesystem::path&, const QString&)>;
void SetFileDialogHook(FileDialogHook hook);

}  // namespace veltrona
