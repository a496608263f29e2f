// The household library pane's model: its rules on small fixtures, and its
// remembered reads against the plain rules over random libraries.
#include <gtest/gtest.h>

#include <random>

#include "MediaShell/LibraryViewModel.hpp"
#include "MeshRows.hpp"

namespace orlen {
namespace {

using test::meshEntry;
using test::peerIds;

using Mode = LibraryViewModel::Mode;
using Status = LibraryViewModel::PeerStatus;

// Each library built here has the same base address, so the tests that use this tell libraries
// apart by name and contents alone.
PeerLibrary library(std::string peer, std::vector<MeshEntry> entries) {
    return {peer, "http://10.0.0.9:7070", std::move(entries)};
}

// The record's own key comes from the same ProgressPolicy::key call that the tests use for their
// map keys, so the two agree. By default a record is an unfinished video updated at time 0, and
// its title is always "t".
PlaybackProgress record(const std::string& peer, const std::string& id, double position, double duration,
                        std::string kind = "video", double updatedAt = 0, bool finished = false) {
    return {ProgressPolicy::key(peer, id), peer, id, "t", std::move(kind), position, duration, updatedAt, finished};
}

std::vector<std::string> names(const std::vector<Status>& rows) {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.name);
    return out;
}

TEST(LibraryViewModel, StartsEmpty) {
    LibraryViewModel model;
    EXPECT_TRUE(model.visibleItems().empty());
    EXPECT_TRUE(model.keepWatching().empty());
    EXPECT_EQ(model.summary(), "0 items \u00b7 0 of 0 libraries online");
    EXPECT_EQ(model.mode(), Mode::all);
    EXPECT_EQ(model.counts("Den"), 0);
}

TEST(LibraryViewModel, ModesByRawValue) {
    // Raw value and mode must round-trip for each listed mode. The two refusals below show that
    // the way back is an exact match, case included.
    for (Mode m : LibraryViewModel::allModes) EXPECT_EQ(LibraryViewModel::modeFromRaw(LibraryViewModel::rawValue(m)), m);
    EXPECT_EQ(LibraryViewModel::rawValue(Mode::music), "music");
    EXPECT_FALSE(LibraryViewModel::modeFromRaw("Music"));
    EXPECT_FALSE(LibraryViewModel::modeFromRaw(""));
}

TEST(LibraryViewModel, RowsPutReachableFirstThenNamesInCodePointOrder) {
    LibraryViewModel model;
    // The first argument holds the reachable libraries, the second the names of offline ones. Code
    // point order puts Den before attic, since D is 0x44 and a is 0x61. The offline names are
    // sorted on their own after them, so Attic comes below attic although it would sort first in a
    // single list.
    model.update({library("Den", {meshEntry("1", "A"), meshEntry("2", "B", "audio")}), library("attic", {})},
                 {"Basement", "Attic"});
    EXPECT_EQ(model.peerStatus(), (std::vector<Status>{{"Den", true, 2}, {"attic", true, 0}, {"Attic", false, 0},
                                                       {"Basement", false, 0}}));
    // The two items are Den's, as attic is empty. All four rows count as libraries, and two of
    // them are reachable.
    EXPECT_EQ(model.summary(), "2 items \u00b7 2 of 4 libraries online");
    // Nothing is merged, even repeated names; equal names keep their order.
    model.update({library("Den", {meshEntry("1", "A")}), library("Den", {})}, {"Den", "Zed", "\xc3\x89ve", "Eve"});
    // Den appears three times: twice reachable, in the order passed, and once offline. The
    // accented name starts at U+00C9, above Z at U+005A, so it follows Zed instead of standing
    // beside Eve.
    EXPECT_EQ(model.peerStatus(), (std::vector<Status>{{"Den", true, 1}, {"Den", true, 0}, {"Den", false, 0},
                                                       {"Eve", false, 0}, {"Zed", false, 0}, {"\xc3\x89ve", false, 0}}));
    // The offline names make rows but no libraries, so only the two passed as reachable are held.
    EXPECT_EQ(model.libraries().size(), 2u);
}

class HouseholdPane : public ::testing::Test {
protected:
    // The fixture covers the cases the tests lean on: one title in two spellings across two
    // libraries, a kind that is neither video nor audio, a title that merely begins with Track,
    // and a library known only by name.
    void SetUp() override {
        model.update({library("Kitchen Mac", {meshEntry("k1", "Am\xc3\xa9lie"), meshEntry("k2", "Heat"), meshEntry("k3", "Blue", "audio"),
                                              meshEntry("k4", "Notes", "podcast")}),
                      library("Den", {meshEntry("d1", "AM\xc3\x89LIE"), meshEntry("d2", "Tracking Shot"), meshEntry("d3", "Up", "audio")})},
                     {"Attic"});
    }
    LibraryViewModel model;
};

TEST_F(HouseholdPane, ModeAndSearchDecideWhatIsVisibleAndCounted) {
    const std::string many(10000, ' ');
    // Visible items are listed by title across libraries, with case and accents ignored: Amélie
    // twice, Blue, Heat, Notes, Tracking Shot, Up. Of the two equal titles Den's comes first,
    // although Kitchen Mac was passed first. Each search word must occur in the title or the
    // library name, in any order, so " AMÉLIE  kitchen " leaves k1 alone and the counts 1 and 0.
    // The podcast shows in mode all only, which is why Kitchen Mac has 4 items there but 2 videos
    // and 1 music item.
    struct Case {
        Mode mode;
        std::string search;
        std::vector<std::string> visible;
        std::int64_t kitchen, den;
    } cases[] = {
        {Mode::all, "", {"Den/d1", "Kitchen Mac/k1", "Kitchen Mac/k3", "Kitchen Mac/k2", "Kitchen Mac/k4", "Den/d2", "Den/d3"}, 4, 3},
        {Mode::all, many, {"Den/d1", "Kitchen Mac/k1", "Kitchen Mac/k3", "Kitchen Mac/k2", "Kitchen Mac/k4", "Den/d2", "Den/d3"}, 4, 3},
        {Mode::music, "", {"Kitchen Mac/k3", "Den/d3"}, 1, 1},
        {Mode::video, "", {"Den/d1", "Kitchen Mac/k1", "Kitchen Mac/k2", "Den/d2"}, 2, 2},
        {Mode::all, "amelie", {"Den/d1", "Kitchen Mac/k1"}, 1, 1},
        {Mode::all, "\xef\xbd\x81\xef\xbd\x8d\xef\xbd\x85\xef\xbd\x8c\xef\xbd\x89\xef\xbd\x85", {"Den/d1", "Kitchen Mac/k1"}, 1, 1},
        {Mode::all, " AMÉLIE  kitchen ", {"Kitchen Mac/k1"}, 1, 0},
        {Mode::all, "kitchen amelie", {"Kitchen Mac/k1"}, 1, 0},
        {Mode::all, "liekitchen", {}, 0, 0},  // no word runs across title and library name
        {Mode::all, "den", {"Den/d1", "Den/d2", "Den/d3"}, 0, 3},
        {Mode::music, "den", {"Den/d3"}, 0, 1},
        {Mode::all, "heat\tkitchen", {}, 0, 0},  // a tab stays inside its word
        {Mode::all, "\n heat \t", {"Kitchen Mac/k2"}, 1, 0},
        {Mode::video, "zzz", {}, 0, 0},
    };
    // The cases run one after another on the same model, so each also checks that a new mode or
    // search replaces the result read for the case before.
    for (auto& c : cases) {
        model.setMode(c.mode);
        model.setSearch(c.search);
        // The label takes at most 20 characters of the search, or the case with 10,000 spaces
        // would flood a failure message.
        std::string label = std::string(LibraryViewModel::rawValue(c.mode)) + " '" + c.search.substr(0, 20) + "'";
        EXPECT_EQ(peerIds(model.visibleItems()), c.visible) << label;
        EXPECT_EQ(model.counts("Kitchen Mac"), c.kitchen) << label;
        EXPECT_EQ(model.counts("Den"), c.den) << label;
        EXPECT_EQ(model.counts("Attic"), 0) << label;
        // The item number follows the filter while the library numbers do not: "amelie" gives 2
        // items, still with 2 of 3 libraries online.
        EXPECT_EQ(model.summary(), std::to_string(c.visible.size()) + " items \u00b7 2 of 3 libraries online") << label;
        // The static function works from its arguments alone and must give the same list as the
        // member's read.
        EXPECT_EQ(peerIds(LibraryViewModel::visibleItems(model.libraries(), c.mode, c.search)), c.visible) << label;
    }
}

TEST_F(HouseholdPane, TitlesThatNeedAttention) {
    // Very short titles, titles without letters and "track" followed by a number need attention.
    // Length goes by characters as a reader sees them: the e with two combining marks is five
    // bytes and three code points but one character, so it is flagged, while three CJK letters
    // pass. "Track" alone and "Tracking Shot" pass because no number follows the word.
    struct Case {
        std::string title;
        bool needs;
    } cases[] = {
        {"07", true},           {"\xe2\x80\x94", true},  {"__", true},          {"Track 12", true},
        {"Up", true},           {"TRACK 1 - x", true},   {"", true},            {"e\xcc\x81\xcc\x81", true},
        {"\xd9\xa3\xd9\xa4\xd9\xa5", true},  // Arabic-Indic digits
        {"... !!", true},       {"Tracking Shot", false}, {"Heat", false},      {"Track", false},
        {"\xe5\xa4\xa9\xe5\xb0\x8e\xe7\x90\x83", false},  // three CJK letters
        {"\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", true},  // two flags: symbols only
        {"a\xe2\x80\xbf" "b", false},
    };
    for (auto& c : cases) EXPECT_EQ(LibraryViewModel::titleNeedsAttention(c.title), c.needs) << c.title;
    // Only visible items are looked at.
    EXPECT_EQ(peerIds(model.needsAttention()), (std::vector<std::string>{"Den/d3"}));
    // The flagged item, Up, is audio, so video mode hides it and nothing is left to report.
    model.setMode(Mode::video);
    EXPECT_TRUE(model.needsAttention().empty());
}

TEST_F(HouseholdPane, KeepWatchingListsReachableVideosInProgressNewestFirst) {
    // The last four records each miss one condition: a reachable library, an unfinished item, a
    // video, an id the library still holds. They also carry the latest time, 50000, so one that
    // slipped through would stand at the head of the list and fail the comparison.
    model.setWatchState({
        {ProgressPolicy::key("Den", "d1"), record("Den", "d1", 600, 3000, "video", 36000)},          // 10:00
        {ProgressPolicy::key("Kitchen Mac", "k2"), record("Kitchen Mac", "k2", 900, 3000, "video", 39600)},  // 11:00
        {ProgressPolicy::key("Attic", "a1"), record("Attic", "a1", 900, 3000, "video", 50000)},  // not reachable
        {ProgressPolicy::key("Den", "d2"), record("Den", "d2", 3000, 3000, "video", 50000, true)},
        {ProgressPolicy::key("Den", "d3"), record("Den", "d3", 100, 300, "audio", 50000)},
        {ProgressPolicy::key("Kitchen Mac", "gone"), record("Kitchen Mac", "gone", 100, 300, "video", 50000)},
    });
    const std::vector<std::string> want{"Kitchen Mac/k2", "Den/d1"};
    EXPECT_EQ(peerIds(model.keepWatching()), want);
    // Mode and search must not touch this list: music mode with a search that matches nothing
    // still gives both videos.
    model.setMode(Mode::music);
    model.setSearch("nothing at all");
    EXPECT_EQ(peerIds(model.keepWatching()), want);
    EXPECT_EQ(peerIds(LibraryViewModel::keepWatching(model.libraries(), model.watchState())), want);
    // A new watch state shows at the next read.
    model.setWatchState({});
    EXPECT_TRUE(model.keepWatching().empty());
}

TEST_F(HouseholdPane, ProgressAndResumePoints) {
    // Only k2 may resume. 14.9 seconds is too early, 3000 of 3000 is the end even without the
    // finished flag, and that flag rules out k1 although its position is the same 600 as k2's. An
    // item without a record, such as k3, starts at 0.
    model.setWatchState({
        {ProgressPolicy::key("Den", "d1"), record("Den", "d1", 14.9, 3000)},
        {ProgressPolicy::key("Den", "d2"), record("Den", "d2", 3000, 3000)},
        {ProgressPolicy::key("Kitchen Mac", "k1"), record("Kitchen Mac", "k1", 600, 3000, "video", 0, true)},
        {ProgressPolicy::key("Kitchen Mac", "k2"), record("Kitchen Mac", "k2", 600, 3000)},
    });
    std::map<std::string, double> want{{"Den/d1", 0}, {"Den/d2", 0}, {"Kitchen Mac/k1", 0}, {"Kitchen Mac/k2", 600},
                                       {"Kitchen Mac/k3", 0}};
    for (auto& item : model.visibleItems()) {
        auto name = item.peer + "/" + item.entry.id;
        // This check has to come before want[name], which would insert a 0 for an item the table
        // leaves out and turn it into an expectation.
        if (!want.contains(name)) continue;
        EXPECT_EQ(model.resumePoint(item), want[name]) << name;
    }
    // The library exists but the item has no record. Progress is then a null pointer, and the
    // resume point must cope with that and give 0.
    UnifiedItem unknown{"Den", meshEntry("none", "None"), "", {}};
    EXPECT_EQ(model.progress(unknown), nullptr);
    EXPECT_EQ(model.resumePoint(unknown), 0);
}

TEST(LibraryViewModel, CloudLibrariesAreTheOnesNamedCloud) {
    LibraryViewModel family;
    family.update({library("Dropbox", {}), library("Den", {})}, {"Attic"});
    EXPECT_EQ(names(family.familyPeers()), (std::vector<std::string>{"Den", "Dropbox", "Attic"}));
    EXPECT_TRUE(family.cloudPeers().empty());

    // The cloud name is composed and the library's name decomposed, yet they match, and the row
    // keeps the library's own spelling. Case does matter: the offline "dropbox" stays with the
    // family.
    LibraryViewModel model({"Dropbox", "Caf\xc3\xa9"});
    model.update({library("Dropbox", {meshEntry("x", "Song", "audio")}), library("Den", {}), library("Cafe\xcc\x81", {})},
                 {"Attic", "dropbox"});
    EXPECT_EQ(names(model.familyPeers()), (std::vector<std::string>{"Den", "Attic", "dropbox"}));
    EXPECT_EQ(names(model.cloudPeers()), (std::vector<std::string>{"Cafe\xcc\x81", "Dropbox"}));
    EXPECT_TRUE(model.isCloud("Caf\xc3\xa9"));
    EXPECT_FALSE(model.isCloud("dropbox"));
    // New cloud names take effect at the next read, without another update of the libraries.
    model.setCloudPeerNames({});
    EXPECT_TRUE(model.cloudPeers().empty());
    // Canonically equal library names count together.
    EXPECT_EQ(model.counts("Dropbox"), 1);
    EXPECT_EQ(model.counts("Caf\xc3\xa9"), 0);
}

// Equality of what a reader sees of an item.
testing::AssertionResult sameItems(const std::vector<UnifiedItem>& a, const std::vector<UnifiedItem>& b) {
    if (a.size() != b.size()) return testing::AssertionFailure() << a.size() << " items against " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Items are compared place by place, so the right items in another order fail too.
        if (a[i].peer != b[i].peer || !(a[i].entry == b[i].entry) || a[i].streamURL != b[i].streamURL ||
            a[i].artworkURL != b[i].artworkURL)
            return testing::AssertionFailure() << "item " << i << ": " << a[i].peer << "/" << a[i].entry.id << " against "
                                               << b[i].peer << "/" << b[i].entry.id;
    }
    return testing::AssertionSuccess();
}

TEST(LibraryViewModel, RememberedReadsEqualThePlainRules) {
    // The seed is fixed, so a round that fails comes back on the next run.
    std::mt19937 random(20261214);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // Many words differ only in case, accents, composition or width, which makes equal titles
    // common and puts the order among them to the test. The last literal is split because the a
    // after \xa9 would otherwise be read as part of the hex escape.
    const std::vector<std::string> words{"Heat", "heat", "Am\xc3\xa9lie", "AME\xcc\x81LIE", "Up", "07", "Track 3",
                                         "\xef\xbc\xa8\xef\xbd\x85\xef\xbd\x81\xef\xbd\x94", "Blue", "Zulu", "apple",
                                         "Caf\xc3\xa9", "Kitchen", "den", "__", "S\xc3\xa9" "ance"};
    const std::vector<std::string> peers{"Den", "den", "Kitchen Mac", "Caf\xc3\xa9", "Cafe\xcc\x81", "Dropbox", "Attic"};
    const std::vector<std::string> kinds{"video", "video", "audio", "other"};
    const std::vector<std::string> searches{"", "  ", "heat", "HEAT den", "amelie", "kitchen", "caf", "e", "zz",
                                            "\xef\xbd\x88\xef\xbd\x85", "up 07", " track ", "den\tx"};

    std::vector<PeerLibrary> libraries;
    // Names are drawn with repeats, so two libraries may share one name; their addresses still
    // differ.
    for (int l = 0; l < 6; ++l) libraries.push_back({pick(peers), "http://10.0.0." + std::to_string(l) + ":1", {}});
    // The peer and id of each entry are kept so that the random watch states below refer to items
    // that exist.
    std::vector<std::pair<std::string, std::string>> keys;
    for (int i = 0; i < 2000; ++i) {
        auto& lib = libraries[random() % libraries.size()];
        std::string title = pick(words);
        if (random() % 2) title += " " + pick(words);
        // Some ids repeat within a library: the first item of a key wins.
        auto e = meshEntry("i" + std::to_string(random() % 1500), title, pick(kinds));
        lib.entries.push_back(e);
        keys.emplace_back(lib.peer, e.id);
    }
    LibraryViewModel model({"Dropbox"});
    // Each round changes one input and leaves the others, so a remembered result must be dropped
    // when something it depends on changes and must still be right when nothing did.
    for (int round = 0; round < 60; ++round) {
        switch (random() % 4) {
            case 0: {
                auto cut = libraries;
                // The removal works on a copy, so the full set of libraries is there for later
                // rounds to bring back.
                cut.erase(cut.begin() + static_cast<long>(random() % cut.size()));
                model.update(random() % 2 ? libraries : cut, {pick(peers), "Basement"});
                break;
            }
            case 1: model.setMode(LibraryViewModel::allModes[random() % 3]); break;
            case 2: model.setSearch(pick(searches)); break;
            case 3: {
                LibraryViewModel::WatchState state;
                // Positions run from 0 to 1099 against a duration of 1000, so some lie past the
                // end. With 50 possible times for up to 300 records, ties are frequent and must be
                // ordered alike on both sides. The record's kind is drawn apart from the entry's
                // and may contradict it.
                for (int n = 0; n < 300; ++n) {
                    auto& [peer, id] = keys[random() % keys.size()];
                    double duration = 1000;
                    auto r = record(peer, id, static_cast<double>(random() % 1100), duration, pick(kinds),
                                    static_cast<double>(random() % 50), random() % 5 == 0);
                    state[r.key] = r;
                }
                model.setWatchState(std::move(state));
                break;
            }
        }
        // The static function recomputes the list from the model's present inputs and serves as
        // the yardstick for the reads below.
        auto plain = LibraryViewModel::visibleItems(model.libraries(), model.mode(), model.search());
        ASSERT_TRUE(sameItems(model.visibleItems().copy(), plain)) << "round " << round;
        // Nothing changed since the read above, so this one checks that a repeated read gives the
        // same list.
        ASSERT_TRUE(sameItems(model.visibleItems().copy(), plain)) << "a second read, round " << round;
        ASSERT_TRUE(sameItems(model.keepWatching().copy(), LibraryViewModel::keepWatching(model.libraries(), model.watchState())))
            << "round " << round;
        std::vector<UnifiedItem> attention;
        for (auto& item : plain)
            if (LibraryViewModel::titleNeedsAttention(item.entry.title)) attention.push_back(item);
        ASSERT_TRUE(sameItems(model.needsAttention().copy(), attention)) << "round " << round;
        EXPECT_EQ(model.summary(), LibraryViewModel::summary(plain.size(), model.peerStatus()));
        for (auto& peer : peers) {
            std::int64_t n = 0;
            // The two spellings of Café must count as one library. They are the only names here
            // that begin with "Caf", so the prefix stands in for canonical equality; Den and den
            // stay apart by plain comparison.
            for (auto& item : plain) n += item.peer == peer || (item.peer.find("Caf") == 0 && peer.find("Caf") == 0);
            EXPECT_EQ(model.counts(peer), n) << peer << ", round " << round;
        }
    }
}

}  // namespace
}  // namespace orlen
