#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veltrona {

// `relative` taken from the folder of the running program's executable. Test and benchmark
// programs are told where the programs and data they use are relative to their own folder,
// never by absolute paths, so that a compiler cache serves every checkout of the tree.
[[nodiscard]] inline std::string BesideRunningProgram(std::string_view relative) {
    static const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return (folder / relative).lexically_normal().string();
}

}  // namespace veltrona
