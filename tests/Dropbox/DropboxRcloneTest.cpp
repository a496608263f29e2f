// The rclone back end's commands: finding rclone, the include pattern, reading
// "lsjson" output into rows and folder choices, and running a command with a
// time limit (stub scripts and Debian's rclone over an alias remote of a
// fixture tree).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>

#include "Dropbox/RcloneCommand.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
    auto path = folder / name;
    // The stream is a temporary and closes at the end of this statement. The script is therefore
    // complete, and no longer open for writing, when it is run; Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// The processes whose parent is this test process.
std::vector<int> childrenOfThisProcess() {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        // Only directories with all-digit names stand for processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The command name stands in parentheses and may itself contain spaces or a closing one,
        // so the fields are counted from the last. In "12 (a) b) S 7" the state is S and the
        // parent is 7.
        auto close = text.rfind(')');
        // A process that ended since the directory was read leaves empty text and is passed over.
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        int parent;
        rest >> state >> parent;
        // A process that has ended but was not waited for keeps its entry under /proc, so zombies
        // are counted too.
        if (parent == ::getpid()) found.push_back(std::stoi(name));
    }
    return found;
}

TEST(RcloneCommand, TheFirstExecutableCandidateIsUsedAndLookedUpAtEveryRead) {
    auto folder = test::freshFolder("rclone-find");
    auto first = folder / "local" / "rclone", second = folder / "usr" / "rclone";
    std::vector<std::string> candidates{first.string(), second.string()};
    EXPECT_EQ(RcloneCommand::find(candidates), std::nullopt);
    fs::create_directories(second.parent_path());
    script(second.parent_path(), "rclone", "exit 0");
    EXPECT_EQ(RcloneCommand::find(candidates), second.string());
    fs::create_directories(first.parent_path());
    std::ofstream(first) << "not executable";
    // The earlier candidate exists but may not be executed, so the search goes on to the next.
    EXPECT_EQ(RcloneCommand::find(candidates), second.string());
    fs::permissions(first, fs::perms::owner_all);
    // The same list now gives another answer, which shows that no earlier result is remembered.
    EXPECT_EQ(RcloneCommand::find(candidates), first.string());
    fs::remove(first);
    fs::create_directory(first);  // a folder is no executable
    EXPECT_EQ(RcloneCommand::find(candidates), second.string());
    EXPECT_EQ(RcloneCommand::candidates(), (std::vector<std::string>{"/usr/local/bin/rclone", "/usr/bin/rclone"}));
}

TEST(RcloneCommand, TheCommandLinesAskForPlayableFilesOnly) {
    // The patterns are all in lower case. FILM.MKV is found only because the listing command adds
    // --ignore-case.
    EXPECT_EQ(RcloneCommand::includeGlob(),
              "*.{aac,aiff,alac,ape,avi,flac,flv,m2ts,m4a,m4v,mkv,mov,mp3,mp4,mpeg,mpg,ogg,ogv,opus,ts,vob,wav,webm,"
              "wma,wmv}");
    EXPECT_EQ(RcloneCommand::listArguments("Movies/New"),
              (std::vector<std::string>{"lsjson", "dropbox:Movies/New", "-R", "--fast-list", "--files-only",
                                        "--tpslimit", "4", "--ignore-case", "--include",
                                        RcloneCommand::includeGlob()}));
    // An empty folder name stands for the root of the remote, with nothing after the colon.
    EXPECT_EQ(RcloneCommand::choiceArguments(""),
              (std::vector<std::string>{"lsjson", "dropbox:", "--dirs-only", "--tpslimit", "4"}));
}

TEST(RcloneCommand, ListingOutputBecomesRowsOfPlayableFiles) {
    // Five of the nine entries survive. Dropped are the text file, the one without a size, the one
    // whose size is a string and the one without a path. The Path and Size inside "Meta" must not
    // replace those of the entry itself. The size 2500000000 does not fit a signed 32-bit number.
    auto rows = RcloneCommand::rows("Media", R"([
        {"Path":"b/Zeta.mp4","Name":"Zeta.mp4","Size":10,"IsDir":false},
        {"Path":"FILM.MKV","Size":2500000000},
        {"Path":"a/Same.mp3","Size":1},
        {"Path":"notes.txt","Size":3},
        {"Path":"c/Same.flac","Size":2},
        {"Path":"nosize.mp4"},
        {"Path":"textsize.mp4","Size":"12"},
        {"Size":4},
        {"Path":"nested.mp4","Size":5,"Meta":{"Path":"x.txt","Size":"no"}}
    ])");
    ASSERT_TRUE(rows);
    std::vector<DropboxIndex::Row> expected{
        {"Media/FILM.MKV", DropboxIndex::title("FILM.MKV"), "video", 2500000000},
        {"Media/nested.mp4", DropboxIndex::title("nested.mp4"), "video", 5},
        {"Media/a/Same.mp3", DropboxIndex::title("a/Same.mp3"), "audio", 1},
        {"Media/c/Same.flac", DropboxIndex::title("c/Same.flac"), "audio", 2},
        {"Media/b/Zeta.mp4", DropboxIndex::title("b/Zeta.mp4"), "video", 10},
    };
    // The expected rows are ordered by the titles that title() gives, not by hand. The sort has to
    // be stable because both "Same" files have equal titles, and a/ was listed before c/.
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.title < b.title; });
    EXPECT_EQ(*rows, expected);
    // Equal titles keep rclone's order, whichever it was.
    auto swapped = RcloneCommand::rows("M", R"([{"Path":"c/Same.flac","Size":2},{"Path":"a/Same.mp3","Size":1}])");
    ASSERT_TRUE(swapped);
    ASSERT_EQ(swapped->size(), 2u);
    EXPECT_EQ((*swapped)[0].id, "M/c/Same.flac");
    EXPECT_EQ((*swapped)[1].id, "M/a/Same.mp3");
}

TEST(RcloneCommand, OnlyAnArrayOfObjectsIsAListing) {
    // An empty array is a valid listing without rows. That differs from none, which means the
    // output could not be read.
    EXPECT_EQ(RcloneCommand::rows("F", "[]"), std::vector<DropboxIndex::Row>{});
    EXPECT_EQ(RcloneCommand::rows("F", " [ ]\n"), std::vector<DropboxIndex::Row>{});
    // One wrong element spoils the whole listing instead of being skipped, and so do a cut-off end
    // and anything after the array. A partial result could otherwise pass for the full contents of
    // a folder.
    for (const char* bad : {"", "  ", "{}", "5", "\"x\"", "[1]", "[{\"Path\":\"a.mp4\",\"Size\":1}, 2]",
                            "[[{\"Path\":\"a.mp4\",\"Size\":1}]]", "[{\"Path\":\"a.mp4\"", "[] []",
                            "2024/01/01 ERROR : error listing"}) {
        EXPECT_EQ(RcloneCommand::rows("F", bad), std::nullopt) << bad;
        EXPECT_EQ(RcloneCommand::choicePaths("", bad), std::nullopt) << bad;
    }
}

// An output with the reader's room after it is read in place, any other is
// copied first: both read alike, whatever the text.
TEST(RcloneCommand, AListingReadsAlikeWithOrWithoutRoomAfterIt) {
    // The texts cover a name given twice, a path that is a number, a size too large for an
    // integer, a negative size, an escape, trailing data and a cut-off end. Only agreement between
    // the two readings is checked here, not the values.
    for (std::string text : {std::string(R"([{"Path":"a/Film.mkv","Size":7,"Size":9},{"Path":5,"Size":1.9}])"),
                             std::string(R"([{"Path":"b/Song.flac","Size":1e30},{"Path":"c/x.mp4","Size":-3}])"),
                             std::string("[{\"Path\":\"d/Caf\\u00e9.mp4\",\"Size\":2}]"),
                             std::string(R"([{"Path":"e.mp4","Size":1}] [])"), std::string(R"([{"Path":"e.mp4")")}) {
        std::string roomy = text;
        roomy.reserve(text.size() + RcloneCommand::readerPadding);
        // Built from pointer and length so that it does not take over the reserved room.
        std::string tight(text.data(), text.size());
        tight.shrink_to_fit();
        SCOPED_TRACE(text);
        EXPECT_EQ(RcloneCommand::rows("F", roomy), RcloneCommand::rows("F", tight));
        EXPECT_EQ(RcloneCommand::choicePaths("", roomy), RcloneCommand::choicePaths("", tight));
    }
    auto rows = RcloneCommand::rows("F", R"([{"Path":"a/Film.mkv","Size":7,"Size":9},{"Path":"d/Caf\u00e9.mp4","Size":2.9}])");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // This file was listed second but comes first, as the rows are sorted by title.
    EXPECT_EQ((*rows)[0].id, "F/d/Caf\u00e9.mp4") << "escapes are read";
    EXPECT_EQ((*rows)[0].size, 2) << "a fraction is cut";
    EXPECT_EQ((*rows)[1].size, 9) << "the last of a name given twice counts";
}

TEST(RcloneCommand, ChoicePathsCarryTheirParent) {
    const char* listing = R"([{"Path":"Zed","IsDir":true},{"Path":"Alpha"},{"Name":"no path"}])";
    // The order is that of the output, not alphabetical, and an entry without a path is left out.
    // An empty parent adds no slash in front.
    EXPECT_EQ(RcloneCommand::choicePaths("", listing), (std::vector<std::string>{"Zed", "Alpha"}));
    EXPECT_EQ(RcloneCommand::choicePaths("1_non-synced folders", listing),
              (std::vector<std::string>{"1_non-synced folders/Zed", "1_non-synced folders/Alpha"}));
}

TEST(RcloneCommand, FailedFoldersAreJoinedIntoOneSentence) {
    EXPECT_EQ(RcloneCommand::problem({}), std::nullopt);
    EXPECT_EQ(RcloneCommand::problem({"A", "B c"}),
              "Could not list: A, B c (Dropbox may be rate-limiting; the previous listing is kept; try again in a "
              "few minutes).");
}

TEST(RcloneCommand, ACommandGivesItsOutputAndWhetherItExitedWithZero) {
    auto folder = test::freshFolder("rclone-run");
    // A failing command keeps its output, and ok alone tells the failure. What goes to the error
    // stream is not part of the text. The byte FF is not valid UTF-8 and is replaced by U+FFFD,
    // the bytes EF BF BD. A pipe on Linux holds 64 KiB by default, so a reader that waited for the
    // exit before reading 300000 bytes would wait forever.
    struct Case {
        const char* body;
        std::string text;
        bool ok;
    } cases[] = {
        {"echo '[]'", "[]\n", true},
        {"echo '[{\"Path\":\"a.mp4\",\"Size\":1}]'; exit 1", "[{\"Path\":\"a.mp4\",\"Size\":1}]\n", false},
        {"echo noise >&2; printf 'ok'", "ok", true},
        {"printf '\\377x'", "\xEF\xBF\xBDx", true},
        // More than a pipe holds: read while the command runs.
        {"head -c 300000 /dev/zero | tr '\\0' a", std::string(300000, 'a'), true},
    };
    for (const auto& one : cases) {
        // Each round overwrites the same file, which works because run() has waited for the
        // previous command to end.
        auto path = script(folder, "stub", one.body);
        auto output = RcloneCommand::run(path.string(), {}, 30);
        EXPECT_EQ(output.text, one.text) << one.body;
        EXPECT_EQ(output.ok, one.ok) << one.body;
    }
    // A program that cannot be started gives the same kind of result as one that fails, so callers
    // have a single case to handle.
    auto launchFailure = RcloneCommand::run((folder / "missing").string(), {}, 5);
    EXPECT_EQ(launchFailure.text, "");
    EXPECT_FALSE(launchFailure.ok);
    // The space in "a b" does not split it: each element reaches the program as one argument.
    auto arguments = RcloneCommand::run(script(folder, "args", "printf '%s|' \"$@\"").string(), {"a b", "c"}, 5);
    EXPECT_EQ(arguments.text, "a b|c|");
}

TEST(RcloneCommand, ACommandPastItsLimitIsEndedAndReaped) {
    auto folder = test::freshFolder("rclone-limit");
    // With exec the shell is replaced by sleep, so the signal reaches the sleeping process itself
    // and no child is left behind. The second script ignores that signal and keeps looping, so
    // only a kill ends it.
    struct Case {
        const char* body;
    } cases[] = {
        {"echo '[]'; exec sleep 60"},
        // Ignores the terminate signal: killed after the grace.
        {"trap '' TERM; echo '[]'; while :; do sleep 0.1; done"},
    };
    for (const auto& one : cases) {
        // Taken for each case, so children the test process already had do not count.
        auto before = childrenOfThisProcess();
        auto started = std::chrono::steady_clock::now();
        auto output = RcloneCommand::run(script(folder, "slow", one.body).string(), {}, 0.5);
        auto took = std::chrono::steady_clock::now() - started;
        // The "[]" was written before the limit ran out, but it is discarded. Kept, it would read
        // as a valid listing of an empty folder.
        EXPECT_EQ(output.text, "") << one.body;
        EXPECT_FALSE(output.ok) << one.body;
        // Well under the 60 s of the first script, so waiting for it to finish by itself would
        // fail.
        EXPECT_LT(took, std::chrono::seconds(30)) << one.body;
        EXPECT_EQ(childrenOfThisProcess(), before) << one.body;  // nothing left, not even a zombie
    }
}

TEST(RcloneCommand, DebiansRcloneListsAFixtureTreeThroughAnAlias) {
    if (!fs::exists("/usr/bin/rclone")) GTEST_SKIP() << "rclone is not installed";
    auto tree = test::freshFolder("rclone-tree");
    fs::create_directories(tree / "Shows" / "Empty");
    fs::create_directories(tree / "Shows" / "S1");
    std::ofstream(tree / "Shows" / "FILM.MKV") << "1234";
    std::ofstream(tree / "Shows" / "S1" / "Show.S01E02.mp4") << "12";
    std::ofstream(tree / "Shows" / "S1" / "cover.jpg") << "x";
    std::ofstream(tree / "Shows" / "readme.txt") << "x";
    auto config = tree.parent_path() / "rclone-tree.conf";
    // The alias bears the name used in the built arguments, so "dropbox:Shows" leads to the local
    // tree and no network is needed.
    std::ofstream(config) << "[dropbox]\ntype = alias\nremote = " << tree.string() << "\n";
    // The explicit configuration file keeps rclone from reading the one of the user running the
    // test.
    auto withConfig = [&](std::vector<std::string> arguments) {
        arguments.push_back("--config");
        arguments.push_back(config.string());
        return arguments;
    };
    auto listed = RcloneCommand::run("/usr/bin/rclone", withConfig(RcloneCommand::listArguments("Shows")),
                                     RcloneCommand::listLimit);
    ASSERT_TRUE(listed.ok) << listed.text;
    auto rows = RcloneCommand::rows("Shows", listed.text);
    ASSERT_TRUE(rows) << listed.text;
    // The sizes are the byte counts written above, 4 and 2. rclone gives paths relative to the
    // folder it was asked for, and rows() puts "Shows/" back in front. The picture and the text
    // file are filtered out.
    std::vector<DropboxIndex::Row> expected{{"Shows/FILM.MKV", DropboxIndex::title("FILM.MKV"), "video", 4},
                                            {"Shows/S1/Show.S01E02.mp4", DropboxIndex::title("Show.S01E02.mp4"),
                                             "video", 2}};
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.title < b.title; });
    EXPECT_EQ(*rows, expected);
    auto empty = RcloneCommand::run("/usr/bin/rclone", withConfig(RcloneCommand::listArguments("Shows/Empty")),
                                    RcloneCommand::listLimit);
    // A folder without playable files is a success with no rows, not a failed listing.
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(RcloneCommand::rows("Shows/Empty", empty.text), std::vector<DropboxIndex::Row>{});
    auto dirs = RcloneCommand::run("/usr/bin/rclone", withConfig(RcloneCommand::choiceArguments("Shows")),
                                   RcloneCommand::choiceLimit);
    ASSERT_TRUE(dirs.ok);
    auto choices = RcloneCommand::choicePaths("Shows", dirs.text);
    ASSERT_TRUE(choices);
    // Sorted here because the choices keep rclone's own order, which this test does not depend on.
    std::sort(choices->begin(), choices->end());
    EXPECT_EQ(*choices, (std::vector<std::string>{"Shows/Empty", "Shows/S1"}));
}

}  // namespace
}  // namespace orlen
