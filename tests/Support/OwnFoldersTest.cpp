// The program's own folders: the ones its parts keep their files in, each
// made private as the run starts in a home made with umask 022, one left
// open by an earlier run narrowed with one line, a link in the place of one
// refused.
#include <gtest/gtest.h>

#include "Channels/ChannelSessions.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/PreferenceStores.hpp"
#include "RemoteHost/RemoteLog.hpp"
#include "Support/AppPaths.hpp"
#include "Support/OwnFolders.hpp"
#include "UpdaterService/StagingFolder.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Outcome = PrivateFolder::Outcome;

using test::modeOf;

bool under(const fs::path& path, const std::vector<fs::path>& folders) {
    for (const auto& folder : folders) {
        auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
        if (end == folder.end()) return true;
    }
    return false;
}

// Every folder the parts of the program name for their files lies inside
// one of the own folders, so none is left to the umask.
TEST(OwnFolders, HoldEveryFolderThePartsWriteIn) {
    const auto folders = OwnFolders::list(OwnFolders::Homes::ofUser(), std::nullopt);
    ASSERT_EQ(folders.size(), 6u);
    Defaults defaults("own-folders-test", test::freshFolder("own-prefs"), Defaults::Mode::Memory);
    const AppPaths paths(std::nullopt, Environment::dataHome(), Environment::stateHome());
    const auto layout = ChannelSessions::standardLayout(defaults, false, paths.support());
    for (const fs::path& used :
         {paths.support(), paths.logFolder(), PreferenceStores::userFolder(), layout.dataRoot, layout.cacheRoot,
          fs::path(qx::StagingFolder::defaultRoot()), RemoteLog::defaultFolder(),
          Environment::cacheHome() / "orlen-player"})
        EXPECT_TRUE(under(used, folders)) << used;
    const fs::path support = test::freshFolder("own-support");
    EXPECT_EQ(OwnFolders::list(OwnFolders::Homes::ofUser(), support).back(), support);
}

TEST(OwnFolders, AFreshHomeIsPrivateAnOpenFolderIsNarrowedOnceALinkIsRefused) {
    const mode_t before = ::umask(022);
    const fs::path home = test::freshFolder("own-home");
    const OwnFolders::Homes homes{home / "data", home / "cache", home / "state", home / "config"};
    const auto folders = OwnFolders::list(homes, std::nullopt);
    // An earlier run left the support folder open, and a link stands for the
    // preference folder.
    fs::create_directories(folders[0]);
    fs::permissions(folders[0], fs::perms(0755));
    fs::create_directories(home / "elsewhere");
    fs::create_directories(homes.config);
    fs::create_directory_symlink(home / "elsewhere", folders[5]);

    std::vector<std::string> lines;
    Log::setSink([](std::string_view l, void* into) { static_cast<std::vector<std::string>*>(into)->emplace_back(l); },
                 &lines);
    const auto first = OwnFolders::claim(folders);
    const auto second = OwnFolders::claim(folders);
    Log::setSink(nullptr, nullptr);
    ::umask(before);

    EXPECT_EQ(first, (std::vector<Outcome>{Outcome::tightened, Outcome::made, Outcome::made, Outcome::made,
                                           Outcome::made, Outcome::refused}));
    EXPECT_EQ(second, (std::vector<Outcome>{Outcome::kept, Outcome::kept, Outcome::kept, Outcome::kept, Outcome::kept,
                                            Outcome::refused}));
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(modeOf(folders[i]), 0700u) << folders[i];
    // The XDG folders made on the way are the user's alone too.
    EXPECT_EQ(modeOf(homes.cache), 0700u);
    EXPECT_EQ(modeOf(home / "elsewhere") & 077, 0755u & 077) << "the link was followed";
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Orlen: " + folders[0].string() + " could be read by other users (mode 0755); made private (0700)");
    EXPECT_TRUE(lines[1].starts_with("Orlen: " + folders[5].string() + " is refused: it is a link")) << lines[1];
    EXPECT_EQ(lines[2], lines[1]);
}

}  // namespace
}  // namespace orlen
