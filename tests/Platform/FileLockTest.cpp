// Advisory locks between holders of a file, and the file calls the standard
// library has no word for.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <sys/stat.h>

#include "Platform/Accounts.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/FileTimes.hpp"
#include "Platform/Process.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Kind = FileLock::Kind;

TEST(FileLock, SharedHoldersExcludeAnExclusiveOne) {
    fs::path path = test::freshFolder("locks") / "install.lock";
    // Starts at -1, which no errno equals, so the ENOENT below can only have been written by open.
    int error = -1;
    EXPECT_FALSE(FileLock::open(path, {}, &error));  // not created unless asked
    EXPECT_EQ(error, ENOENT);
    auto first = FileLock::open(path, {.create = true, .mode = 0600});
    auto second = FileLock::open(path, {});
    ASSERT_TRUE(first && second);
    // The holders are separate opens within one process, so the lock has to belong to the open
    // file. One owned by the process, as classic fcntl record locks are, would never conflict with
    // itself here.
    EXPECT_EQ(first->tryLock(Kind::shared), 0);
    EXPECT_EQ(second->tryLock(Kind::shared), 0);
    auto third = FileLock::open(path, {});
    ASSERT_TRUE(third);
    EXPECT_EQ(third->tryLock(Kind::exclusive), EWOULDBLOCK);
    // Both shared locks have to go before the exclusive one can be had. unlock leaves the file of
    // first open, so it can try again below and meet the lock of third.
    first->unlock();
    second.reset();  // closing the file lets its lock go
    EXPECT_EQ(third->lock(Kind::exclusive), 0);
    EXPECT_EQ(first->tryLock(Kind::shared), EWOULDBLOCK);

    auto st = third->status();
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->isRegular());
    EXPECT_EQ(st->owner, Process::userID());
    EXPECT_EQ(third->setMode(0644), 0);
    EXPECT_EQ(FileStatus::of(path)->mode, 0644u);
    // st was taken before the mode changed, so sameFile has to hold for two statuses whose modes
    // differ.
    EXPECT_TRUE(FileStatus::of(path)->sameFile(*st));
}

TEST(FileLock, ALinkIsRefusedWhenAsked) {
    fs::path folder = test::freshFolder("lock-link");
    // write gives back the text of its failure and nothing on success, which is why success is
    // asserted with FALSE.
    ASSERT_FALSE(AtomicFile::write(folder / "real", ""));
    fs::create_symlink(folder / "real", folder / "link");
    int error = 0;
    EXPECT_FALSE(FileLock::open(folder / "link", {.followLinks = false}, &error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_TRUE(FileLock::open(folder / "link", {}));
    // ofEntry describes the name itself, the link; of follows it to the file it names. Code that
    // must notice a link has to ask ofEntry.
    EXPECT_EQ(FileStatus::ofEntry(folder / "link")->type, FileStatus::Type::link);
    EXPECT_EQ(FileStatus::of(folder / "link")->type, FileStatus::Type::regular);
}

TEST(FileLock, FilesInsideAHeldFolderAreNamedRelativeToIt) {
    fs::path top = test::freshFolder("lock-in");
    auto folder = DirectoryHandle::open(top);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->makeFolder("sub", 0700), 0);
    EXPECT_EQ(folder->makeFolder("sub", 0700), EEXIST);
    // 01777 carries the sticky bit above the nine permission bits. A status that kept only 0777
    // would report 777 and fail the next check.
    EXPECT_EQ(folder->setMode(01777), 0);
    EXPECT_EQ(FileStatus::ofEntry(top)->mode, 01777u);
    EXPECT_TRUE(folder->canWriteAndSearch());
    int error = 0;
    auto made = FileLock::openIn(*folder, "made", {.create = true, .exclusive = true, .mode = 0600}, &error);
    ASSERT_TRUE(made);
    // The file made just above is there already, so create together with exclusive has to fail
    // instead of opening it.
    EXPECT_FALSE(FileLock::openIn(*folder, "made", {.create = true, .exclusive = true}, &error));
    EXPECT_EQ(error, EEXIST);
    // The link names a file that exists, so the refusal comes from the link itself and not from a
    // missing target.
    fs::create_symlink(top / "made", top / "link");
    EXPECT_FALSE(FileLock::openIn(*folder, "link", {.followLinks = false}, &error));
    EXPECT_EQ(error, ELOOP);
    // The group set is the one the file already has, which its owner may do without privileges; a
    // group the user is not in would need them.
    EXPECT_EQ(made->setGroup(FileStatus::ofEntry(top / "made")->group), 0);
    EXPECT_EQ(made->setMode(0640), 0);
    EXPECT_EQ(FileStatus::ofEntry(top / "made")->mode, 0640u);
    // The modification time in whole seconds, as set.
    fs::last_write_time(top / "made", fs::file_time_type::clock::now() - std::chrono::hours(2));
    // The clock is read after the file is dated, so the age is 7200 or slightly more. The bounds
    // leave one second below for rounding and sixty above for a slow run.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const auto age = now - FileStatus::ofEntry(top / "made")->modifiedSeconds;
    EXPECT_GE(age, 7199);
    EXPECT_LE(age, 7260);
}

TEST(Accounts, LoginNamesOfKnownAccountsOnly) {
    EXPECT_EQ(Accounts::loginName(0), std::optional<std::string>("root"));
    // Rests on the machine having no account with this number; an unknown number gives an empty
    // answer, not the number as text.
    EXPECT_EQ(Accounts::loginName(4242424), std::nullopt);
}

TEST(FileTimes, BothTimesAreSetOnTheEntryItselfNeverThroughALink) {
    fs::path folder = test::freshFolder("times");
    ASSERT_FALSE(AtomicFile::write(folder / "file", "{"));
    const std::int64_t twoHoursAgo = static_cast<std::int64_t>(std::time(nullptr)) - 7200;
    ASSERT_EQ(FileTimes::setBoth((folder / "file").string(), twoHoursAgo), 0);
    struct stat st{};
    ASSERT_EQ(::lstat((folder / "file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, twoHoursAgo);
    EXPECT_EQ(st.st_atim.tv_sec, twoHoursAgo);

    // A link is aged itself; the file it names keeps its times.
    fs::create_symlink("file", folder / "link");
    // The link gets a time 100 seconds earlier than the file's, so the two checks below tell which
    // of the two entries was changed.
    ASSERT_EQ(FileTimes::setBoth((folder / "link").string(), twoHoursAgo - 100), 0);
    ASSERT_EQ(::lstat((folder / "file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, twoHoursAgo);
    ASSERT_EQ(::lstat((folder / "link").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, twoHoursAgo - 100);

    EXPECT_EQ(FileTimes::setBoth((folder / "missing").string(), twoHoursAgo), ENOENT);
}

TEST(FileSystem, RenameNeverReplacesAndExclusiveCreateNeverFollows) {
    fs::path folder = test::freshFolder("moves");
    ASSERT_FALSE(AtomicFile::write(folder / "a", "a"));
    ASSERT_FALSE(AtomicFile::write(folder / "b", "b"));
    // A plain POSIX rename would replace b without a word. The refusal has to leave both files
    // alone: b still reads "b", and a is still there to be moved to c.
    EXPECT_EQ(FileSystem::renameNoReplace(folder / "a", folder / "b"), EEXIST);
    EXPECT_EQ(AtomicFile::read(folder / "b"), "b");
    EXPECT_EQ(FileSystem::renameNoReplace(folder / "a", folder / "c"), 0);
    EXPECT_EQ(AtomicFile::read(folder / "c"), "a");

    EXPECT_EQ(FileSystem::createExclusive(folder / "marker", 0600), 0);
    EXPECT_EQ(FileSystem::createExclusive(folder / "marker", 0600), EEXIST);
    fs::create_symlink(folder / "elsewhere", folder / "dangling");
    // The link's target does not exist, so a create that followed links would succeed and make
    // "elsewhere" through it. Here the link's own name counts as taken.
    EXPECT_EQ(FileSystem::createExclusive(folder / "dangling", 0600), EEXIST);
    EXPECT_FALSE(fs::exists(folder / "elsewhere"));
    EXPECT_TRUE(FileSystem::canWriteInto(folder));
    EXPECT_FALSE(FileSystem::canWriteInto(folder / "missing"));
}
