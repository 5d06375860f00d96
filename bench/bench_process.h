#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace veltrona::bench {

// A child program found on PATH or by its path, its standard output to `out` (nowhere by
// default) and its standard error nowhere.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out = "/dev/null");

// Ends a child and waits for it.
void Stop(pid_t pid);

// Waits for a child to end by itself; the user and system CPU seconds it took.
double CpuSecondsOf(pid_t pid);

// The stand-ins (VELTRONA_SIM_PROGRAM with the switches `more`) announced as COM9 in a fresh
// temporary folder: the folder, their pid and the pseudo-terminal's path (empty when it did not
// appear within five seconds).
struct StandIns {
    std::filesystem::path folder;
    pid_t pid = -1;
    std::string path;
};
StandIns StartStandIns(const std::string& sim_program, const std::string& name,
                       const std::vector<std::string>& more);
// Ends them and removes the folder.
void StopStandIns(const StandIns& stand_ins);

}  // namespace veltrona::bench
