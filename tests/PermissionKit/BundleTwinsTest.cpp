// The names a copy of the application is listed under, and the names that
// differ from the one shown.
#include "PermissionKit/QXBundleTwins.hpp"

#include <gtest/gtest.h>

#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"

using qx::QXBundleTwins;
namespace fs = std::filesystem;

namespace {

const std::string id = "org.orlenplayer.TwinsTest";

fs::path prefix(const std::string& name, const std::optional<std::string>& entryName, bool program) {
    const auto p = orlen::test::freshFolder("twins") / name;
    fs::create_directories(p);
    if (entryName) {
        EXPECT_EQ(orlen::AtomicFile::write(p / "share/applications" / (id + ".desktop"),
                                           "[Desktop Entry]\nType=Application\nName=" + *entryName +
                                               "\nName[de]=Orlen Spieler\nExec=orlen-player\n"),
                  std::nullopt);
    }
    if (program) {
        EXPECT_EQ(orlen::AtomicFile::write(p / "bin/orlen-player", "", 0755), std::nullopt);
    }
    return p;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(QXBundleTwins, ListedNamesOfAPrefix) {
    EXPECT_EQ(QXBundleTwins::listedNames(prefix("Orlen Player", "Orlen Player", true), id),
              (Names{"Orlen Player", "orlen-player"}))
        << "the folder's name equals the entry's";
    EXPECT_EQ(QXBundleTwins::listedNames(prefix("orlen", std::nullopt, false), id), (Names{"orlen"}))
        << "no entry, no program: the folder's name alone";
    EXPECT_EQ(QXBundleTwins::listedNames(prefix("ÖRLEN-PLAYER", "Örlen-Player", false), id), (Names{"Örlen-Player"}))
        << "the three differ only in case (beyond ASCII too): the entry's spelling";
    EXPECT_EQ(QXBundleTwins::listedNames(prefix("Player", "", true), id), (Names{"orlen-player", "Player"}))
        << "an empty Name= gives nothing";
    EXPECT_EQ(QXBundleTwins::listedNames(prefix("Orlen Beta", "Orlen Player", false).string() + "/", id),
              (Names{"Orlen Player", "Orlen Beta"}))
        << "a trailing slash still names the folder";
}

TEST(QXBundleTwins, NamesDifferingFromTheShownOne) {
    const auto p = prefix("Orlen Beta", "Orlen Player", true);
    const QXBundleTwins twins(p, id);
    EXPECT_TRUE(twins.all().empty()) << "no list holds other copies here";
    EXPECT_EQ(&twins.all(), &twins.all()) << "made once";
    EXPECT_EQ(twins.names("orlen player"), (Names{"orlen-player", "Orlen Beta"}))
        << "the copy's other names, never the shown one in any case";
    EXPECT_EQ(QXBundleTwins::scan(std::nullopt, p), Names{});

    const QXBundleTwins alone(prefix("orlen-player", "ORLEN-PLAYER", true), id);
    EXPECT_TRUE(alone.names("Orlen-Player").empty()) << "all of them equal the shown name";

    // Twins come after the copy's own names, each once without regard to case.
    EXPECT_EQ(QXBundleTwins::differing({"Orlen Player", "orlen-player"}, {"Orlen Nightly", "orlen nightly", "ORLEN-PLAYER"},
                                       "Orlen Player"),
              (Names{"orlen-player", "Orlen Nightly"}));
}
