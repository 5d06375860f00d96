#include "bench/bench_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace veltrona::bench {

namespace fs = std::filesystem;

pid_t Spawn(const std::vector<std::string>& args, const std::string& out) {
    // Flushed before forking, since the child's freopen of stdout would otherwise write the
    // parent's buffered output a second time.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (std::freopen(out.c_str(), "w", stdout) == nullptr ||
            std::freopen("/dev/null", "w", stderr) == nullptr) {
            // _exit rather than exit, so the child runs none of the parent's exit handlers; 126
            // marks a failed redirection and 127 a failed exec.
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

double CpuSecondsOf(pid_t pid) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // Seconds and microseconds are summed apart: user 1 s 600000 us and system 0 s 500000 us give
    // 1 + 1.1 = 2.1 s.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

StandIns StartStandIns(const std::string& sim_program, const std::string& name,
                       const std::vector<std::string>& more) {
    StandIns s;
    // The pid in the name keeps two benchmarks running at once from sharing a folder.
    s.folder = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::create_directories(s.folder);
    std::vector<std::string> args = {sim_program, "--folder", s.folder.string(), "--com", "9"};
    args.insert(args.end(), more.begin(), more.end());
    s.pid = Spawn(args);
    const fs::path link = s.folder / "ports" / "COM9";
    for (int i = 0; i < 500 && !fs::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    // When the link never appeared or cannot be read, path stays empty.
    if (!error) s.path = target.string();
    return s;
}

void StopStandIns(const StandIns& stand_ins) {
    Stop(stand_ins.pid);
    std::error_code error;
    fs::remove_all(stand_ins.folder, error);
}

}  // namespace veltrona::bench
