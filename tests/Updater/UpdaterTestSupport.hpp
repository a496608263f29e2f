#pragma once
// Small helpers for the updater tests: install trees, a lock-holding helper
// process, the updater log and waiting for files.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

#include "QXUSwap/BundleIdentity.hpp"
#include "Updater/QXUpdate.hpp"
#include "support/FileBytes.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace updatertest {
namespace fs = std::filesystem;
namespace test = orlen::test;

using orlen::test::slurp;
using orlen::test::writeFile;

// An install folder at `bundle`: a stand-in program and an identity file.
inline fs::path layInstallation(const fs::path& bundle, const std::string& identifier = "com.marivone.orlen") {
    writeFile(bundle / qx::BundleIdentity::kExecutable, "#!/bin/sh\n", fs::perms(0755));
    writeFile(bundle / qx::BundleIdentity::kRelativePath,
              qx::BundleIdentity{identifier, "Orlen Player", "1.0", "1"}.json());
    return bundle;
}

// An install folder "<home>/.local/opt/<name>".
inline fs::path installTree(const fs::path& home, const std::string& name,
                            const std::string& identifier = "com.marivone.orlen") {
    return layInstallation(home / ".local/opt" / name, identifier);
}

// Lines appended to the updater log since `mark` (a size taken before).
inline std::string logSince(size_t mark) {
    std::string all = slurp(qx::QXUpdate::logPath());
    return mark < all.size() ? all.substr(mark) : std::string();
}
inline size_t logMark() { return slurp(qx::QXUpdate::logPath()).size(); }

// The updater's work runs in other processes and threads: its tests poll.
using orlen::test::pollFor;

// A helper process holding an exclusive flock on `path` until told to let go
// (or killed). The file is created when missing.
class LockHolder {
public:
    explicit LockHolder(const fs::path& path) {
        int ready[2], go[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only its own two pipe ends stay open, so no other helper's
            // "let go" pipe is kept alive by this one.
            for (int fd = 3; fd < 4096; ++fd)
                if (fd != ready[1] && fd != go[0]) ::close(fd);
            int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            char c = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(go[0], &c, 1);
            _exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char c = 0;
        held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    bool held() const { return held_; }
    void release() {
        if (go_ >= 0) {
            ::close(go_);
            go_ = -1;
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

// A program that appends one line per start to `record`: its relaunch marker,
// its background marker and its arguments.
inline std::string recorderScript(const fs::path& record) {
    return "#!/bin/bash\nprintf 'start relaunched=%s background=%s token=%s args=%s\\n' \"${QXU_RELAUNCHED-unset}\" "
           "\"${QX_BACKGROUND_LAUNCH-unset}\" \"${DESKTOP_STARTUP_ID-unset}\" \"$*\" >> '" +
           record.string() + "'\n";
}

// True once the recorder has written its whole line: its file is made by the
// shell's redirection before the line is written into it.
inline bool recordedWhole(const fs::path& record) {
    std::string text = fs::exists(record) ? slurp(record) : "";
    return !text.empty() && text.back() == '\n';
}

inline int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace updatertest
