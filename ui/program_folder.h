#pragma once

#include <filesystem>

namespace veltrona {

// The folder of the program's own files. An installed program (its shipped files in
// ../share/veltrona) keeps them in the per-user data folder, seeded with the shipped default
// settings on first use, whoever runs it: a shared bin/ is no place for one user's settings.
// A program run from its build folder or a copied folder keeps them beside itself, unless that
// folder cannot be written.
std::filesystem::path ProgramFolder();

}  // namespace veltrona
