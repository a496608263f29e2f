/*
 * Pins where an instance keeps its files, and what becomes of the list of root folders when its
 * file is malformed, unreadable or cannot be written. The first test feeds environment maps to
 * SupportVerify::read; most others build AppPaths over a fresh folder, go through Roots::load and
 * Roots::save, and check the disk with AtomicFile. A load that meets a bad file sets it aside as
 * refused-roots.json and yields no roots, so the save after it finds the place free. Saves and
 * writes return a value only on failure, hence the ASSERT_FALSE around them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Platform/AtomicFile.hpp"
#include "Support/AppPaths.hpp"
#include "SupportVerify/SupportVerify.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {
// The paths of a test instance whose support folder is `support`; its data
// and state homes lie beside it.
AppPaths isolatedPaths(const fs::path& support) {
    // Passing a support folder makes this an isolated instance, for which Roots::load offers no
    // default folders. Two support folders with the same parent would get the same data and state
    // homes.
    return AppPaths(support, support.parent_path() / "data", support.parent_path() / "state");
}
}  // namespace

TEST(AppPaths, SupportOverrideNeedsHeadlessOneAndAFolder) {
    const fs::path dir = test::freshFolder("override");
    struct Case {
        // A null pointer leaves the variable out of the map, while "" sets it to nothing; neither
        // may give an override. The value is compared whole, so "1 " with its trailing blank does
        // not count as "1".
        const char* headless;
        const char* support;
        bool overridden;
    } cases[] = {
        {nullptr, dir.c_str(), false}, {"1", "", false},  {"1 ", dir.c_str(), false},
        {"0", dir.c_str(), false},     {"1", nullptr, false}, {"1", dir.c_str(), true},
    };
    for (auto& c : cases) {
        // The test-run variable is set in every case, so the outcome depends on the other two
        // alone.
        EnvMap environment{{"ORLEN_VERIFY_TESTRUN", "1"}};
        if (c.headless) environment[OrlenEnvPolicy::headlessVariable] = c.headless;
        if (c.support) environment[SupportVerify::supportVariable] = c.support;
        const auto override = SupportVerify::read(environment).supportOverride;
        EXPECT_EQ(override.has_value(), c.overridden) << (c.headless ? c.headless : "unset") << " " << (c.support ? c.support : "unset");
        if (override) { EXPECT_EQ(*override, dir); }
    }
}

TEST(AppPaths, TheSupportFolderIsTheOverrideOrTheDataHomesAndComesBackAfterDeletion) {
    const fs::path top = test::freshFolder("paths");
    // Without an override the support folder is "Orlen" inside the data home; with one, the data
    // home plays no part in it. The log folder comes from the state home either way.
    const AppPaths normal(std::nullopt, top / "data", top / "state");
    const AppPaths isolated(top / "own", top / "data", top / "state");
    EXPECT_EQ(normal.support(), top / "data/Orlen");
    EXPECT_EQ(isolated.support(), top / "own");
    for (const AppPaths* paths : {&normal, &isolated}) {
        // The next call of support() has to make the folder again, so callers can write into it
        // without creating it first, even when it was deleted while the program runs.
        fs::remove_all(paths->support());
        EXPECT_TRUE(fs::is_directory(paths->support()));
        EXPECT_EQ(paths->databasePath(), (paths->support() / "library.sqlite").string());
        EXPECT_EQ(paths->progressPath(), (paths->support() / "progress.sqlite").string());
        EXPECT_EQ(paths->rootsFile(), paths->support() / "roots.json");
        EXPECT_EQ(paths->logFolder(), top / "state/Orlen Player/Logs");
        EXPECT_TRUE(fs::is_directory(paths->logFolder()));
    }
}

TEST(Roots, RoundTripWithEscapedSlashes) {
    const AppPaths paths = isolatedPaths(test::freshFolder("roots-rt"));
    EXPECT_TRUE(Roots::load(paths).paths.empty());  // isolated instance: no defaults
    Roots r{{"/media/films", "/home/u/Music"}};
    ASSERT_FALSE(r.save(paths));
    // The text is compared byte for byte: each slash is written as \/ and there are no blanks
    // between the tokens.
    EXPECT_EQ(*AtomicFile::read(paths.rootsFile()), R"({"paths":["\/media\/films","\/home\/u\/Music"]})");
    EXPECT_EQ(Roots::load(paths), r);
    ASSERT_FALSE(AtomicFile::write(paths.rootsFile(), R"({"paths":[]})"));
    EXPECT_TRUE(Roots::load(paths).paths.empty());
}

TEST(Roots, DefaultsAreTheVideosAndMusicFoldersThatExist) {
    // HOME must be set, since a path cannot be built from a null pointer, and it must be a home
    // made for the tests, since Music is deleted with all it holds.
    fs::path home = std::getenv("HOME");
    fs::create_directories(home / "Videos");
    fs::remove_all(home / "Music");
    EXPECT_EQ(Roots::defaultPaths(), std::vector<std::string>{(home / "Videos").string()});
    fs::create_directories(home / "Music");
    EXPECT_EQ(Roots::defaultPaths(), (std::vector<std::string>{(home / "Videos").string(), (home / "Music").string()}));
}

TEST(Roots, ADamagedFileIsSetAsideSoTheNextSaveCannotLoseIt) {
    const AppPaths paths = isolatedPaths(test::freshFolder("roots-bad"));
    // In turn: JSON that breaks off, a string where the list belongs, a list with a number in it,
    // and an object without "paths". One wrong element refuses the whole file, so "/a" is not kept
    // from the third.
    const char* cases[] = {"{\"paths\": [\"/a\", ", R"({"paths": "/a"})", R"({"paths": ["/a", 3]})", R"({"other": []})"};
    for (const char* bad : cases) {
        // The copy from the turn before goes first, so the one read below can only come from this
        // turn's load.
        fs::remove(paths.support() / "refused-roots.json");
        ASSERT_FALSE(AtomicFile::write(paths.rootsFile(), bad));
        EXPECT_TRUE(Roots::load(paths).paths.empty()) << bad;
        EXPECT_EQ(*AtomicFile::read(paths.support() / "refused-roots.json"), bad);
        ASSERT_FALSE(Roots{{"/new"}}.save(paths));
        EXPECT_EQ(*AtomicFile::read(paths.support() / "refused-roots.json"), bad);
    }
}

// A roots file that is there but cannot be read is kept for the user, never
// left where the next save would write over it.
TEST(Roots, AnUnreadableFileIsSetAsideAndTheNextSaveWritesAFreshOne) {
    struct Case {
        const char* name;
        // Called while nothing exists at the path yet. An ASSERT that fails in here returns from
        // the lambda only, and the test body goes on.
        std::function<void(const fs::path&)> spoil;
        bool needsUnprivileged;
    } cases[] = {
        {"a folder in its place",
         [](const fs::path& file) {
             fs::create_directory(file);
             ASSERT_FALSE(AtomicFile::write(file / "kept", "the user's things"));
         },
         false},
        {"a link that leads to itself", [](const fs::path& file) { fs::create_symlink(file.filename(), file); },
         false},
        {"mode 000",
         [](const fs::path& file) {
             ASSERT_FALSE(AtomicFile::write(file, R"({"paths":["\/media\/films"]})"));
             fs::permissions(file, fs::perms::none);
         },
         true},
    };
    for (auto& c : cases) {
        if (c.needsUnprivileged && ::geteuid() == 0) continue;  // root reads any file
        const AppPaths paths = isolatedPaths(test::freshFolder("roots-unreadable"));
        fs::path file = paths.rootsFile(), refused = paths.support() / "refused-roots.json";
        c.spoil(file);
        // symlink_status looks at the entry itself. Following the link that leads to itself would
        // end in an error instead of telling its type.
        auto before = fs::symlink_status(file).type();
        EXPECT_TRUE(Roots::load(paths).paths.empty()) << c.name;
        EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::not_found) << c.name;
        // The entry arrives as what it was: a folder stays a folder and a link stays a link.
        EXPECT_EQ(fs::symlink_status(refused).type(), before) << c.name;
        ASSERT_FALSE(Roots{{"/new"}}.save(paths)) << c.name;
        EXPECT_EQ(Roots::load(paths), Roots{{"/new"}}) << c.name;
        if (before == fs::file_type::directory) EXPECT_EQ(*AtomicFile::read(refused / "kept"), "the user's things");
        else if (before == fs::file_type::regular) {
            // The file was made with no permissions at all, so reading is allowed again before its
            // bytes are compared.
            fs::permissions(refused, fs::perms::owner_read);
            EXPECT_EQ(*AtomicFile::read(refused), R"({"paths":["\/media\/films"]})");
        }
    }
}

TEST(Roots, AFailedSaveIsReported) {
    fs::path dir = test::freshFolder("roots-ro");
    const AppPaths paths = isolatedPaths(dir);
    // No load comes before the save here, so nothing has set the folder aside and the save itself
    // has to report the failure.
    fs::create_directory(dir / "roots.json");  // a folder where the file should go
    EXPECT_TRUE(Roots{{"/x"}}.save(paths).has_value());
}
