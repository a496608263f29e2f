// Where each store's sign-in came from: marks kept per store (a hub maps to
// its parent), settling before a sign-out drops them, disagreeing records,
// the first account taking over file marks, and stored data of the wrong shape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/Defaults.hpp"
#include "SignInSync/SignInProvenance.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {
using nlohmann::json;

// Members are initialised in the order they are declared, so `clock` and `prefs` must stay above
// `record`, which is built from both.
class Provenance : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'800'000'000.0);
    // File mode in a fresh folder, so no marks carry over from another test.
    Defaults prefs{"com.marivone.orlen", test::freshFolder("provenance"), Defaults::Mode::File};
    SignInProvenance record{prefs,
                            [](const std::string& id) {
                                // Two hubs, marvel and pixar, share disneyplus as their parent;
                                // any other id stands for itself.
                                return id == "marvel" || id == "pixar" ? std::string("disneyplus") : id;
                            },
                            clock};
    const std::string alice = "0123456789abcdef01234567";
    const std::string bob = "fedcba9876543210fedcba98";
};

TEST_F(Provenance, AHubsMarkIsItsParentsAndOnlyTheStoreItselfIsSignedOut) {
    record.recordApplied({"marvel"}, alice);
    EXPECT_EQ(prefs.value("orlen.signins.provenance"), json({{"disneyplus", alice}}));
    EXPECT_EQ(record.source("disneyplus"), alice);
    EXPECT_EQ(record.travels("marvel", alice), record.travels("disneyplus", alice));
    EXPECT_FALSE(record.travels("pixar", bob));

    // Moves well past the 120 seconds a mark needs to settle, so the mark surviving the next call
    // can only be due to marvel not being the store itself.
    clock->advance(500);
    record.noteSignedOut({"marvel"});  // uses another's store: leaves the mark
    EXPECT_EQ(record.source("disneyplus"), alice);
    record.noteSignedOut({"disneyplus"});
    EXPECT_FALSE(record.source("disneyplus"));
    // The date goes together with its mark, leaving an empty object under the key.
    EXPECT_EQ(prefs.value("orlen.signins.provenance.at"), json::object());
}

// The limit is inclusive: a sign-out at 119 seconds leaves the mark, one at 120 drops both mark
// and date.
TEST_F(Provenance, AMarkSettlesFor120Seconds) {
    record.recordApplied({"netflix"}, alice);
    clock->advance(119);
    record.noteSignedOut({"netflix"});
    EXPECT_EQ(record.source("netflix"), alice);
    clock->advance(1);
    record.noteSignedOut({"netflix"});
    EXPECT_FALSE(record.source("netflix"));
    EXPECT_FALSE(prefs.value("orlen.signins.provenance.at")->contains("netflix"));
}

TEST_F(Provenance, ASignOutWithNothingToDropWritesNothing) {
    record.noteSignedOut({"netflix"});
    EXPECT_FALSE(prefs.has("orlen.signins.provenance"));
    record.recordApplied({}, alice);
    EXPECT_FALSE(prefs.has("orlen.signins.provenance"));
}

TEST_F(Provenance, DisagreeingRecordsOfOneStoreTravelNowhere) {
    // Written straight to the defaults, because recordApplied() would file both under disneyplus.
    // Folding them on read gives one store two different accounts.
    prefs.set("orlen.signins.provenance", json{{"disneyplus", alice}, {"marvel", bob}});
    EXPECT_EQ(record.source("pixar"), SignInProvenance::conflicting);
    EXPECT_FALSE(record.travels("disneyplus", alice));
    EXPECT_FALSE(record.travels("disneyplus", bob));
    EXPECT_TRUE(record.travels("netflix", bob));  // no mark
    // A mark without a date goes at once; the next write stores the folded form.
    record.noteSignedOut({"disneyplus"});
    EXPECT_EQ(prefs.value("orlen.signins.provenance"), json::object());
}

// Two file marks become alice's, hence 2, while bob's own mark is untouched. The later file mark
// stays as it is, because the first account has already been taken.
TEST_F(Provenance, FileMarksGoToTheFirstAccountOnce) {
    record.recordApplied({"netflix", "hbomax"}, SignInProvenance::fromFile);
    record.recordApplied({"peacock"}, bob);
    EXPECT_FALSE(record.travels("netflix", alice));
    EXPECT_EQ(record.adoptFileMarks(alice), 2);
    EXPECT_TRUE(record.travels("netflix", alice));
    EXPECT_EQ(record.source("peacock"), bob);
    record.recordApplied({"crunchyroll"}, SignInProvenance::fromFile);
    EXPECT_EQ(record.adoptFileMarks(bob), 0);
    EXPECT_EQ(record.source("crunchyroll"), SignInProvenance::fromFile);
}

// Adopting nothing still uses up the one chance, so a later account cannot claim file marks.
TEST_F(Provenance, NoFileMarksStillRecordsTheFirstAccount) {
    EXPECT_EQ(record.adoptFileMarks(alice), 0);
    EXPECT_EQ(prefs.string("orlen.signins.provenance.firstAccount"), alice);
}

// One value that is not a string voids the whole map, so netflix counts as unmarked and travels
// with bob. The next write starts from empty and keeps only peacock.
TEST_F(Provenance, AValueOfAnotherTypeReadsAsNoMarks) {
    prefs.set("orlen.signins.provenance", json{{"netflix", alice}, {"hbomax", 3}});
    EXPECT_TRUE(record.travels("netflix", bob));
    record.recordApplied({"peacock"}, alice);
    EXPECT_EQ(prefs.value("orlen.signins.provenance"), json({{"peacock", alice}}));
}

}  // namespace
}  // namespace orlen
