#pragma once

#include <QString>

namespace veltrona {

// The folder an installed program's shipped files lie in, ../share/veltrona from the
// executable; empty when there is none (a build folder or a copied folder).
QString InstalledDataFolder();

// Where a file shipped with the program lies: beside the executable (a build folder, or a
// copied folder), else in the installed data folder. The path beside the executable when
// neither exists.
QString ShippedFile(const QString& name);

}  // namespace veltrona
