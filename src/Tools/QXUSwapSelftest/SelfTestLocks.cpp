// The self-test's second group: the shared lock folder and the lock file of
// an installation, the install lock and the swap gate beside it, and the
// spellings of one installation that must all name the same lock.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Platform/FileLock.hpp"
#include "Platform/FileStatus.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"

namespace qx {

namespace {

std::string octal(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

// Seconds a child that answers at once may take on a loaded machine.
constexpr double kChildLimit = 20;

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

bool holds(const std::vector<std::string>& lines, std::size_t from, const std::string& a, const std::string& b) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(a) != std::string::npos && lines[i].find(b) != std::string::npos) return true;
    return false;
}

}  // namespace

void SelfTest::lockScenarios() {
    const std::string t = apps("T"), in = apps(".T.incoming");
    const std::string lockOfT = SharedLock::lockPath(run_, t);

    // B1: the shared lock folder lets every account make its lock files.
    {
        auto st = orlen::FileStatus::ofEntry(run_.lockFolder());
        if (!st || !st->isFolder() || (st->mode & 07777) != 01777)
            fail("decoy: the shared lock folder is not mode 1777");
    }

    // B2: the lock of an installation does not depend on whose home runs the helper.
    {
        const std::string home = scratch("another-home");
        // Bounded, so that a child that hangs cannot hold the whole run.
        const auto child = captureWithin(kChildLimit, program_, {"lock-path", "--bundle", t},
                                   {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                                    "XDG_CONFIG_HOME=" + home + "/.config"});
        const std::string line = firstLine(child.output);
        if (child.status != 0 || line != lockOfT)
            fail("decoy: another account's home names another lock for the same installation (" +
                 (line.empty() ? std::string("nothing") : line) + ")");
    }

    // B3: every account can open the lock file to hold it shared.
    {
        auto opened = LockRoot::openLockFile(*lockRoot_, SwapPaths::lastPart(lockOfT));
        if (opened.created) run_.createdLockFiles.insert(lockOfT);
        if (!opened.file) {
            fail("NOT MEASURED: cannot open the test lock file");
        } else {
            auto st = opened.file->status();
            const unsigned mode = st ? st->mode : 0;
            if ((mode & 0044) != 0044)
                fail("decoy: another account could not open the lock file (mode " + octal(mode) + ")");
        }
    }

    // B4: the install lock held on another open file description of this process.
    {
        auto second = holdBeside(".T.qxu-lock", orlen::FileLock::Kind::exclusive);
        if (!second) {
            fail("NOT MEASURED: could not hold the install lock beside T on a second description");
        } else {
            HeldLocks held(run_);
            if (lockIt({"T"}, held).kind != LockWait::Kind::anotherSwap)
                fail("decoy: the install lock was taken while another description held it");
            waited(0.5);
            held.release();
            second->unlock();
        }
    }

    // B5: a copy in its launch check holds the swap gate shared.
    removePath(in);
    bundle(in, "t.app", "3.0", "3");
    {
        auto gate = holdBeside(".T.qxu-gate", orlen::FileLock::Kind::shared);
        if (!gate) {
            fail("NOT MEASURED: could not hold the swap gate beside T shared");
        } else {
            const Outcome outcome = swap(".T.incoming", "T", "3.0", "3", "t.app");
            waited(0.5);
            if (outcome != Outcome::refused || buildOf(t) != "2" || last().find("is starting") == std::string::npos)
                fail(std::string("decoy: a swap went ahead while a copy in its launch check held the swap gate shared (") +
                     caseName(outcome) + ", " + last() + ")");
            gate->unlock();
        }
    }

    // B6: the shared lock held shared with no copy running is a hint only.
    {
        auto opened = LockRoot::openLockFile(*lockRoot_, SwapPaths::lastPart(lockOfT));
        if (opened.created) run_.createdLockFiles.insert(lockOfT);
        if (!opened.file || opened.file->tryLock(orlen::FileLock::Kind::shared) != 0) {
            fail("NOT MEASURED: could not hold the shared lock of T shared");
        } else {
            const std::size_t before = run_.report.lines().size();
            const Outcome outcome = swap(".T.incoming", "T", "3.0", "3", "t.app");
            if (outcome != Outcome::done || buildOf(t) != "3" ||
                !holds(run_.report.lines(), before, "is held shared", "a hint only"))
                fail(std::string("control: with the shared lock held shared and no copy running, the swap did not go "
                                 "ahead with one hint line (") +
                     caseName(outcome) + ", " + last() + ")");
            opened.file->unlock();
        }
    }

    // B7: spellings of the same installation name the same lock.
    {
        std::error_code ignored;
        std::filesystem::create_directory_symlink(appsPath_, scratch("AppsLink"), ignored);
        std::vector<std::string> spellings{scratch("AppsLink/T"), t + "/", apps("t"), "/proc/self/root" + t};
        const std::string dataVolume = "/System/Volumes/Data" + appsPath_;
        if (kind(dataVolume) == Kind::realFolder) spellings.push_back(dataVolume + "/T");
        for (const auto& spelling : spellings)
            if (SharedLock::lockPath(run_, spelling) != lockOfT)
                fail("decoy: " + spelling + " names another lock than " + t);
    }
}

}  // namespace qx
