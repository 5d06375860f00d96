#pragma once

// A program the test starts as a child, its standard output and error in files, as the
// command-line tools are tested against the stand-ins.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace veltrona {

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The child as it runs; FinishChild reaps it.
struct ChildProgram {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
};

struct ChildRun {
    int code = -1;  // -1 when it did not exit by itself
    std::string out;
    std::string err;
};

// Starts `program` with `args` under timeout(1), which guards against a hung child only and
// passes a signal on to it; its output goes to folder/stdout.log and folder/stderr.log.
inline ChildProgram StartChild(const std::string& program, std::vector<std::string> args,
                               const std::filesystem::path& folder) {
    args.insert(args.begin(), {"timeout", "120", program});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildProgram child{-1, (folder / "stdout.log").string(), (folder / "stderr.log").string()};
    child.pid = fork();
    if (child.pid == 0) {
        std::freopen(child.out_path.c_str(), "w", stdout);
        std::freopen(child.err_path.c_str(), "w", stderr);
        closefrom(3);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

inline ChildRun FinishChild(const ChildProgram& child) {
    int status = 0;
    waitpid(child.pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(child.out_path),
            ReadAll(child.err_path)};
}

}  // namespace veltrona
