#pragma once
// Helpers for the lock tests: another process holding a flock on a file, a
// scratch folder other accounts can walk into, and a piece of work run in a
// child process under another account (uid and groups of its own).
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SwapTestSupport.hpp"

namespace swaptest {

// The unprivileged account the owner cases run as: a uid no one uses, with
// two groups of its own (kGroupA first, kGroupB its primary group).
inline constexpr unsigned kOtherUid = 4321;
inline constexpr unsigned kThirdUid = 4322;
inline constexpr unsigned kGroupA = 4401;
inline constexpr unsigned kGroupB = 4402;

// Whether this test process may act as another account (it runs as root).
inline bool canActAsOthers() { return ::geteuid() == 0; }

// A process (flock(1) running cat) that holds `file` shared or exclusively
// until letGo(); the constructor returns once the lock is held.
class Holder {
public:
    Holder(const std::string& file, bool shared) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[0], 0);
            ::execl("/usr/bin/flock", "flock", shared ? "-s" : "-x", file.c_str(), "cat", nullptr);
            ::_exit(127);
        }
        ::close(fds[0]);
        in_ = fds[1];
        EXPECT_TRUE(waitFor([&] { return heldByOthers(file); }));
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { letGo(); }

    // Ends the holder; its lock is gone when this returns.
    void letGo() {
        if (in_ < 0) return;
        ::close(in_);
        in_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // Whether some other open file description holds a lock on `file`.
    static bool heldByOthers(const std::string& file) {
        int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
};

// A scratch folder under /tmp (mode 0755, so other accounts may enter it),
// removed with everything in it when the object goes.
class Scratch {
public:
    Scratch() {
        char tmpl[] = "/tmp/qxu-locks-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        path_ = tmpl;
        ::chmod(tmpl, 0755);
    }
    ~Scratch() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (!it->is_symlink()) ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Runs `work` in a child process; as `uid` with `groups` (the last one its
// primary group) when given, under `mask`. Answers what `work` answered, or
// a text beginning "child: " when the child could not become that account.
inline std::string inChild(const std::function<std::string()>& work, std::optional<unsigned> uid = std::nullopt,
                           const std::vector<unsigned>& groups = {}, mode_t mask = 022) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "child: no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer;
        std::vector<gid_t> gids(groups.begin(), groups.end());
        if (uid) {
            const gid_t primary = gids.empty() ? static_cast<gid_t>(*uid) : gids.back();
            if (::setgroups(gids.size(), gids.data()) != 0 || ::setresgid(primary, primary, primary) != 0 ||
                ::setresuid(*uid, *uid, *uid) != 0)
                answer = "child: cannot act as uid " + std::to_string(*uid);
        }
        ::umask(mask);
        if (answer.empty()) answer = work();
        ssize_t unused = ::write(fds[1], answer.data(), answer.size());
        (void)unused;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// Mode (07777) and group of `path`, a link not followed, as "mode group".
inline std::string modeAndGroup(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    char text[64];
    std::snprintf(text, sizeof text, "%o %u", st.st_mode & 07777, st.st_gid);
    return text;
}

}  // namespace swaptest
