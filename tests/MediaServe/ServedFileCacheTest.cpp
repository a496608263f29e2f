// The files the library server keeps open between requests: used again only
// while the path still names the same regular file, and only for a while.
#include <gtest/gtest.h>

#include <fstream>

#include "MediaServe/ServedFileCache.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

class FileCache : public ::testing::Test {
protected:
    void SetUp() override { folder = test::freshFolder("served-file-cache"); }
    void TearDown() override { fs::remove_all(folder); }
    std::string write(const std::string& name, std::string_view bytes) {
        auto p = folder / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    fs::path folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(FileCache, KeepsAFileOpenOnlyWhileItsPathStillNamesIt) {
    ServedFileCache cache(clock, 4, 1.0);
    auto film = write("film.mkv", "0123456789");
    auto first = cache.open(film);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.open(film), first);

    // Rewritten in place with another size: the same inode, opened anew.
    write("film.mkv", "01234");
    auto rewritten = cache.open(film);
    ASSERT_TRUE(rewritten);
    EXPECT_NE(rewritten, first);
    EXPECT_EQ(rewritten->size(), 5);

    // Swapped for a link, even to a file of the same size: refused as a
    // fresh open refuses it.
    auto other = write("other.mkv", "abcde");
    fs::remove(film);
    fs::create_symlink(other, film);
    EXPECT_FALSE(cache.open(film));
    // Swapped for another regular file.
    fs::remove(film);
    fs::copy_file(other, film);
    auto swapped = cache.open(film);
    ASSERT_TRUE(swapped);
    EXPECT_NE(swapped, rewritten);
    EXPECT_EQ(swapped->realPath(), fs::canonical(film).string());

    EXPECT_FALSE(cache.open((folder / "missing.mkv").string()));
    fs::create_directory(folder / "folder.mkv");
    EXPECT_FALSE(cache.open((folder / "folder.mkv").string()));
}

TEST_F(FileCache, ReopensAfterItsTimeAndDropsTheLeastRecentlyUsed) {
    ServedFileCache cache(clock, 2, 1.0);
    auto a = write("a.mkv", "a"), b = write("b.mkv", "b"), c = write("c.mkv", "c");
    auto fileA = cache.open(a);
    clock->advance(0.125);
    auto fileB = cache.open(b);
    clock->advance(0.125);
    EXPECT_EQ(cache.open(a), fileA);  // a used after b
    clock->advance(0.125);
    cache.open(c);  // b goes
    EXPECT_EQ(cache.size(), 2u);
    clock->advance(0.125);
    EXPECT_EQ(cache.open(a), fileA);
    clock->advance(0.125);
    EXPECT_NE(cache.open(b), fileB);  // reopened, and c went
    EXPECT_EQ(cache.size(), 2u);

    // A second after it was opened, a file is opened again; a deleted file
    // is no longer held once its time is up and any path is asked for.
    clock->advance(0.375);
    EXPECT_NE(cache.open(a), fileA);
    fs::remove(b);
    clock->advance(1.0);
    ASSERT_TRUE(cache.open(a));
    EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace orlen
