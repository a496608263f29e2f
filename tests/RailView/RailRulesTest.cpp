// The sidebar's rules on plain values: section moves, the highlight's owner,
// which TV channels stand at the top level, and the menu of a channel row.
#include <gtest/gtest.h>

#include "RailView/RailRules.hpp"

using namespace orlen;

namespace {

// Each test hands plain values to the functions of RailRules and compares the answer, so nothing
// here needs a window, a shell or stored state. Cases that differ only in their input sit in a
// table and run through one loop, which names the failing case in its message. The channel tests
// build their lists with channel() and read results back as ids through ids(), so they check order
// as well as membership. kDefault is the section order from which the move cases start.
const std::vector<std::string> kDefault = {"tv", "music", "recent", "comingsoon", "library", "cloud"};

// The dragged section lands on the far side of the target, seen from where it came. "tv" at index
// 0 dropped on "recent" at index 2 ends up after it, giving music, recent, tv; "cloud" from the
// end dropped on "music" ends up before it. A drop that moves nothing, or a key that is not in the
// order, gives nullopt instead of an unchanged list.
TEST(RailRules, SectionMovesLandBeforeAHeaderAboveAndAfterAHeaderBelow) {
    struct Case {
        std::vector<std::string> order;
        std::string dragged, target;
        std::optional<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases = {
        {kDefault, "section:tv", "section:recent", std::vector<std::string>{"music", "recent", "tv", "comingsoon", "library", "cloud"}},
        {{"music", "recent", "tv", "comingsoon", "library", "cloud"}, "section:cloud", "section:music",
         std::vector<std::string>{"cloud", "music", "recent", "tv", "comingsoon", "library"}},
        {kDefault, "section:cloud", "section:cloud", std::nullopt},  // on its own header
        {kDefault, "netflix", "section:tv", std::nullopt},           // a channel row's drag
        {kDefault, "section:nowhere", "section:tv", std::nullopt},
        {kDefault, "section:tv", "section:nowhere", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RailRules::moveSection(c.order, c.dragged, c.target), c.expected) << c.dragged << " onto " << c.target;
    // The hover answer is the bare section key, with the "section:" prefix of the drag text
    // removed.
    EXPECT_EQ(RailRules::sectionHover(std::string("section:tv")), "tv");
    EXPECT_EQ(RailRules::sectionHover(std::nullopt), std::nullopt);
}

// The first flag says the row is lit, the second that the walk is what lights it. With the pointer
// on Video and the walk on Home, Home gets neither flag and Video gets only the first.
TEST(RailRules, ThePointersRowWinsOverTheWalksRowAndKeepsItsClaim) {
    using H = RailRules::Highlight;
    const std::optional<std::string> none;
    EXPECT_EQ(RailRules::highlight("row:Home", none, std::string("row:Home")), (H{true, true}));
    EXPECT_EQ(RailRules::highlight("row:Home", std::string("row:Video"), std::string("row:Home")), (H{false, false}));
    EXPECT_EQ(RailRules::highlight("row:Video", std::string("row:Video"), std::string("row:Home")), (H{true, false}));
    EXPECT_EQ(RailRules::highlight("row:Video", none, none), (H{false, false}));
    // The next row's enter came before this row's leave: the next row keeps it.
    EXPECT_EQ(RailRules::afterLeave(std::string("row:Video"), "row:Music"), "row:Video");
    // Only the row that still holds the claim gives it up on leaving.
    EXPECT_EQ(RailRules::afterLeave(std::string("row:Music"), "row:Music"), std::nullopt);
}

// The name repeats the id, and giving a parent also turns the category from "video" to "hub".
Channel channel(std::string id, std::optional<std::string> parent = std::nullopt) {
    Channel c;
    c.id = id;
    c.name = id;
    c.category = parent ? "hub" : "video";
    c.parentID = std::move(parent);
    return c;
}

std::vector<std::string> ids(const std::vector<Channel>& cs) {
    std::vector<std::string> out;
    for (auto& c : cs) out.push_back(c.id);
    return out;
}

TEST(RailRules, ANestedChannelWhoseParentHasNoRowStandsAtTheTopLevel) {
    // This says only that a channel names a parent; whether that parent has a row is for topLevel
    // to find in the list.
    auto nested = [](const Channel& c) { return c.parentID.has_value(); };
    // "hulu" under a parent on home; "marvel" under one hidden from home; "ghost" under an unknown id.
    const std::vector<Channel> tv = {channel("disneyplus"), channel("hulu", "disneyplus"), channel("marvel", "hidden"),
                                     channel("ghost", "nowhere"), channel("netflix")};
    // Only "hulu" drops out, because "disneyplus" is in the same list; the others keep their
    // order.
    EXPECT_EQ(ids(RailRules::topLevel(tv, nested)), (std::vector<std::string>{"disneyplus", "marvel", "ghost", "netflix"}));
    EXPECT_EQ(ids(RailRules::children(tv[0], tv, nested)), std::vector<std::string>{"hulu"});
    EXPECT_TRUE(RailRules::children(tv[4], tv, nested).empty());
}

// nestedRow picks between pulling out and nesting, and signedIn picks which mark is offered. An
// override adds the automatic detection entry, and a web app adds the last one.
TEST(RailRules, ChannelMenuFollowsNestingAndSignInMarks) {
    using Facts = RailRules::ChannelFacts;
    auto labels = [](const Facts& f) {
        std::vector<std::string> out;
        for (auto& e : RailRules::channelMenu(f)) out.push_back(e.label);
        return out;
    };
    Facts nestedChild{.parentName = "Disney+", .nestedRow = true, .signedIn = true, .hasOverride = true};
    EXPECT_EQ(labels(nestedChild), (std::vector<std::string>{"Pull out from under Disney+", "Mark as not signed in",
                                                             "Detect sign-in automatically", "Remove from home"}));
    Facts badgeChild{.parentName = "Disney+", .nestedRow = false, .hasWebApp = true};
    EXPECT_EQ(labels(badgeChild),
              (std::vector<std::string>{"Nest under Disney+", "Mark as signed in", "Remove from home", "Open the web app"}));
    // noLoginNeeded wins over hasOverride, so no sign-in entry appears, and without a parent name
    // there is no nesting entry either.
    Facts noLogin{.noLoginNeeded = true, .hasOverride = true};
    EXPECT_EQ(labels(noLogin), std::vector<std::string>{"Remove from home"});
}

TEST(RailRules, HeaderTextsCarryTheCountOnlyWhileCollapsed) {
    EXPECT_EQ(RailRules::headerTooltip("TV Channels", false, 4), "Hide tv channels");
    EXPECT_EQ(RailRules::headerTooltip("Recently watched", true, 40), "Show recently watched (40 underneath)");
    EXPECT_EQ(RailRules::headerAccessibility("Cloud", true, 0), "Cloud, collapsed, 0 items");
    // With default counts, "library" still counts 3 and "cloud" keeps its block, while "music" and
    // "recent" have none. "comingsoon" has no count at all, which differs from a count of 0.
    RailRules::Counts counts;
    EXPECT_EQ(RailRules::headerCount("library", counts), 3u);
    EXPECT_EQ(RailRules::headerCount("comingsoon", counts), std::nullopt);
    EXPECT_FALSE(RailRules::blockPresent("music", counts));
    EXPECT_FALSE(RailRules::blockPresent("recent", counts));
    EXPECT_TRUE(RailRules::blockPresent("cloud", counts));
}

TEST(RailRules, LibraryRowCountsAndLooks) {
    struct Case {
        std::string name;
        bool reachable, scanning;
        std::int64_t visible;
        std::string count;
        double opacity;
    };
    for (const auto& c : std::vector<Case>{
             {"Kitchen", true, false, 1, "1 item", 1.0},
             {"Kitchen", true, false, 0, "0 items", 1.0},
             {"Dropbox", true, true, 12, "12 items", 1.0},
             {"Dropbox", false, true, 0, "listing\u2026", 1.0},
             {"Dropbox", false, false, 0, "offline", 0.7},
             {"Kitchen", false, true, 0, "offline", 0.7},  // only the Dropbox library lists
         }) {
        SCOPED_TRACE(c.name + " " + c.count);
        // Listing is worked out first because both the count text and the opacity depend on it. A
        // reachable library shows its number even while scanning, as the case with 12 items shows;
        // listing replaces "offline" only for an unreachable Dropbox.
        const bool listing = RailRules::listing(c.name, c.reachable, c.scanning);
        EXPECT_EQ(RailRules::libraryCount(c.reachable, listing, c.visible), c.count);
        EXPECT_EQ(RailRules::libraryOpacity(c.reachable, listing), c.opacity);
    }
    EXPECT_EQ(RailRules::cloudTooltip("Dropbox", std::nullopt), "Dropbox, through rclone on this computer");
    EXPECT_EQ(RailRules::cloudTooltip("Dropbox", std::string("a@b.test")), "Dropbox, signed in as a@b.test");
    // The account is used for Dropbox alone, so another cloud's tooltip stays its bare name.
    EXPECT_EQ(RailRules::cloudTooltip("OneDrive", std::string("a@b.test")), "OneDrive");
}

TEST(RailRules, TheStripBadgeName) {
    EXPECT_EQ(RailRules::badgeName("Den", "Ada"), "Den");
    EXPECT_EQ(RailRules::badgeName("", "Ada"), "Ada");
    // "Unknown" counts as no name, so the badge stays blank instead of showing a U.
    EXPECT_EQ(RailRules::badgeName("", "Unknown"), "");
    EXPECT_EQ(RailRules::initial("\xC3\xA9mile"), "\xC3\x89");
    EXPECT_EQ(RailRules::initial(""), "");
    // A byte that is not valid UTF-8 gives an empty initial, not a broken character.
    EXPECT_EQ(RailRules::initial("\xFF"), "");
    // The first user-perceived character, upper-cased whole.
    EXPECT_EQ(RailRules::initial("\xC3\x9F" "en"), "SS");
    // The letter and its combining accent are two code points but one character, so both must
    // survive.
    EXPECT_EQ(RailRules::initial("e\xCC\x81mile"), "E\xCC\x81");
}

}  // namespace
