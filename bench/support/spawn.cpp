// bench_spawn LABEL RUNS -- PROGRAM ARGS...: runs the program RUNS times (after one
// warm-up run) and prints "<LABEL> <median> ms" and "<LABEL>_p95 <p95> ms",
// timing each run from fork to the end of waitpid.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static double once(char** argv) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: bench_spawn LABEL RUNS -- PROGRAM ARGS...\n");
        return 2;
    }
    const char* label = argv[1];
    int runs = std::max(1, std::atoi(argv[2]));
    char** prog = argv + 4;
    once(prog);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(once(prog));
    std::sort(times.begin(), times.end());
    std::printf("%s %.2f ms\n", label, times[times.size() / 2]);
    std::printf("%s_p95 %.2f ms\n", label, times[std::min(times.size() - 1, times.size() * 95 / 100)]);
    return 0;
}
