// Appends to small shared text files: created private, links and files that
// are not this user's regular files refused, moved aside past a cap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/AppendFile.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}
}  // namespace

TEST(AppendFile, AppendsCreatesAndRefusesLinks) {
    fs::path folder = test::freshFolder("lines");
    fs::path file = folder / "deeper" / "key-events.log";
    ASSERT_TRUE(AppendFile::append(file, "one\n"));
    EXPECT_EQ(modeOf(file), 0600u);
    ASSERT_TRUE(AppendFile::append(file, "two\n"));
    EXPECT_EQ(AtomicFile::read(file), "one\ntwo\n");

    fs::path target = folder / "target.txt";
    ASSERT_FALSE(AtomicFile::write(target, "keep\n"));
    fs::create_symlink(target, folder / "link.log");
    EXPECT_FALSE(AppendFile::append(folder / "link.log", "evil\n"));
    EXPECT_EQ(AtomicFile::read(target), "keep\n");

    // Past its cap the log moves aside and starts again.
    ASSERT_TRUE(AppendFile::append(file, std::string(20, 'x') + "\n", {.cap = 16}));
    EXPECT_EQ(AtomicFile::read(file), std::string(20, 'x') + "\n");
    fs::path old = file;
    old += ".old";
    EXPECT_EQ(AtomicFile::read(old), "one\ntwo\n");
}

TEST(AppendFile, TheCapMovesAsideOnlyWhatWouldGrowPastIt) {
    fs::path file = test::freshFolder("capped") / "report.log";
    fs::path old = file;
    old += ".old";
    ASSERT_TRUE(AppendFile::append(file, "12345\n", {.cap = 12}));
    ASSERT_TRUE(AppendFile::append(file, "67890\n", {.cap = 12}));  // exactly the cap: kept
    EXPECT_FALSE(fs::exists(old));
    ASSERT_TRUE(AppendFile::append(file, "abc\n", {.cap = 12}));
    EXPECT_EQ(AtomicFile::read(old), "12345\n67890\n");
    EXPECT_EQ(AtomicFile::read(file), "abc\n");
    // A second rotation replaces the older copy.
    ASSERT_TRUE(AppendFile::append(file, "0123456789\n", {.cap = 12}));
    EXPECT_EQ(AtomicFile::read(old), "abc\n");
}

TEST(AppendFile, ModeOfANewFileAndFilesThatAreNotRegularAreRefused) {
    fs::path folder = test::freshFolder("refusals");
    mode_t mask = ::umask(022);
    EXPECT_TRUE(AppendFile::append(folder / "shared.log", "x\n", {.mode = 0644}));
    ::umask(mask);
    EXPECT_EQ(modeOf(folder / "shared.log"), 0644u);

    fs::create_directory(folder / "a-folder");
    EXPECT_FALSE(AppendFile::append(folder / "a-folder", "x\n"));
    // A FIFO without a reader would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(AppendFile::append(folder / "fifo", "x\n"));
    // A folder that cannot be made drops the line.
    ASSERT_FALSE(AtomicFile::write(folder / "file", "x"));
    EXPECT_FALSE(AppendFile::append(folder / "file" / "inside.log", "x\n"));
    EXPECT_EQ(AtomicFile::read(folder / "file"), "x");
}

TEST(AppendFile, AnotherUsersFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
    fs::path file = test::freshFolder("owner") / "theirs.log";
    ASSERT_FALSE(AtomicFile::write(file, "theirs\n", 0666));
    ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
    EXPECT_FALSE(AppendFile::append(file, "mine\n"));
    EXPECT_EQ(AtomicFile::read(file), "theirs\n");
}
