#include "Platform/ProcessStart.hpp"

#include "Platform/FileDescriptor.hpp"

#include <cerrno>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orlen {

namespace {

// posix_spawn's file actions and attributes, released when the start is done.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool haveActions = false, haveAttributes = false;
    SpawnSetup() {
        haveActions = posix_spawn_file_actions_init(&actions) == 0;
        haveAttributes = posix_spawnattr_init(&attributes) == 0;
    }
    ~SpawnSetup() {
        if (haveActions) posix_spawn_file_actions_destroy(&actions);
        if (haveAttributes) posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// posix_spawn of `argv` with `environment` (copied, as exec wants them); the pid or -1.
int spawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attributes) {
    std::vector<std::string> argCopy = argv, envCopy = environment;
    std::vector<char*> args, envp;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], actions, attributes, args.data(), envp.data()) != 0) return -1;
    return static_cast<int>(pid);
}

}  // namespace

int ProcessStart::inNewSession(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                               int passed) {
    if (argv.empty()) return -1;
    SpawnSetup setup;
    if (!setup.haveActions || !setup.haveAttributes) return -1;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGUSR1, SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
    auto* actions = &setup.actions;
    auto* attributes = &setup.attributes;
    bool ok = posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) ==
                  0 &&
              posix_spawnattr_setsigmask(attributes, &none) == 0 &&
              posix_spawnattr_setsigdefault(attributes, &defaults) == 0 &&
              posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
              (passed < 0 || posix_spawn_file_actions_adddup2(actions, passed, 3) == 0) &&
              posix_spawn_file_actions_addclosefrom_np(actions, passed < 0 ? 3 : 4) == 0;
    if (!ok) return -1;
    return spawnWith(argv, environment, actions, attributes);
}

int ProcessStart::quiet(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    SpawnSetup setup;
    if (!setup.haveActions) return -1;
    auto* actions = &setup.actions;
    bool ok = posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
    if (!ok) return -1;
    std::vector<std::string> argCopy = argv;
    std::vector<char*> args;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
    return static_cast<int>(pid);
}

std::optional<ProcessStart::Collected> ProcessStart::collect(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    FileDescriptor readEnd(ends[0]), writeEnd(ends[1]);
    SpawnSetup setup;
    if (!setup.haveActions) return std::nullopt;
    auto* actions = &setup.actions;
    bool ok = posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              posix_spawn_file_actions_adddup2(actions, writeEnd.get(), 1) == 0 &&
              posix_spawn_file_actions_adddup2(actions, writeEnd.get(), 2) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
    if (!ok) return std::nullopt;
    std::vector<std::string> argCopy = argv;
    std::vector<char*> args;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return std::nullopt;
    // Only the child holds the write end now: the read ends when it (and
    // whatever it started that kept the pipe) is done.
    writeEnd.reset();
    Collected out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) out.output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    out.status = waitForExit(static_cast<int>(pid));
    return out;
}

int ProcessStart::withOutput(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                             int output) {
    if (argv.empty()) return -1;
    SpawnSetup setup;
    if (!setup.haveActions) return -1;
    auto* actions = &setup.actions;
    bool ok = posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              (output < 0 ? posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0) == 0
                          : posix_spawn_file_actions_adddup2(actions, output, 1) == 0) &&
              posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
    if (!ok) return -1;
    // This process's variables, each one named in `extraEnvironment` replaced.
    std::vector<std::string> envCopy;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const auto& extra : extraEnvironment)
            if (nameOf(extra) == nameOf(entry)) replaced = true;
        if (!replaced) envCopy.push_back(std::move(entry));
    }
    for (const auto& extra : extraEnvironment) envCopy.push_back(extra);
    return spawnWith(argv, envCopy, actions, nullptr);
}

int ProcessStart::waitForExit(int pid) {
    int status = 0;
    pid_t w;
    do w = ::waitpid(static_cast<pid_t>(pid), &status, 0);
    while (w < 0 && errno == EINTR);
    if (w == pid && WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::optional<int> ProcessStart::waitForExit(int pid, std::chrono::milliseconds limit,
                                             std::chrono::milliseconds step) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t w = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (w == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (w < 0 && errno != EINTR) return 128;  // not our child, or already reaped
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(step);
    }
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    waitForExit(pid);
    return std::nullopt;
}

}  // namespace orlen
