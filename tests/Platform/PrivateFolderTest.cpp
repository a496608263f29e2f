// Folders of this user's alone: made 0700 whatever the umask, an open one
// narrowed once and said so, a private one kept without a word, and a link,
// a file or another user's folder in the place of one refused untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "Platform/Log.hpp"
#include "Platform/PrivateFolder.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Outcome = PrivateFolder::Outcome;

using test::modeOf;

struct Lines {
    std::vector<std::string> lines;
    Lines() {
        Log::setSink([](std::string_view l, void* self) { static_cast<Lines*>(self)->lines.emplace_back(l); }, this);
    }
    ~Lines() { Log::setSink(nullptr, nullptr); }
};

// The process's umask for the life of the object.
struct Umask {
    mode_t before;
    explicit Umask(mode_t mask) : before(::umask(mask)) {}
    ~Umask() { ::umask(before); }
};

TEST(PrivateFolder, EachKindOfPlaceByTheTable) {
    const Umask open(022);
    const fs::path root = test::freshFolder("private-folder");
    const fs::path target = root / "elsewhere";
    fs::create_directories(target);
    fs::permissions(target, fs::perms(0755));
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        Outcome outcome;
        unsigned modeAfter;  // of the entry itself (lstat); 0: no check
        bool logged;
    };
    const std::vector<Case> cases = {
        {"missing, with missing levels above", [](const fs::path&) {}, Outcome::made, 0700, false},
        {"a private folder", [](const fs::path& p) { fs::create_directories(p), fs::permissions(p, fs::perms(0700)); },
         Outcome::kept, 0700, false},
        {"owner-only but narrower", [](const fs::path& p) { fs::create_directories(p), fs::permissions(p, fs::perms(0500)); },
         Outcome::kept, 0500, false},
        {"made 755 by another part", [](const fs::path& p) { fs::create_directories(p), fs::permissions(p, fs::perms(0755)); },
         Outcome::tightened, 0700, true},
        {"open to everyone", [](const fs::path& p) { fs::create_directories(p), fs::permissions(p, fs::perms(0777)); },
         Outcome::tightened, 0700, true},
        {"a link to a folder", [&](const fs::path& p) { fs::create_directories(p.parent_path()), fs::create_directory_symlink(target, p); },
         Outcome::refused, 0, true},
        {"a dangling link", [&](const fs::path& p) { fs::create_directories(p.parent_path()), fs::create_symlink(root / "none", p); },
         Outcome::refused, 0, true},
        {"a file", [](const fs::path& p) { test::writeFile(p, "x", fs::perms(0644)); }, Outcome::refused, 0644, true},
        {"another user's folder",
         [](const fs::path& p) {
             fs::create_directories(p), fs::permissions(p, fs::perms(0755));
             ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
         },
         Outcome::refused, 0755, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path place = root / std::to_string(++n) / "deeper" / "Orlen";
        c.make(place);
        Lines log;
        const auto claim = PrivateFolder::claimLogged(place, "T: ");
        EXPECT_EQ(claim.outcome, c.outcome);
        EXPECT_EQ(claim.folder.has_value(), c.outcome != Outcome::refused);
        if (c.modeAfter) { EXPECT_EQ(modeOf(place), c.modeAfter); }
        ASSERT_EQ(log.lines.size(), c.logged ? 1u : 0u);
        if (c.logged) { EXPECT_TRUE(log.lines[0].starts_with("T: " + place.string() + " ")) << log.lines[0]; }
        // Once is enough: the next claim finds it as it left it, silently unless refused.
        Lines again;
        EXPECT_EQ(PrivateFolder::claimLogged(place, "T: ").outcome,
                  c.outcome == Outcome::refused ? Outcome::refused : Outcome::kept);
        EXPECT_EQ(again.lines.size(), c.outcome == Outcome::refused ? 1u : 0u);
    }
    // The levels made above a missing folder are private too; the link's
    // target was never touched.
    EXPECT_EQ(modeOf(root / "1"), 0700u);
    EXPECT_EQ(modeOf(root / "1" / "deeper"), 0700u);
    EXPECT_EQ(modeOf(target), 0755u);
}

TEST(PrivateFolder, TheLinesSayWhatHappened) {
    PrivateFolder::Claim tightened;
    tightened.outcome = Outcome::tightened;
    tightened.modeBefore = 0755;
    EXPECT_EQ(PrivateFolder::line("/h/.local/share/Orlen", tightened),
              "/h/.local/share/Orlen could be read by other users (mode 0755); made private (0700)");
    PrivateFolder::Claim refused;
    refused.outcome = Outcome::refused;
    refused.why = "it is a link, not a folder";
    EXPECT_EQ(PrivateFolder::line("/h/x", refused), "/h/x is refused: it is a link, not a folder; it is left as it is");
    PrivateFolder::Claim kept;
    kept.outcome = Outcome::kept;
    EXPECT_EQ(PrivateFolder::line("/h/x", kept), std::nullopt);
}

}  // namespace
}  // namespace orlen
