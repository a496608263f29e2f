#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

#include "Platform/AtomicFile.hpp"
#include "Support/AppPaths.hpp"
#include "support/EnvScope.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {
// Sets (or with nullptr removes) a variable for the life of the object.
using orlen::test::EnvScope;
}  // namespace

TEST(AppPaths, SupportOverrideNeedsHeadlessOneAndAFolder) {
    fs::path dir = test::freshFolder("override");
    fs::path normal = fs::path(std::getenv("XDG_DATA_HOME")) / "Orlen";
    struct Case {
        const char* headless;
        const char* support;
        fs::path want;
    } cases[] = {
        {nullptr, dir.c_str(), normal},
        {"1", "", normal},
        {"1 ", dir.c_str(), normal},
        {"1", dir.c_str(), dir},
    };
    for (auto& c : cases) {
        EnvScope h("ORLEN_VERIFY_HEADLESS", c.headless);
        EnvScope s("ORLEN_SUPPORT_DIR", c.support);
        EXPECT_EQ(AppPaths::support(), c.want);
        EXPECT_TRUE(fs::is_directory(c.want));
    }
}

TEST(AppPaths, SupportFolderComesBackAfterDeletion) {
    EnvScope h("ORLEN_VERIFY_HEADLESS", nullptr);
    fs::remove_all(AppPaths::support());
    EXPECT_TRUE(fs::is_directory(AppPaths::support()));
    EXPECT_EQ(AppPaths::databasePath(), (AppPaths::support() / "library.sqlite").string());
}

TEST(Roots, RoundTripWithEscapedSlashes) {
    EnvScope h("ORLEN_VERIFY_HEADLESS", "1");
    EnvScope s("ORLEN_SUPPORT_DIR", test::freshFolder("roots-rt").c_str());
    EXPECT_TRUE(Roots::load().paths.empty());  // isolated instance: no defaults
    Roots r{{"/media/films", "/home/u/Music"}};
    ASSERT_FALSE(r.save());
    EXPECT_EQ(*AtomicFile::read(AppPaths::rootsFile()), R"({"paths":["\/media\/films","\/home\/u\/Music"]})");
    EXPECT_EQ(Roots::load(), r);
    ASSERT_FALSE(AtomicFile::write(AppPaths::rootsFile(), R"({"paths":[]})"));
    EXPECT_TRUE(Roots::load().paths.empty());
}

TEST(Roots, DefaultsAreTheVideosAndMusicFoldersThatExist) {
    EnvScope h("ORLEN_VERIFY_HEADLESS", nullptr);
    fs::path home = std::getenv("HOME");
    fs::create_directories(home / "Videos");
    fs::remove_all(home / "Music");
    EXPECT_EQ(Roots::defaultPaths(), std::vector<std::string>{(home / "Videos").string()});
    fs::create_directories(home / "Music");
    EXPECT_EQ(Roots::defaultPaths(), (std::vector<std::string>{(home / "Videos").string(), (home / "Music").string()}));
}

TEST(Roots, ADamagedFileIsSetAsideSoTheNextSaveCannotLoseIt) {
    EnvScope h("ORLEN_VERIFY_HEADLESS", "1");
    EnvScope s("ORLEN_SUPPORT_DIR", test::freshFolder("roots-bad").c_str());
    const char* cases[] = {"{\"paths\": [\"/a\", ", R"({"paths": "/a"})", R"({"paths": ["/a", 3]})", R"({"other": []})"};
    for (const char* bad : cases) {
        fs::remove(AppPaths::support() / "refused-roots.json");
        ASSERT_FALSE(AtomicFile::write(AppPaths::rootsFile(), bad));
        EXPECT_TRUE(Roots::load().paths.empty()) << bad;
        EXPECT_EQ(*AtomicFile::read(AppPaths::support() / "refused-roots.json"), bad);
        ASSERT_FALSE(Roots{{"/new"}}.save());
        EXPECT_EQ(*AtomicFile::read(AppPaths::support() / "refused-roots.json"), bad);
    }
}

// A roots file that is there but cannot be read is kept for the user, never
// left where the next save would write over it.
TEST(Roots, AnUnreadableFileIsSetAsideAndTheNextSaveWritesAFreshOne) {
    EnvScope h("ORLEN_VERIFY_HEADLESS", "1");
    struct Case {
        const char* name;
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
        EnvScope s("ORLEN_SUPPORT_DIR", test::freshFolder("roots-unreadable").c_str());
        fs::path file = AppPaths::rootsFile(), refused = AppPaths::support() / "refused-roots.json";
        c.spoil(file);
        auto before = fs::symlink_status(file).type();
        EXPECT_TRUE(Roots::load().paths.empty()) << c.name;
        EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::not_found) << c.name;
        EXPECT_EQ(fs::symlink_status(refused).type(), before) << c.name;
        ASSERT_FALSE(Roots{{"/new"}}.save()) << c.name;
        EXPECT_EQ(Roots::load(), Roots{{"/new"}}) << c.name;
        if (before == fs::file_type::directory) EXPECT_EQ(*AtomicFile::read(refused / "kept"), "the user's things");
        else if (before == fs::file_type::regular) {
            fs::permissions(refused, fs::perms::owner_read);
            EXPECT_EQ(*AtomicFile::read(refused), R"({"paths":["\/media\/films"]})");
        }
    }
}

TEST(Roots, AFailedSaveIsReported) {
    EnvScope h("ORLEN_VERIFY_HEADLESS", "1");
    fs::path dir = test::freshFolder("roots-ro");
    EnvScope s("ORLEN_SUPPORT_DIR", dir.c_str());
    fs::create_directory(dir / "roots.json");  // a folder where the file should go
    EXPECT_TRUE(Roots{{"/x"}}.save().has_value());
}
