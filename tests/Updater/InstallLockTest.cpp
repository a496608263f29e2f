// The installable-location rule and the shared install lock that every running
// copy holds, against real lock folders and a helper process holding the lock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "UpdaterTestSupport.hpp"
#include "Updater/InstallHold.hpp"
#include "UpdaterSelftest/InstallLockSelftest.hpp"

using namespace qx;
using namespace updatertest;

namespace {

// Each test holds the lock through a hold of its own.
class HoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = (test::freshFolder("shared") / "QXUpdate/locks").string();
        bundle_ = installTree(test::freshFolder("hold-home"), "Orlen Player").string();
    }
    std::string root_, bundle_;
    std::unique_ptr<InstallHold> hold_ = std::make_unique<InstallHold>();
};

struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}


// The two stand-in parents on real folders: <root>/opt for the system's and
// <home>/.local/opt for the user's, with "/" and the home replaced by a tree
// of the test's own.
TEST(InstallLocation, OnlyInstallFoldersDirectlyInsideTheStandInParents) {
    EXPECT_TRUE(InstallLockSelftest::locationSelftest().empty());
    const fs::path root = test::freshFolder("location-root");
    const fs::path home = root / "home/someone";
    for (auto* at : {"home/someone/.local/opt/Orlen Player", "opt/Orlen Player", "opt/Orlen Player.old",
                     "opt/.Orlen Player.incoming", "opt/Vendor/Orlen Player", "home/someone/src/orlen/build", "usr",
                     "opt-old/Orlen Player", "home/someone/.local/opt-backup/Orlen Player",
                     "home/someone/Downloads/Orlen Player", "opt/Orlen Player/opt/Helper"})
        layInstallation(root / at);
    fs::create_directories(root / "opt/Some Other Vendor/bin");
    writeFile(root / "opt/Only A Program/bin/orlen-player", "", fs::perms(0755));
    // A link that leads to the system's folder, one that leads into it and a
    // home entry that is a link to an installation kept elsewhere.
    fs::create_symlink(root / "opt", home / "Apps");
    fs::create_symlink(root / "opt", root / "shortcut");
    struct Case {
        std::string path;
        bool inPlace;
    } cases[] = {
        {(home / ".local/opt/Orlen Player").string(), true},
        {"~/.local/opt/Orlen Player", true},
        {(home / ".local/opt/./Sub/../Orlen Player/").string(), true},
        {(root / "opt/Orlen Player").string(), true},
        {(home / "Apps/Orlen Player").string(), true},
        {(root / "shortcut/Orlen Player").string(), true},
        {(root / "opt/Moved Away").string(), true},  // gone: judged by its place
        {(root / "opt/Orlen Player.old").string(), false},
        {(root / "opt/.Orlen Player.incoming").string(), false},
        {(root / "opt/Vendor/Orlen Player").string(), false},
        {(root / "opt/Some Other Vendor").string(), false},
        {(root / "opt/Only A Program").string(), false},
        {(root / "opt/Orlen Player/opt/Helper").string(), false},
        {(home / "src/orlen/build").string(), false},
        {(root / "usr").string(), false},
        {(root / "opt-old/Orlen Player").string(), false},
        {(home / ".local/opt-backup/Orlen Player").string(), false},
        {(home / "Downloads/Orlen Player").string(), false},
        {(root / "opt").string(), false},
        {"relative/Orlen Player", false},
    };
    for (auto& c : cases) EXPECT_EQ(QXUpdate::installsInPlace(c.path, home.string(), root.string()), c.inPlace) << c.path;
    // Without the test's root, its opt folder is just a folder somewhere.
    EXPECT_FALSE(QXUpdate::installsInPlace((root / "opt/Orlen Player").string(), home.string()));
    // The real system's folder is judged the same way.
    EXPECT_FALSE(QXUpdate::installsInPlace("/usr", home.string()));
    if (fs::is_directory("/opt") && !fs::is_symlink("/opt")) {
        EXPECT_TRUE(QXUpdate::installsInPlace("/opt/No Such Copy Here", home.string()));
    }
}

TEST(InstallLocation, LinksAreResolvedAndTheParentsAreNotMovedByThem) {
    fs::path top = test::freshFolder("linked-home");
    fs::path home = top / "home";
    // The home's .local/opt entry is a link to a folder that is no stand-in:
    // the copy is judged where it really is.
    fs::create_directories(home / ".local");
    installTree(top / "elsewhere", "X");
    fs::create_symlink(top / "elsewhere/.local/opt", home / ".local/opt");
    EXPECT_FALSE(QXUpdate::installsInPlace((home / ".local/opt/X").string(), home.string(), top.string()));
    // A home reached through a link counts as that home.
    fs::path real = top / "real-home";
    installTree(real, "Y");
    fs::create_symlink(real, top / "home-link");
    EXPECT_TRUE(QXUpdate::installsInPlace((real / ".local/opt/Y").string(), (top / "home-link").string(), top.string()));
    // A home inside an installation: its copies are nested installations.
    fs::path outer = top / "opt/Portable";
    layInstallation(outer);
    installTree(outer / "home", "Inner");
    EXPECT_FALSE(QXUpdate::installsInPlace((outer / "home/.local/opt/Inner").string(), (outer / "home").string(),
                                           top.string()));
    EXPECT_TRUE(QXUpdate::installsInPlace(outer.string(), home.string(), top.string()));
}

TEST(InstallLocation, LockPathIsOneFileForEverySpelling) {
    fs::path top = test::freshFolder("lock-spellings");
    fs::create_directories(top / "Applications");
    std::string base = (top / "Applications").string();
    std::string one = QXUpdate::installLockPath(base + "/X.app", "/root");
    EXPECT_EQ(one, "/root/" + SwapPaths::lockKey(base + "/X.app") + ".lock");
    for (auto& spelling : {base + "/X.app/", base + "/x.APP", base + "/./X.app"})
        EXPECT_EQ(QXUpdate::installLockPath(spelling, "/root"), one) << spelling;
}

TEST_F(HoldTest, HoldsASharedLockUntilTheProcessEnds) {
    auto path = hold_->take(bundle_, root_);
    ASSERT_EQ(path, QXUpdate::installLockPath(bundle_, root_));
    EXPECT_EQ(hold_->state(), InstallHold::State::held);
    EXPECT_EQ(statOf(*path).st_mode & 07777, 0644u);
    EXPECT_EQ(statOf(root_).st_mode & 07777, 01777u);
    // A second attempt does nothing while one is held.
    EXPECT_EQ(hold_->take(bundle_, root_), std::nullopt);
    // Another process cannot take it exclusively, but can share it.
    int other = ::open(path->c_str(), O_RDONLY);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    ::close(other);
}

// A hold is the object's own: another hold in the same process takes the lock
// beside it, and the lock is let go once every hold on it is dropped.
TEST_F(HoldTest, HoldsAreSeparateAndDroppingThemLetsGo) {
    auto path = hold_->take(bundle_, root_);
    ASSERT_TRUE(path.has_value());
    auto other = std::make_unique<InstallHold>();
    EXPECT_EQ(other->state(), InstallHold::State::idle);
    EXPECT_EQ(other->take(bundle_, root_), path);
    EXPECT_EQ(other->state(), InstallHold::State::held);
    auto exclusiveTaken = [&] {
        int probe = ::open(path->c_str(), O_RDONLY);
        bool taken = ::flock(probe, LOCK_EX | LOCK_NB) == 0;
        ::close(probe);
        return taken;
    };
    hold_.reset();
    EXPECT_FALSE(exclusiveTaken()) << "the other hold let go too";
    other.reset();
    EXPECT_TRUE(exclusiveTaken());
}

TEST_F(HoldTest, OnlyInstallFoldersAndTheirPreviousCopiesAreHeld) {
    fs::path old = fs::path(bundle_ + ".old");
    fs::copy(bundle_, old, fs::copy_options::recursive);
    EXPECT_TRUE(hold_->take(old.string(), root_).has_value());
    hold_ = std::make_unique<InstallHold>();
    EXPECT_EQ(hold_->take(bundle_ + "/bin/orlen-player", root_), std::nullopt);
    fs::path plain = fs::path(bundle_).parent_path() / "Plain Folder";
    fs::create_directories(plain / "bin");
    EXPECT_EQ(hold_->take(plain.string(), root_), std::nullopt);
    EXPECT_EQ(hold_->state(), InstallHold::State::idle);
}

TEST_F(HoldTest, UnusableLockFoldersAndFilesLeaveTheCopyRunningWithoutAHold) {
    fs::path top = test::freshFolder("bad-roots");
    fs::create_directories(top / "shared");
    fs::create_directories(top / "target");
    ::chmod((top / "target").c_str(), 0700);
    fs::create_symlink(top / "target", top / "shared/locks");
    size_t mark = logMark();
    EXPECT_EQ(hold_->take(bundle_, (top / "shared/locks").string()), std::nullopt);
    EXPECT_EQ(hold_->state(), InstallHold::State::idle);
    EXPECT_EQ(statOf((top / "target").string()).st_mode & 07777, 0700u) << "the folder behind the link keeps its mode";
    EXPECT_TRUE(fs::is_empty(top / "target"));
    QXUpdate::traceSync("barrier");
    EXPECT_NE(logSince(mark).find("the installation lock cannot be used (" + (top / "shared/locks").string() +
                                  " is a link or a file, not a folder); this copy is announced only by its process"),
              std::string::npos)
        << logSince(mark);

    // A lock "file" that is a folder.
    fs::create_directories(QXUpdate::installLockPath(bundle_, root_));
    mark = logMark();
    EXPECT_EQ(hold_->take(bundle_, root_), std::nullopt);
    EXPECT_EQ(hold_->state(), InstallHold::State::idle);
    QXUpdate::traceSync("barrier");
    std::string log = logSince(mark);
    EXPECT_TRUE(log.find("is not a regular file; this copy is announced only by its process") != std::string::npos ||
                log.find("cannot open the installation lock") != std::string::npos)
        << log;
}

TEST_F(HoldTest, WaitsBesideAnInstallAndHoldsTheFileThatReplacedTheLock) {
    std::string path = QXUpdate::installLockPath(bundle_, root_);
    ASSERT_EQ(LockRoot::prepareLockRoot(root_).refusal, std::nullopt);
    auto helper = std::make_unique<LockHolder>(path);
    ASSERT_TRUE(helper->held());
    ino_t before = statOf(path).st_ino;
    size_t mark = logMark();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(hold_->take(bundle_, root_), path);
    // Not blocked by the install.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(hold_->state(), InstallHold::State::beingTaken);
    // The install replaces the lock file, then lets go.
    writeFile(path + ".new", "");
    fs::rename(path + ".new", path);
    helper->release();
    ASSERT_TRUE(pollFor([&] { return hold_->state() == InstallHold::State::held; }));
    QXUpdate::traceSync("barrier");
    std::string log = logSince(mark);
    EXPECT_NE(log.find("waiting for an install to let go of the installation lock " + path + " ("), std::string::npos)
        << log;
    EXPECT_EQ(countOf(log, "was replaced while this copy waited; opening it once more"), 1) << log;
    // The new file is the one held.
    ASSERT_NE(statOf(path).st_ino, before);
    int probe = ::open(path.c_str(), O_RDONLY);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
}

TEST_F(HoldTest, ALockReplacedTwiceWhileWaitingLeavesTheCopyWithoutAHold) {
    std::string path = QXUpdate::installLockPath(bundle_, root_);
    ASSERT_EQ(LockRoot::prepareLockRoot(root_).refusal, std::nullopt);
    auto first = std::make_unique<LockHolder>(path);
    ASSERT_TRUE(first->held());
    size_t mark = logMark();
    EXPECT_EQ(hold_->take(bundle_, root_), path);
    // A second install replaces the file and holds the new one before the
    // first lets go; then it replaces that one too.
    writeFile(path + ".2", "");
    fs::rename(path + ".2", path);
    auto second = std::make_unique<LockHolder>(path);
    ASSERT_TRUE(second->held());
    first->release();
    ASSERT_TRUE(pollFor([&] { return logSince(mark).find("opening it once more") != std::string::npos; }));
    // This copy holds the second file open and waits on it.
    ASSERT_TRUE(pollFor([&] {
        return countOf(logSince(mark), "waiting for an install to let go of the installation lock " + path) == 2;
    }));
    writeFile(path + ".3", "");
    fs::rename(path + ".3", path);
    second->release();
    ASSERT_TRUE(pollFor([&] { return hold_->state() == InstallHold::State::idle; }));
    QXUpdate::traceSync("barrier");
    std::string log = logSince(mark);
    EXPECT_EQ(countOf(log, "waiting for an install to let go of the installation lock " + path), 2) << log;
    EXPECT_NE(log.find("the installation lock " + path +
                       " was replaced again while this copy waited; this copy is announced only by its process"),
              std::string::npos)
        << log;
}

TEST(InstallLock, IdentityTexts) {
    int fd = ::open("/proc/self/exe", O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    EXPECT_EQ(QXUpdate::fileIDText(fd), std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
    ::close(fd);
    EXPECT_EQ(QXUpdate::fileIDText(-1), std::nullopt);
    EXPECT_EQ(QXUpdate::processStartText(0x3ffffff0), std::nullopt);
    auto own = QXUpdate::processStartText(::getpid());
    ASSERT_TRUE(own.has_value());
    EXPECT_NE(own->find('.'), std::string::npos);
}

TEST(UpdaterTrace, LinesReachTheFileInCallOrder) {
    size_t mark = logMark();
    for (int i = 0; i < 50; ++i) QXUpdate::trace("line " + std::to_string(i));
    QXUpdate::traceSync("last");
    std::string log = logSince(mark);
    size_t at = 0;
    for (int i = 0; i < 50; ++i) {
        size_t next = log.find(" app: line " + std::to_string(i) + "\n", at);
        ASSERT_NE(next, std::string::npos) << i;
        at = next;
    }
    EXPECT_NE(log.find(" app: last\n", at), std::string::npos);
    EXPECT_EQ(QXUpdate::timeStamp(15, 7), "3:07pm");
    EXPECT_EQ(QXUpdate::timeStamp(0, 0), "12:00am");
    EXPECT_EQ(QXUpdate::timeStamp(12, 30), "12:30pm");
    auto e = QXUpdate::err("the download failed");
    EXPECT_EQ(e.domain, "QXUpdate");
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.description, "the download failed");
}

}  // namespace
