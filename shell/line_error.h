#pragma once

#include <string>

namespace veltrona {

// Why the line failed, from the errno value the link reports: the program's words for the
// usual causes of an adapter or a network line, the code itself otherwise.
[[nodiscard]] std::string LineErrorText(int error);

}  // namespace veltrona
