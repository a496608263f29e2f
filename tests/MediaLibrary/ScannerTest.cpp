// The folder scanner over real trees in temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "MediaLibrary/Scanner.hpp"
#include "Platform/Log.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders too, so the tests build a tree by naming its files alone. The stream
// closes at the end of the statement. Content with zero bytes has to come as a std::string with an
// explicit length, since a plain literal would end at its first zero.
void write(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Cuts the root off and leaves the slash, so a file in the root reads "/CLIP.MKV". The result is
// sorted, which means that comparisons made with it say nothing about the order of the scan.
std::vector<std::string> relative(const std::vector<MediaItem>& items, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.path.substr(root.string().size()));
    std::sort(out.begin(), out.end());
    return out;
}

// Only the last extension of the last path component counts: "movie.mp4.part" is no film, and the
// dot in the folder "a.b" gives "readme" no extension. A name that is nothing but a dot and a
// word, like ".mp4", has no extension either, while ".clip.mp4" has one.
TEST(MediaKind, ClassifiesByTheLowerCasedLastExtension) {
    struct Case {
        const char* path;
        std::optional<MediaKind> kind;
    } cases[] = {
        {"/m/CLIP.MKV", MediaKind::video},    {"/m/song.FlAc", MediaKind::audio},   {"/m/movie.mp4.part", std::nullopt},
        {"/m/noextension", std::nullopt},     {"/m/a.b/readme", std::nullopt},      {"/m/x.m2ts", MediaKind::video},
        {"/m/.clip.mp4", MediaKind::video},   {"/m/.mp4", std::nullopt},            {"/m/show.ape", MediaKind::audio},
        {"/m/trailing.", std::nullopt},       {"/m/film.mpeg", MediaKind::video},   {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaKinds::classify(c.path), c.kind) << c.path;
    // The sizes are fixed here, so adding or removing an extension has to be matched in this test.
    // The two sets must stay disjoint, or the kind of a file would depend on which set is asked
    // first.
    EXPECT_EQ(MediaKinds::audioExtensions().size(), 11u);
    EXPECT_EQ(MediaKinds::videoExtensions().size(), 14u);
    for (auto e : MediaKinds::audioExtensions()) EXPECT_FALSE(MediaKinds::videoExtensions().contains(e));
    EXPECT_EQ(MediaKinds::fromRawValue("audio"), MediaKind::audio);
    // Unlike extensions, raw values are matched with their case.
    EXPECT_EQ(MediaKinds::fromRawValue("Video"), std::nullopt);
}

class ScannerTree : public ::testing::Test {
protected:
    void SetUp() override {
        root = test::freshFolder("scan");
        write(root / "CLIP.MKV", "12345");
        write(root / "movie.mp4.part", "x");
        write(root / "notes.txt", "x");
        // A folder with the name of a film: it must be entered for its contents and must not be
        // listed itself.
        write(root / "Film.mkv" / "inside.mp4", "x");
        // Three bundle folders, one of them with capitals in its extension. Each holds a file that
        // would be listed if the scanner went in.
        write(root / "x.photoslibrary" / "hidden.mp4", "x");
        write(root / "Lib.TVLibrary" / "hidden.mp4", "x");
        write(root / "Y.app" / "Contents" / "clip.mp4", "x");
        write(root / ".clip.mp4", "x");
        write(root / ".hidden" / "song.mp3", "x");
        // An AppleDouble companion: the magic number, version, then filler.
        write(root / "._clip.mp4", std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + std::string(4088, '\0'));
        // Two names with the "._" prefix whose content is not AppleDouble: one has other bytes,
        // the other ends after two, before the magic number is complete. The prefix alone must not
        // hide a file.
        write(root / "._x.mp4", "not apple double");
        write(root / "._tiny.mp4", std::string("\x00\x05", 2));
        write(root / "elsewhere" / "real.mkv", "x");
        // Links to a file, to a folder under a film's name, to a folder under a plain name, and to
        // nothing. Following any of the first three would list a film twice.
        fs::create_symlink(root / "CLIP.MKV", root / "link.mkv");
        fs::create_symlink(root / "elsewhere", root / "linked.mkv");
        fs::create_symlink(root / "elsewhere", root / "linkdir");
        fs::create_symlink(root / "missing.mkv", root / "dangling.mkv");
        // A FIFO with the name of a song. Opening one for reading blocks until a writer comes, so
        // a scanner that opened files before looking at their type would hang here.
        ASSERT_EQ(::mkfifo((root / "a.mp3").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(ScannerTree, ListsRegularMediaFilesOnlyAndNeverEntersBundlesOrLinks) {
    // Nothing here may block: the FIFO is never opened.
    auto items = Scanner().scan(root);
    // Listed: hidden files, a "._" file that is no AppleDouble companion, and
    // the contents of a folder named like a film.
    std::vector<std::string> expected{"/.clip.mp4",           "/.hidden/song.mp3", "/CLIP.MKV", "/Film.mkv/inside.mp4",
                                      "/._tiny.mp4",          "/._x.mp4",          "/elsewhere/real.mkv"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(relative(items, root), expected);
    auto clip = std::find_if(items.begin(), items.end(), [&](auto& i) { return i.path == (root / "CLIP.MKV").string(); });
    ASSERT_NE(clip, items.end());
    EXPECT_EQ(clip->kind, MediaKind::video);
    EXPECT_EQ(clip->sizeBytes, 5);
    struct stat st {};
    ASSERT_EQ(::stat((root / "CLIP.MKV").c_str(), &st), 0);
    // The stamp keeps the fraction of a second. The tolerance is needed because doubles of this
    // size, near 1.7e9, are about 2.4e-7 apart.
    EXPECT_NEAR(clip->modifiedAt, static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9, 1e-6);
    auto song = std::find_if(items.begin(), items.end(), [](auto& i) { return i.path.ends_with("song.mp3"); });
    ASSERT_NE(song, items.end());
    EXPECT_EQ(song->kind, MediaKind::audio);
}

// Whole vectors are compared without sorting, so two scans of an unchanged tree must agree in
// their order as well as in their items.
TEST_F(ScannerTree, WalksAFolderBeforeItsContentsAndRepeatsItself) {
    auto first = Scanner().scan(root);
    EXPECT_EQ(first, Scanner().scan(root));
    // Every path is absolute and under the root given, even one with a slash
    // at the end.
    auto slashed = Scanner().scan(root.string() + "/");
    EXPECT_EQ(first, slashed);
    for (const auto& i : first) EXPECT_TRUE(i.path.starts_with(root.string() + "/")) << i.path;
}

// A root that can't be walked is no error. A file as root isn't listed as an item, even with a
// media extension.
TEST(Scanner, AMissingRootOrAFileAsRootGivesNothing) {
    auto root = test::freshFolder("scan-missing");
    EXPECT_TRUE(Scanner().scan(root / "nowhere").empty());
    write(root / "file.mkv", "x");
    EXPECT_TRUE(Scanner().scan(root / "file.mkv").empty());
    fs::remove_all(root);
}

TEST(Scanner, NamesThatAreNotUTF8AreLeftOutCountedAndLoggedOnce) {
    auto root = test::freshFolder("scan-bytes");
    // The bytes E9 and E0 stand here without the continuation bytes that UTF-8 demands. Two files
    // are counted: this one, and "vu.mp3", whose own name is fine but whose folder's is not.
    // "readme" is in the same folder but is no media file, so it isn't counted.
    write(root / "caf\xE9.mkv", "x");
    write(root / "d\xE9j\xE0" / "vu.mp3", "x");
    write(root / "d\xE9j\xE0" / "readme", "x");
    write(root / "fine.mkv", "x");
    std::vector<std::string> lines;
    // The lambda captures nothing and gets the vector through the context pointer.
    Log::setSink([](std::string_view line, void* context) { static_cast<std::vector<std::string>*>(context)->emplace_back(line); },
                 &lines);
    auto result = Scanner().scanCounting(root);
    // The sink is taken away before the vector it writes to goes out of scope; a later log line
    // would otherwise write into a dead object.
    Log::setSink(nullptr, nullptr);
    EXPECT_EQ(relative(result.items, root), std::vector<std::string>{"/fine.mkv"});
    EXPECT_EQ(result.notUTF8, 2u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ORLEN_LIBRARY: 2 files under " + root.string() +
                            " have names that are not UTF-8 and were left out");
    fs::remove_all(root);
}

}  // namespace
}  // namespace orlen
