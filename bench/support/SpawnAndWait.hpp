#pragma once
// Runs a program found on PATH with the benchmark's environment and waits for
// it: its wait status, or -1 when it could not be started. For the peers a
// benchmark times beside its own figure (curl, convert...).
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace orlen::bench {

inline int spawnAndWait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace orlen::bench
