// Advisory locks between holders of a file, and the file calls the standard
// library has no word for.
#include <gtest/gtest.h>

#include <cerrno>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Process.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Kind = FileLock::Kind;

TEST(FileLock, SharedHoldersExcludeAnExclusiveOne) {
    fs::path path = test::freshFolder("locks") / "install.lock";
    int error = -1;
    EXPECT_FALSE(FileLock::open(path, {}, &error));  // not created unless asked
    EXPECT_EQ(error, ENOENT);
    auto first = FileLock::open(path, {.create = true, .mode = 0600});
    auto second = FileLock::open(path, {});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->tryLock(Kind::shared), 0);
    EXPECT_EQ(second->tryLock(Kind::shared), 0);
    auto third = FileLock::open(path, {});
    ASSERT_TRUE(third);
    EXPECT_EQ(third->tryLock(Kind::exclusive), EWOULDBLOCK);
    first->unlock();
    second.reset();  // closing the file lets its lock go
    EXPECT_EQ(third->lock(Kind::exclusive), 0);
    EXPECT_EQ(first->tryLock(Kind::shared), EWOULDBLOCK);

    auto st = third->status();
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->isRegular());
    EXPECT_EQ(st->owner, Process::userID());
    EXPECT_TRUE(third->setMode(0644));
    EXPECT_EQ(FileStatus::of(path)->mode, 0644u);
    EXPECT_TRUE(FileStatus::of(path)->sameFile(*st));
}

TEST(FileLock, ALinkIsRefusedWhenAsked) {
    fs::path folder = test::freshFolder("lock-link");
    ASSERT_FALSE(AtomicFile::write(folder / "real", ""));
    fs::create_symlink(folder / "real", folder / "link");
    int error = 0;
    EXPECT_FALSE(FileLock::open(folder / "link", {.followLinks = false}, &error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_TRUE(FileLock::open(folder / "link", {}));
    EXPECT_EQ(FileStatus::ofEntry(folder / "link")->type, FileStatus::Type::link);
    EXPECT_EQ(FileStatus::of(folder / "link")->type, FileStatus::Type::regular);
}

TEST(FileSystem, RenameNeverReplacesAndExclusiveCreateNeverFollows) {
    fs::path folder = test::freshFolder("moves");
    ASSERT_FALSE(AtomicFile::write(folder / "a", "a"));
    ASSERT_FALSE(AtomicFile::write(folder / "b", "b"));
    EXPECT_EQ(FileSystem::renameNoReplace(folder / "a", folder / "b"), EEXIST);
    EXPECT_EQ(AtomicFile::read(folder / "b"), "b");
    EXPECT_EQ(FileSystem::renameNoReplace(folder / "a", folder / "c"), 0);
    EXPECT_EQ(AtomicFile::read(folder / "c"), "a");

    EXPECT_EQ(FileSystem::createExclusive(folder / "marker", 0600), 0);
    EXPECT_EQ(FileSystem::createExclusive(folder / "marker", 0600), EEXIST);
    fs::create_symlink(folder / "elsewhere", folder / "dangling");
    EXPECT_EQ(FileSystem::createExclusive(folder / "dangling", 0600), EEXIST);
    EXPECT_FALSE(fs::exists(folder / "elsewhere"));
    EXPECT_TRUE(FileSystem::canWriteInto(folder));
    EXPECT_FALSE(FileSystem::canWriteInto(folder / "missing"));
}
