// The application's root launched over each state a support folder can be left
// in between the watch ledger and "shows.json": a copy that ended after a pull
// landed and before it saved its shows, one whose older files were never
// imported, a "shows.json" listing a show the ledger no longer follows, and an
// empty ledger. Each copy starts, and Up Next shows what the ledger holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "../Ledger/LedgerFixture.hpp"
#include "App/AppGraph.hpp"
#include "App/InProcessLaunch.hpp"
#include "App/OrlenApp.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/WindowTracker.hpp"
#include "UpNext/EvidenceFiles.hpp"
#include "UpNext/ShowsFile.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// "Dark S1E2, Ozark": what Up Next lists, in its order, with the furthest
// episode seen.
std::string describe(const std::vector<FollowedShow>& shows) {
    std::ostringstream out;
    for (const FollowedShow& s : shows) {
        if (out.tellp() > 0) out << ", ";
        out << s.name;
        if (s.lastSeenSeason && s.lastSeenEpisode) out << " S" << *s.lastSeenSeason << "E" << *s.lastSeenEpisode;
    }
    return out.str();
}

FollowedShow listed(std::int64_t id, const std::string& name) {
    FollowedShow show;
    show.tmdbID = id;
    show.name = name;
    show.channelID = "netflix";
    show.addedHow = "search";
    show.addedAt = 700'000'000;
    return show;
}

// Starts the application over `support` and says what Up Next shows.
// Exits: run inside EXPECT_EXIT.
[[noreturn]] void launchAndTell(const fs::path& support) {
    test::launchAndTell(support, "UP NEXT",
                        [](AppGraph& graph) { return describe(graph.upNext().store().shows.get()); });
}

class LaunchState : public ledgertest::LedgerFixture {
protected:
    // The ledger of this folder (of no account, as a signed-out copy opens it)
    // with its one-time import done while no older file was there.
    std::unique_ptr<MacLedger> importedLedger() {
        auto ledger = make();
        EXPECT_EQ(ledger->migrateIfNeeded(support / ShowsFile::fileName, support / EvidenceRecord::fileName).kind,
                  MacLedger::MigrationResult::Kind::noLegacyFile);
        return ledger;
    }
    // Dark followed, its first season's second episode seen.
    void ledgerFollowsDark() {
        auto ledger = importedLedger();
        ASSERT_TRUE(ledger->follow(1, ledgertest::seed("Dark"))) << ledger->lastLine();
        ASSERT_TRUE(ledger->setEpisodeSeen(1, {1, 2}, true)) << ledger->lastLine();
    }
    void writeShows(const std::vector<FollowedShow>& shows) { write(support / ShowsFile::fileName, ShowsFile::encode(shows)); }
    std::string savedShows() {
        auto shows = ShowsFile::decode(read(support / ShowsFile::fileName));
        return shows ? describe(*shows) : "<unreadable>";
    }
    static std::string shownLine(const std::string& shown) { return "UP NEXT: \\[" + shown + "\\]"; }
};

TEST_F(LaunchState, TheLedgerAheadOfShowsJsonIsShownAndSaved) {
    ledgerFollowsDark();
    writeShows({});
    EXPECT_EXIT(launchAndTell(support), ::testing::ExitedWithCode(0), shownLine("Dark S1E2"));
    EXPECT_EQ(savedShows(), "Dark S1E2") << "the mirror is saved at once";
}

TEST_F(LaunchState, ShowsJsonNotYetImportedIsImportedAndShown) {
    writeShows({listed(7, "Ozark"), listed(1, "Dark")});
    EXPECT_EXIT(launchAndTell(support), ::testing::ExitedWithCode(0), shownLine("Ozark, Dark"));
    // The ledger now holds both: a launch over it alone lists them still, in
    // the ledger's order (the list's own order is this computer's, kept in
    // "shows.json").
    fs::remove(support / ShowsFile::fileName);
    EXPECT_EXIT(launchAndTell(support), ::testing::ExitedWithCode(0), shownLine("Dark, Ozark"));
}

TEST_F(LaunchState, AShowTheLedgerNoLongerFollowsLeavesTheList) {
    ledgerFollowsDark();
    writeShows({listed(7, "Ozark"), listed(1, "Dark")});
    EXPECT_EXIT(launchAndTell(support), ::testing::ExitedWithCode(0), shownLine("Dark S1E2"));
    EXPECT_EQ(savedShows(), "Dark S1E2");
}

TEST_F(LaunchState, AnEmptyLedgerShowsNothing) {
    importedLedger();
    EXPECT_EXIT(launchAndTell(support), ::testing::ExitedWithCode(0), shownLine(""));
    EXPECT_FALSE(fs::exists(support / ShowsFile::fileName)) << "nothing to mirror, nothing written";
}

}  // namespace
}  // namespace orlen
