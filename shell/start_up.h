#pragma once

class QApplication;

namespace veltrona {

// What the program sets before its first window: its name (which names the per-user data
// folder), its look, and Qt's own texts (file dialogs, standard buttons) in Russian when the
// translation is installed.
void PrepareApplication(QApplication& app);

}  // namespace veltrona
