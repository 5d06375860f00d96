#pragma once

#include <string>
#include <string_view>

namespace veltrona {

// A CSV field, quoted with its quotes doubled when it holds a separator, a quote or a line
// break (either half of one).
[[nodiscard]] std::string CsvField(std::string_view text);

}  // namespace veltrona
