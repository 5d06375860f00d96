#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace veltrona {

// A system error code and the cause a user reads for it.
struct CauseText {
    int error;
    std::string_view text;
};

[[nodiscard]] inline std::optional<std::string_view> CauseOf(std::span<const CauseText> causes,
                                                             int error) {
    for (const CauseText& cause : causes) {
        if (cause.error == error) return cause.text;
    }
    return std::nullopt;
}

}  // namespace veltrona
