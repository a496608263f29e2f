#pragma once
// Helpers for the tests of the moves: children running a program from an
// install folder, a folder of install folders on a chosen file system, the
// immutable flag, and another open description of a lock file beside them.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include "QXUSwap/Seal.hpp"
#include "QXUSwapHelper/Folder.hpp"
#include "QXUSwapHelper/ProcRecord.hpp"
#include "QXUSwapHelper/SwapRun.hpp"
#include "SwapTestSupport.hpp"

namespace swaptest {

// A program that sleeps when started: a copy of the system's sleep.
inline void copyProgram(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file("/usr/bin/sleep", to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755));
}

// A child running `program` for ten minutes; the constructor returns once the
// kernel reports it running that file. Killed and reaped when it goes.
class Sleeper {
public:
    explicit Sleeper(const fs::path& program) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl(program.c_str(), program.filename().c_str(), "600", nullptr);
            ::_exit(127);
        }
        const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
        EXPECT_TRUE(waitFor([&] {
            std::error_code ec;
            return fs::read_symlink(link, ec) == program;
        }));
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    ~Sleeper() { end(); }
    pid_t pid() const { return pid_; }
    // Killed, not reaped: a zombie once this returns.
    void kill() {
        ::kill(pid_, SIGKILL);
        EXPECT_TRUE(waitFor([&] {
            auto r = qx::procRecord(pid_, qx::SwapRun({}, qx::Seal({}), qx::RehearsalSwitches{}, std::nullopt));
            return r && r->zombie;
        }));
    }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Sets or clears the immutable flag of `path` (ext4 and tmpfs have it);
// false when the file system or this account cannot.
inline bool setImmutable(const fs::path& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Whether a second open description of `file` can take a lock on it now
// (exclusive, or shared as a starting copy would).
inline bool lockableElsewhere(const fs::path& file, bool shared) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    const bool taken = ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
    ::close(fd);
    return taken;
}

// A scratch folder on the file system of `base` holding "Apps", the folder
// of the install folders, with the run's lock roots inside the scratch.
// Everything goes with the object, immutable flags first.
class MoveBed {
public:
    explicit MoveBed(const fs::path& base) {
        std::string tmpl = (base / "qxu-moves-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        top_ = tmpl;
        fs::create_directories(apps());
        run.hooks.lockFolders = std::make_pair((top_ / "shared").string(), (top_ / "shared/locks").string());
    }
    MoveBed(const MoveBed&) = delete;
    MoveBed& operator=(const MoveBed&) = delete;
    ~MoveBed() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(top_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (!it->is_symlink()) setImmutable(it->path(), false);
        fs::remove_all(top_, ec);
    }

    const fs::path& top() const { return top_; }
    fs::path apps() const { return top_ / "Apps"; }
    fs::path operator/(const std::string& name) const { return apps() / name; }
    // The folder handle of Apps, opened now.
    qx::Folder& folder() {
        if (!folder_) folder_ = qx::Folder::open(apps().string());
        return *folder_;
    }
    std::optional<qx::FileID> idOf(const std::string& name) { return folder().idOf(name); }

    // An install folder of `id` version 1.0 and `build`, whose program sleeps when started.
    void app(const std::string& name, const std::string& build, const std::string& id = "com.example.t") {
        makeBundle(apps() / name, id, "1.0", build);
        copyProgram(apps() / name / "bin/orlen-player");
    }
    fs::path program(const std::string& name) const { return apps() / name / "bin/orlen-player"; }

    qx::SwapRun run{{}, qx::Seal({}), qx::RehearsalSwitches{}, std::nullopt};
    qx::Report report{std::nullopt, "helper"};

private:
    fs::path top_;
    std::unique_ptr<qx::Folder> folder_;
};

// The file systems the moves are tried on: the build's (ext4 here) and a tmpfs.
inline std::vector<fs::path> moveVolumes() { return {fs::temp_directory_path(), "/dev/shm"}; }

}  // namespace swaptest
