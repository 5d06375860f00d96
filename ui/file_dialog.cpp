/*
 * Shows open and save dialogs and remembers, for each filter, the folder of the last file chosen
 * during this run. ChooseFile takes the start folder from StartFolder, adds the suggested file
 * name and asks through Ask, which either calls the test hook or shows the Qt dialog. After a
 * choice it records the chosen file's folder for the next call with the same filter.
 */
#include "ui/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <map>

namespace veltrona {
namespace {

FileDialogHook& Hook() {
    // Function-local statics are built on first use, whatever the order of static initialisation.
    static FileDialogHook hook;
    return hook;
}

// The folder of the last file chosen, by filter: a filter names one kind of file.
std::map<QString, std::filesystem::path>& LastFolders() {
    static std::map<QString, std::filesystem::path> folders;
    return folders;
}

std::filesystem::path StartFolder(const QString& filter) {
    const auto last = LastFolders().find(filter);
    std::error_code error;
    // A remembered folder that has since stopped being a directory falls back to home. The
    // error_code overload keeps a failed check from throwing.
    if (last != LastFolders().end() && std::filesystem::is_directory(last->second, error)) {
        return last->second;
    }
    return std::filesystem::path(QFile::encodeName(QDir::homePath()).toStdString());
}

std::optional<std::filesystem::path> Ask(FileDialogKind kind, const std::filesystem::path& start,
                                         const QString& filter, QWidget* parent) {
    // With a hook set, no dialog is shown at all.
    if (Hook()) return Hook()(kind, start, filter);
    const QString folder = QFile::decodeName(start.c_str());
    const QString chosen =
        kind == FileDialogKind::kOpen
            ? QFileDialog::getOpenFileName(parent, QString(), folder, filter)
            : QFileDialog::getSaveFileName(parent, QString(), folder, filter, nullptr,
                                           QFileDialog::DontConfirmOverwrite);
    // Qt returns an empty string when the user cancels.
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

}  // namespace

void SetFileDialogHook(FileDialogHook hook) {
    Hook() = std::move(hook);
    LastFolders().clear();
}

std::optional<std::filesystem::path> ChooseFile(FileDialogKind kind,
                                                const std::filesystem::path& suggested,
                                                const QString& filter, QWidget* parent) {
    std::filesystem::path start = StartFolder(filter);
    std::error_code error;
    // For suggested "/data/.x/log.csv" the start becomes "<home or last folder>/log.csv". For a
    // directory, only the folder is used.
    if (suggested.has_filename() && !std::filesystem::is_directory(suggested, error)) {
        start /= suggested.filename();
    }
    std::optional<std::filesystem::path> chosen = Ask(kind, start, filter, parent);
    // The path is made absolute before its parent is taken, so a relative choice still records a
    // real folder.
    if (chosen) LastFolders()[filter] = std::filesystem::absolute(*chosen, error).parent_path();
    return chosen;
}

}  // namespace veltrona
