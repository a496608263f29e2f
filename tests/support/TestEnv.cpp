/*
 * Gives a test program its temporary tree and starts other programs with a controlled environment.
 * The tree's path sits in one static slot, which setUpRoot fills and the folder helpers and the
 * teardown read, so setUpRoot has to come first. Environments travel as maps in which nullopt
 * means removal, and environmentWith turns them into strings for execve. Both launchers put the
 * child in a process group of its own: startInGroup returns at once and leaves the reaping to its
 * caller, while run collects the output, enforces the time limit and reaps the child itself.
 */
#include "support/TestEnv.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orlen::test {
namespace fs = std::filesystem;

namespace {
// A function-local static is built on first use, so the slot does not depend on the order in which
// globals are initialised. It holds an empty path until setUpRoot assigns it.
fs::path& rootSlot() {
    static fs::path r;
    return r;
}
}  // namespace

void setUpRoot() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/orlen-test-XXXXXX";
    char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    fs::path r = made;
    rootSlot() = r;
    for (auto sub : {"home", "home/.config", "home/.local/share", "home/.local/state", "home/.cache", "support"})
        fs::create_directories(r / sub);
    // The last argument replaces values inherited from the user's session; without it the real
    // home would stay in force.
    setenv("HOME", (r / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (r / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (r / "home/.local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (r / "home/.local/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (r / "home/.cache").c_str(), 1);
    setenv("ORLEN_SUPPORT_DIR", (r / "support").c_str(), 1);
}

void tearDownRoot() {
    // Only the variable's presence counts: even an empty value keeps the tree.
    if (std::getenv("ORLEN_KEEP_TEST_TMP")) return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing at the end of the run.
    fs::remove_all(rootSlot(), ec);
}

fs::path root() { return rootSlot(); }

fs::path freshFolder(const std::string& hint) {
    // One counter serves all hints: freshFolder("a") and then freshFolder("b") give a-1 and b-2.
    static int counter = 0;
    fs::path p = root() / (hint + "-" + std::to_string(++counter));
    fs::create_directories(p);
    return p;
}

fs::path sourceDir() {
    if (const char* s = std::getenv("ORLEN_SOURCE_DIR")) return s;
    return ORLEN_SOURCE_DIR_DEFAULT;
}

fs::path binaryDir() {
    if (const char* s = std::getenv("ORLEN_BINARY_DIR")) return s;
    return ORLEN_BINARY_DIR_DEFAULT;
}

fs::path playerBinary() { return binaryDir() / "bin" / "orlen-player"; }

std::vector<std::string> privateSessionBus() {
    // The closing "--" ends dbus-run-session's own options, so callers append the program and its
    // arguments after it.
    return {"/usr/bin/dbus-run-session", "--config-file=" + (sourceDir() / "scripts/dbus-test-session.conf").string(),
            "--"};
}

namespace {

fs::path instancePreferencesFile(const fs::path& folder) {
    return folder / "home/.config/com.marivone.orlen/com.marivone.orlen.json";
}

// The services a launch asks by itself (the feedback service's rewards, the
// diagnostics endpoint) at an address of loopback where nothing listens, so
// no test instance asks the real ones; a test that serves them sets its own.
void keepServicesOnLoopback(nlohmann::json& preferences) {
    for (const char* key : {"orlen.feedback.baseURL", "orlen.diagnostics.endpoint"})
        if (!preferences.contains(key)) preferences[key] = "http://127.0.0.1:9";
}

void writePreferencesFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

std::map<std::string, std::optional<std::string>> instanceEnv(const fs::path& folder) {
    fs::create_directories(folder / "home/.config");
    fs::create_directories(folder / "support");
    // An existing file is left alone, so preferences a test wrote earlier survive a later call for
    // the same folder.
    if (const fs::path file = instancePreferencesFile(folder); !fs::exists(file)) {
        nlohmann::json preferences = nlohmann::json::object();
        keepServicesOnLoopback(preferences);
        writePreferencesFile(file, preferences.dump());
    }
    return {
        {"ORLEN_VERIFY_TESTRUN", "1"},
        {"HOME", (folder / "home").string()},
        {"XDG_CONFIG_HOME", (folder / "home/.config").string()},
        {"XDG_DATA_HOME", (folder / "home/.local/share").string()},
        {"XDG_STATE_HOME", (folder / "home/.local/state").string()},
        {"XDG_CACHE_HOME", (folder / "home/.cache").string()},
        {"ORLEN_SUPPORT_DIR", (folder / "support").string()},
    };
}

void writeInstancePreferences(const fs::path& folder, const std::string& json) {
    // With exceptions turned off, unparsable text yields a discarded value, which is not an
    // object. Valid JSON of another kind, such as [1], takes the same branch and is also written
    // unchanged.
    nlohmann::json preferences = nlohmann::json::parse(json, nullptr, false);
    if (!preferences.is_object()) {
        writePreferencesFile(instancePreferencesFile(folder), json);  // a test's own unreadable file, as it is
        return;
    }
    keepServicesOnLoopback(preferences);
    writePreferencesFile(instancePreferencesFile(folder), preferences.dump());
}

std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& env) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; e && *e; ++e) {
        // The split is at the first '=', so "A=b=c" becomes the name A with the value "b=c". An
        // entry without '=' is dropped.
        const char* eq = std::strchr(*e, '=');
        if (eq) merged[std::string(static_cast<const char*>(*e), eq)] = eq + 1;
    }
    for (auto& [k, v] : env) {
        if (v) merged[k] = *v;
        else merged.erase(k);
    }
    std::vector<std::string> out;
    for (auto& [k, v] : merged) out.push_back(k + "=" + v);
    return out;
}

int startInGroup(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env,
                 const fs::path& errFile) {
    // All strings and pointer arrays are built before the fork, because in a child forked from a
    // threaded process another thread's allocator lock may stay held for ever. The pointers refer
    // into these vectors, which must not change until execve.
    std::vector<std::string> environment = environmentWith(env);
    std::vector<std::string> args = argv;
    std::vector<char*> envp, argp;
    for (auto& s : environment) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);
    const std::string err = errFile.string();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The copy made by dup2 does not inherit close-on-exec, so descriptor 2 survives execve
        // while fd itself is closed. If the open failed, the child keeps the parent's standard
        // error.
        if (fd >= 0) dup2(fd, 2);
        execve(argp[0], argp.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    return pid;
}

ProcessResult run(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env,
                  double timeoutSeconds) {
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;
    // A test program started from a test runs the tests it is asked for in
    // full: the share of the suite ctest gave this process is not the child's.
    auto overlay = env;
    // try_emplace leaves a value the caller gave for one of these names in place.
    for (const char* shard : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        overlay.try_emplace(shard, std::nullopt);
    std::vector<std::string> envStrings = environmentWith(overlay);
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        setpgid(0, 0);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its write ends, or the reads below would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // Runs until both pipes reach end of file, not until the child exits: a descendant that still
    // holds an output keeps it going up to the deadline.
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        int n = poll(fds, 2, static_cast<int>(std::min<long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[8192];
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            if (r <= 0) {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the finished pipe is skipped while the
                // other is still read.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(r));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    for (;;) {
        // After a timeout the group has already been killed, so a blocking wait is fine. Otherwise
        // the child may have closed its outputs and still be running, so it is polled every 5 ms
        // until the same deadline.
        pid_t w = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (w == pid) break;
        if (w < 0) break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by SIGKILL, signal 9, reports 128 + 9 = 137.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}

}  // namespace orlen::test
