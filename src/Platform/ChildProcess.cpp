#include "Platform/ChildProcess.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <thread>

#include "Platform/FileDescriptor.hpp"

extern char** environ;

namespace orlen {

namespace {

// The log when it is the user's own regular file, reached without a link.
FileDescriptor openLog(const std::optional<std::filesystem::path>& path) {
    if (path) {
        int fd = ::open(path->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            FileDescriptor log(fd);
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) return log;
        }
    }
    return FileDescriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC));
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& extraEnvironment,
                                                  const std::optional<std::filesystem::path>& errorLog,
                                                  std::string* failure) {
    auto fail = [&](int error) -> std::unique_ptr<ChildProcess> {
        if (failure) *failure = std::strerror(error);
        return nullptr;
    };
    if (argv.empty()) return fail(EINVAL);
    FileDescriptor log = openLog(errorLog);
    if (!log) return fail(errno);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return fail(ENOMEM);
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return fail(ENOMEM);
    }
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, s);
    bool ok = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
              posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
              posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
              posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
              posix_spawn_file_actions_adddup2(&actions, log.get(), 2) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    std::vector<std::string> argCopy = argv;
    std::vector<char*> args;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envCopy;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& extra : extraEnvironment) {
            auto name = extra.substr(0, extra.find('=') + 1);
            if (!name.empty() && entry.starts_with(name)) replaced = true;
        }
        if (!replaced) envCopy.emplace_back(entry);
    }
    for (const auto& extra : extraEnvironment) envCopy.push_back(extra);
    std::vector<char*> envp;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int error = ok ? posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data()) : EINVAL;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return fail(error);
    return std::make_unique<ChildProcess>(static_cast<int>(pid));
}

ChildProcess::~ChildProcess() {
    if (ended_ || !running()) return;
    // Still running: a waiter of its own reaps it when it ends.
    std::thread([pid = pid_] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool ChildProcess::running() {
    if (ended_) return false;
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) return true;
    ended_ = true;
    return false;
}

void ChildProcess::terminate() {
    if (running()) ::kill(pid_, SIGTERM);
}

std::optional<std::uint16_t> ChildProcess::canBindLoopback(std::uint16_t port) {
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    socklen_t size = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return std::nullopt;
    return ntohs(address.sin_port);
}

}  // namespace orlen
