// The installable-location rule and the shared install lock that every running
// copy holds, against real lock folders and a helper process holding the lock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "QXUSwap/SwapPaths.hpp"
#include "UpdaterTestSupport.hpp"

using namespace qx;
using namespace updatertest;

namespace {

class HoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        QXUpdate::releaseHoldForTesting();
        root_ = (test::freshFolder("shared") / "QXUpdate/locks").string();
        bundle_ = installTree(test::freshFolder("hold-home"), "Orlen Player.app").string();
    }
    void TearDown() override { QXUpdate::releaseHoldForTesting(); }
    std::string root_, bundle_;
};

struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

}  // namespace

TEST(InstallLocation, OnlyApplicationsFoldersAndNeverInsideAnotherBundle) {
    EXPECT_TRUE(QXUpdate::locationSelftest().empty());
    const std::string home = "/home/someone";
    struct Case {
        const char* path;
        bool inPlace;
    } cases[] = {
        {"/Applications/Utilities/Some Tool.app", true},
        {"/applications/Example App.app", true},
        {"/home/someone/Applications/Orlen Player.app", true},
        {"~/Applications/Orlen Player.app", true},
        {"/home/someone/Applications/./Sub/../Orlen Player.app/", true},
        {"/Applications/Example App.APP", false},
        {"/Applications/Example App", false},
        {"/Applications/Example App.app/Contents/Library/LoginItems/Helper.app", false},
        {"/Applications/Outer.app/bin/Inner.app", false},
        {"/home/someone/Applications Backup/Orlen Player.app", false},
        {"/home/someone/Downloads/Orlen Player.app", false},
        {"/opt/Applications-old/Orlen Player.app", false},
        {"/home/someone/src/orlen/build", false},
    };
    for (auto& c : cases) EXPECT_EQ(QXUpdate::installsInPlace(c.path, home), c.inPlace) << c.path;
}

TEST(InstallLocation, ApplicationsFolderReachedThroughALinkIsJudgedResolved) {
    fs::path top = test::freshFolder("linked-home");
    fs::path home = top / "home";
    fs::create_directories(home);
    fs::create_directories(top / "elsewhere/Apps");
    // The home's Applications entry is a link to a folder that is no Applications folder.
    fs::create_symlink(top / "elsewhere/Apps", home / "Applications");
    EXPECT_FALSE(QXUpdate::installsInPlace((home / "Applications/X.app").string(), home.string()));
    // A link elsewhere that leads into the home's Applications folder counts.
    fs::create_directories(top / "home2/Applications");
    fs::create_symlink(top / "home2/Applications", top / "shortcut");
    EXPECT_TRUE(QXUpdate::installsInPlace((top / "shortcut/X.app").string(), (top / "home2").string()));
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
    auto path = QXUpdate::holdInstallationLock(bundle_, root_);
    ASSERT_EQ(path, QXUpdate::installLockPath(bundle_, root_));
    EXPECT_EQ(QXUpdate::holdState(), QXUpdate::HoldState::held);
    EXPECT_EQ(statOf(*path).st_mode & 07777, 0644u);
    EXPECT_EQ(statOf(root_).st_mode & 07777, 01777u);
    // A second attempt does nothing while one is held.
    EXPECT_EQ(QXUpdate::holdInstallationLock(bundle_, root_), std::nullopt);
    // Another process cannot take it exclusively, but can share it.
    int other = ::open(path->c_str(), O_RDONLY);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    ::close(other);
}

TEST_F(HoldTest, OnlyInstallFoldersAndTheirPreviousCopiesAreHeld) {
    fs::path old = fs::path(bundle_ + ".old");
    fs::create_directories(old);
    EXPECT_TRUE(QXUpdate::holdInstallationLock(old.string(), root_).has_value());
    QXUpdate::releaseHoldForTesting();
    EXPECT_EQ(QXUpdate::holdInstallationLock(bundle_ + "/bin/orlen-player", root_), std::nullopt);
    EXPECT_EQ(QXUpdate::holdState(), QXUpdate::HoldState::idle);
}

TEST_F(HoldTest, UnusableLockFoldersAndFilesLeaveTheCopyRunningWithoutAHold) {
    fs::path top = test::freshFolder("bad-roots");
    fs::create_directories(top / "shared");
    fs::create_directories(top / "target");
    fs::create_symlink(top / "target", top / "shared/locks");
    size_t mark = logMark();
    EXPECT_EQ(QXUpdate::holdInstallationLock(bundle_, (top / "shared/locks").string()), std::nullopt);
    EXPECT_EQ(QXUpdate::holdState(), QXUpdate::HoldState::idle);
    QXUpdate::traceSync("barrier");
    EXPECT_NE(logSince(mark).find("the installation lock cannot be used (" + (top / "shared/locks").string() +
                                  " is a link or a file, not a folder); this copy is announced only by its process"),
              std::string::npos)
        << logSince(mark);

    // A lock "file" that is a folder.
    fs::create_directories(QXUpdate::installLockPath(bundle_, root_));
    mark = logMark();
    EXPECT_EQ(QXUpdate::holdInstallationLock(bundle_, root_), std::nullopt);
    EXPECT_EQ(QXUpdate::holdState(), QXUpdate::HoldState::idle);
    QXUpdate::traceSync("barrier");
    std::string log = logSince(mark);
    EXPECT_TRUE(log.find("is not a regular file; this copy is announced only by its process") != std::string::npos ||
                log.find("cannot open the installation lock") != std::string::npos)
        << log;
}

TEST_F(HoldTest, WaitsBesideAnInstallAndHoldsTheFileThatReplacedTheLock) {
    std::string path = QXUpdate::installLockPath(bundle_, root_);
    ASSERT_EQ(SwapPaths::lockRootRefusal(root_), std::nullopt);
    auto helper = std::make_unique<LockHolder>(path);
    ASSERT_TRUE(helper->held());
    ino_t before = statOf(path).st_ino;
    size_t mark = logMark();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(QXUpdate::holdInstallationLock(bundle_, root_), path);
    // Not blocked by the install.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(QXUpdate::holdState(), QXUpdate::HoldState::beingTaken);
    // The install replaces the lock file, then lets go.
    writeFile(path + ".new", "");
    fs::rename(path + ".new", path);
    helper->release();
    ASSERT_TRUE(waitFor([] { return QXUpdate::holdState() == QXUpdate::HoldState::held; }));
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
    ASSERT_EQ(SwapPaths::lockRootRefusal(root_), std::nullopt);
    auto first = std::make_unique<LockHolder>(path);
    ASSERT_TRUE(first->held());
    size_t mark = logMark();
    EXPECT_EQ(QXUpdate::holdInstallationLock(bundle_, root_), path);
    // A second install replaces the file and holds the new one before the
    // first lets go; then it replaces that one too.
    writeFile(path + ".2", "");
    fs::rename(path + ".2", path);
    auto second = std::make_unique<LockHolder>(path);
    ASSERT_TRUE(second->held());
    first->release();
    ASSERT_TRUE(waitFor([&] { return logSince(mark).find("opening it once more") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    writeFile(path + ".3", "");
    fs::rename(path + ".3", path);
    second->release();
    ASSERT_TRUE(waitFor([] { return QXUpdate::holdState() == QXUpdate::HoldState::idle; }));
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
