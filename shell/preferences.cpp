/*
 * Keeps the program's own choices in veltrona.ini. QSettings reads them and fills in defaults for
 * what is absent. Saving builds the file's text by hand and hands it to AtomicSave in one piece.
 * Endpoints are kept newest first and numbered from 1 both ways.
 */
#include "shell/preferences.h"

#include <QFile>
#include <QSettings>
#include <algorithm>

#include "files/save_error.h"
#include "link/network_endpoint.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

const QString kFrameEndByLength = QStringLiteral("Link/FrameEndByLength");
const QString kAdapterEcho = QStringLiteral("Link/AdapterEcho");
const QString kEndpoint = QStringLiteral("Network/Endpoint%1");

QString FilePath(const std::filesystem::path& folder) {
    // decodeName turns the native path into the QString form that Qt's file functions expect.
    return QFile::decodeName((folder / "veltrona.ini").c_str());
}

const char* Flag(bool on) {
    // These are the spellings QSettings' toBool reads back as true and false.
    return on ? "true" : "false";
}

}  // namespace

Preferences LoadPreferences(const std::filesystem::path& folder) {
    const QSettings file(FilePath(folder), QSettings::IniFormat);
    Preferences preferences;
    preferences.frame_end_by_length = file.value(kFrameEndByLength, false).toBool();
    preferences.adapter_echo = file.value(kAdapterEcho, false).toBool();
    // Keys are read one by one up to kRecentEndpoints. An entry ParseNetworkEndpoint rejects is
    // skipped and later ones move up, so a bad Endpoint2 makes Endpoint3 the second in the list.
    for (std::size_t i = 1; i <= kRecentEndpoints; ++i) {
        const std::string path = file.value(kEndpoint.arg(i)).toString().toStdString();
        if (ParseNetworkEndpoint(path)) preferences.endpoints.push_back(path);
    }
    return preferences;
}

Result<void> SavePreferences(const std::filesystem::path& folder, const Preferences& preferences) {
    // The bytes QSettings writes for the same keys.
    std::string bytes = std::string("[Link]\nAdapterEcho=") + Flag(preferences.adapter_echo) +
                        "\nFrameEndByLength=" + Flag(preferences.frame_end_by_length) + "\n";
    // The [Network] section is written only when there are endpoints, after a blank line.
    if (!preferences.endpoints.empty()) bytes += "\n[Network]\n";
    for (std::size_t i = 0; i < preferences.endpoints.size(); ++i) {
        bytes += "Endpoint" + std::to_string(i + 1) + "=" + preferences.endpoints[i] + "\n";
    }
    return AtomicSave(folder / "veltrona.ini", bytes);
}

void SavePreferencesTelling(const std::filesystem::path& folder, const Preferences& preferences,
                            QWidget* parent) {
    if (const Result<void> saved = SavePreferences(folder, preferences); !saved) {
        ShowMessage(QString::fromStdString(
                        WithSaveError("Ошибка записи файла veltrona.ini", saved.failure().code)),
                    QStringLiteral("Предупреждение"), MessageButtons::kOk, parent);
    }
}

void RememberEndpoint(Preferences& preferences, const std::string& path) {
    std::vector<std::string>& endpoints = preferences.endpoints;
    // Every copy of the path is removed first. Example: [a, b, c, d, e] with c gives [c, a, b, d,
    // e]; with f it gives [f, a, b, c, d], and e falls beyond the limit.
    std::erase(endpoints, path);
    endpoints.insert(endpoints.begin(), path);
    if (endpoints.size() > kRecentEndpoints) endpoints.resize(kRecentEndpoints);
}

}  // namespace veltrona
