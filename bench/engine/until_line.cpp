// bench_engine_until LABEL RUNS PATTERN -- PROGRAM ARGS...: starts the program
// RUNS times (after one warm-up run) and times each from fork to the first line
// of its output (standard output and error together) that contains PATTERN;
// then stops it. Prints "<LABEL> <median> ms".
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/BenchStats.hpp"

static double once(char** argv, const char* pattern) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        execvp(argv[0], argv);
        _exit(127);
    }
    close(pipefd[1]);
    std::string pending;
    double found = -1;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(pipefd[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        if (pending.find(pattern) != std::string::npos) {
            found = orlen::bench::elapsedMs(start, std::chrono::steady_clock::now());
            break;
        }
        auto lastLine = pending.rfind('\n');
        if (lastLine != std::string::npos && pending.size() > 65536) pending.erase(0, lastLine);
    }
    kill(pid, SIGTERM);
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fprintf(stderr, "usage: bench_engine_until LABEL RUNS PATTERN -- PROGRAM ARGS...\n");
        return 2;
    }
    int runs = std::max(1, std::atoi(argv[2]));
    once(argv + 5, argv[3]);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double t = once(argv + 5, argv[3]);
        if (t < 0) {
            std::fprintf(stderr, "%s: no line with \"%s\"\n", argv[1], argv[3]);
            return 1;
        }
        times.push_back(t);
    }
    std::printf("%s %.1f ms\n", argv[1], orlen::bench::median(times));
    return 0;
}
