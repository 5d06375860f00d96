#pragma once

#include <string>
#include <string_view>

namespace veltrona {

// The cause of a save that AtomicSave refused because its target is no regular file; every
// other cause is an errno value.
inline constexpr int kNotRegularFile = -1;

// Why a file could not be written, in the program's words for the usual causes and as the
// system says it otherwise.
[[nodiscard]] std::string SaveErrorText(int error);

// A failure message: `first_line`, then the cause on a line of its own.
[[nodiscard]] std::string WithSaveError(std::string_view first_line, int error);

}  // namespace veltrona
