// The remote's navigation rules inside the application: the move ladder
// between sidebar, grid and page, the spatial choice of the next box, the pool
// of a page's elements, and the hover aim.
#include <gtest/gtest.h>

#include <algorithm>

#include "ChannelKeys/HoverAim.hpp"
#include "ChannelKeysSelftest/HoverAimSelftest.hpp"
#include "ChannelKeys/RemoteNavPolicy.hpp"
#include "ChannelKeysSelftest/RemoteNavPolicySelftest.hpp"
#include "ChannelKeys/RemoteRailLadder.hpp"
#include "ChannelKeysSelftest/RemoteRailLadderSelftest.hpp"
#include "ChannelKeys/SpatialNav.hpp"
#include "ChannelKeysSelftest/SpatialNavSelftest.hpp"
#include "SiriRemoteUsages.hpp"

using namespace orlen;
using LadderPlace = RemoteRailLadder::Place;
using Move = RemoteRailLadder::Move;
using NavTarget = SpatialNav::Target;
using Direction = SpatialNav::Direction;
using Item = RemoteNavPolicy::Item;
using Video = RemoteNavPolicy::Video;
using Rect = HoverAim::Rect;
using Hit = HoverAim::Hit;
using Aim = HoverAim::Aim;

namespace {
using test::hasLine;
// Reduces the answer to its id, so a failure prints a number and "no target" remains an empty
// optional.
std::optional<int> idOf(const std::optional<NavTarget>& t) { return t ? std::optional<int>(t->id) : std::nullopt; }
// Fills the last field with an empty string, since the cases here vary only box, label, kind and
// whether the element can be pressed.
Item item(int id, double x, double y, double w, double h, std::string label, std::string kind, bool actionable) {
    return {{id, x, y, w, h, std::move(label)}, std::move(kind), actionable, ""};
}
// Keeps the order, so comparisons against these ids check the sequence as well as the selection.
std::vector<int> ids(const std::vector<NavTarget>& targets) {
    std::vector<int> out;
    for (auto& t : targets) out.push_back(t.id);
    return out;
}
}  // namespace

TEST(RemoteNavRules, SelftestsHold) {
    EXPECT_EQ(RemoteRailLadderSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(SpatialNavSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(RemoteNavPolicySelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(HoverAimSelftest::selftest(), std::vector<std::string>{});
}

// Each self-test runs with one rule replaced and must name the damage. That guards against a
// self-test that passes whatever it is given.
TEST(RemoteNavRules, SelftestsNameBrokenRules) {
    // Along-axis distance alone decides (no tie band): the offset rows drift.
    auto noBand = SpatialNavSelftest::selftest([](auto& c, Direction d, auto& t, std::optional<double> a) {
        // The last argument is the width of the tie band. No gap between two distances can be as
        // small as -1, so nothing counts as a tie and the cross distance loses its say.
        return SpatialNav::next(c, d, t, a, -1);
    });
    EXPECT_TRUE(hasLine(noBand, "row memory: two rows down landed on r2c1, wanted r2c2")) << testing::PrintToString(noBand);
    // Discards the remembered cross position. After passing through an offset row, the second
    // press then has only the current box to go by and ends in the wrong column.
    auto noAnchor = SpatialNavSelftest::selftest([](auto& c, Direction d, auto& t, std::optional<double>) {
        return SpatialNav::next(c, d, t, std::nullopt);
    });
    EXPECT_TRUE(hasLine(noAnchor, "row memory: two rows down landed on r2c1, wanted r2c2")) << testing::PrintToString(noAnchor);

    auto rules = RemoteNavPolicy::standardRules();
    // Widens the real rule by a single label and leaves the rest intact, so exactly one complaint
    // is expected.
    rules.isPrimary = [](std::string_view l) {
        return RemoteNavPolicy::isPrimaryLabel(l) || RemoteNavPolicy::normalize(l) == "watch party";
    };
    auto party = RemoteNavPolicySelftest::selftest(rules);
    EXPECT_EQ(party, std::vector<std::string>{
                         "decoy, \"Watch Party\" is an invitation to other people and read as a play control"});
    // Starts again from the standard rules; otherwise the widened play rule would still be active
    // and add its own complaint.
    rules = RemoteNavPolicy::standardRules();
    // Returns the label unchanged, so "HomeHome" reaches the checks still doubled.
    rules.undoubled = [](std::string_view l) { return std::string(l); };
    auto doubled = RemoteNavPolicySelftest::selftest(rules);
    EXPECT_TRUE(hasLine(doubled, "decoy, the doubled Home link stayed doubled or arrived twice: [\"HomeHome\"]"))
        << testing::PrintToString(doubled);
    EXPECT_TRUE(hasLine(doubled, "control, \"My ListMy List\" was not read once"));

    // Wrong inside the grid and on a page, but right at the grid's left edge, which is why no
    // complaint about the edge is expected.
    auto leftAlwaysEnters = RemoteRailLadderSelftest::selftest([](std::string_view verb, const LadderPlace& p) {
        return verb == "left" ? Move::of(Move::Kind::enterRail) : RemoteRailLadder::move(verb, p);
    });
    EXPECT_EQ(leftAlwaysEnters, (std::vector<std::string>{"rail ladder left inside the grid: got enterRail, wanted grid",
                                                          "rail ladder left on a page: got enterRail, wanted page"}));
}

TEST(RemoteNavRules, LadderTable) {
    // One verb with the move wanted in each of four places: inside the grid, at its left edge, in
    // the sidebar, and on a page.
    struct Case {
        const char* verb;
        Move grid, edge, rail, page;
    };
    // Home gives the same move everywhere. In the grid and on a page, nearly everything else is
    // left to that place; the exception is left at the grid's edge, which enters the sidebar.
    const Move home = Move::of(Move::Kind::homeAndEnterRail), grid = Move::of(Move::Kind::grid),
               page = Move::of(Move::Kind::page), exit = Move::of(Move::Kind::exitRail);
    const Case cases[] = {
        {"home", home, home, home, home},
        {"left", grid, Move::of(Move::Kind::enterRail), Move::insideRail("left"), page},
        {"right", grid, grid, exit, page},
        {"back", grid, grid, exit, page},
        {"up", grid, grid, Move::insideRail("Up"), page},
        {"down", grid, grid, Move::insideRail("Down"), page},
        {"select", grid, grid, Move::insideRail("Return"), page},
        {"playPause", grid, grid, Move::insideRail("playPause"), page},
        {"Home", grid, grid, Move::insideRail("Home"), page},
        {"LEFT", grid, grid, Move::insideRail("LEFT"), page},
        {"", grid, grid, Move::insideRail(""), page},
    };
    // Verbs match by exact case. In the sidebar, "up", "down" and "select" become the key names
    // "Up", "Down" and "Return", right and back leave it, and an unknown verb such as "LEFT" or an
    // empty one is passed on unchanged.
    for (auto& c : cases) {
        EXPECT_EQ(RemoteRailLadder::move(c.verb, LadderPlace::grid(false)), c.grid) << c.verb;
        EXPECT_EQ(RemoteRailLadder::move(c.verb, LadderPlace::grid(true)), c.edge) << c.verb;
        EXPECT_EQ(RemoteRailLadder::move(c.verb, LadderPlace::rail()), c.rail) << c.verb;
        EXPECT_EQ(RemoteRailLadder::move(c.verb, LadderPlace::page()), c.page) << c.verb;
    }
    // The self-test's messages are built from such descriptions, so their wording is fixed here.
    EXPECT_EQ(RemoteRailLadder::describe(LadderPlace::grid(true)), "grid(atLeftEdge: true)");
    EXPECT_EQ(RemoteRailLadder::describe(Move::insideRail("Up")), "insideRail(\"Up\")");
}

// The result is optional: text in another case or with a leading space gives no direction instead
// of a nearest guess.
TEST(RemoteNavRules, DirectionsAreExactText) {
    EXPECT_EQ(SpatialNav::direction("left"), Direction::left);
    EXPECT_FALSE(SpatialNav::direction("Left"));
    EXPECT_FALSE(SpatialNav::direction(" up"));
    EXPECT_TRUE(SpatialNav::isVertical(Direction::up));
    EXPECT_FALSE(SpatialNav::isVertical(Direction::right));
}

// Distances run between centres. A box at x 101 has its centre at 151, exactly 1 ahead of 150, and
// does not count; at 101.5 it does.
TEST(RemoteNavRules, SpatialEdges) {
    const NavTarget here{1, 100, 100, 100, 60, "here"};  // centre (150, 130)
    // With nothing in line, ids 2 and 3 lie (500, 300) and (300, 500) away. Their straight-line
    // distances are equal, so the shorter way along the direction decides for 3. In the anchor row
    // both boxes are 125 to the left and 100 off the current row; the anchor at 230 matches the
    // centre of 6.
    struct Case {
        const char* name;
        Direction direction;
        std::vector<NavTarget> targets;
        std::optional<double> anchor;
        std::optional<int> want;
    } cases[] = {
        {"exactly 1 point ahead is not ahead", Direction::right, {here, {2, 101, 100, 100, 60, ""}}, {}, {}},
        {"just over 1 point is", Direction::right, {here, {2, 101.5, 100, 100, 60, ""}}, {}, 2},
        {"nothing in line: the nearest ahead anywhere", Direction::right,
         {here, {2, 600, 400, 100, 60, ""}, {3, 400, 600, 100, 60, ""}}, {}, 3},
        // Along-axis distances 200 and 200.5: a tie, the cross distance decides.
        {"within the tie band", Direction::right, {here, {2, 300, 110, 100, 60, ""}, {3, 300.5, 100, 100, 60, ""}}, {}, 3},
        // 200 and 200.6: the nearer wins outright.
        {"beyond the tie band", Direction::right, {here, {2, 300.6, 100, 100, 60, ""}, {3, 300, 110, 100, 60, ""}}, {}, 3},
        {"beyond the tie band, order swapped", Direction::right, {here, {3, 300, 110, 100, 60, ""}, {2, 300.6, 100, 100, 60, ""}}, {}, 3},
        // The anchor's row wins a tie even off the current row.
        {"anchor picks the row", Direction::left,
         {{5, 0, 0, 50, 60, ""}, {6, 0, 200, 50, 60, ""}, here}, 230, 6},
        {"up from the top row", Direction::up, {here, {2, 100, 300, 100, 60, ""}}, {}, {}},
    };
    // Every target list also contains the starting box, as a page's own list would, and no row
    // expects it back.
    for (auto& c : cases) EXPECT_EQ(idOf(SpatialNav::next(here, c.direction, c.targets, c.anchor)), c.want) << c.name;
    // The first press: top-most, then left-most, then earliest; no targets, nothing.
    EXPECT_EQ(idOf(SpatialNav::next(std::nullopt, Direction::up,
                                    {{1, 50, 10, 10, 10, ""}, {2, 20, 10, 10, 10, ""}, {3, 20, 10, 10, 10, ""}}, 5.0)),
              2);
    EXPECT_EQ(idOf(SpatialNav::next(std::nullopt, Direction::up, {}, std::nullopt)), std::nullopt);
}

TEST(RemoteNavRules, LabelRules) {
    // Invisible characters disappear, outer spaces of any kind, including the no-break space, are
    // trimmed, and letters are lowered.
    EXPECT_EQ(RemoteNavPolicy::normalize("\u200B  Play\u00AD Now\u00A0\n"), "play now");
    // Direction marks and joiners do not count as text, so a label made only of them and spaces
    // ends up empty.
    EXPECT_EQ(RemoteNavPolicy::normalize("\u2066 \u200D \u2069"), "");
    // Lowering must reach beyond ASCII, or accented labels would differ by case.
    EXPECT_EQ(RemoteNavPolicy::normalize("ÉPISODE"), "épisode");
    // A play word must stand as a word of its own, so "Playlist" and "Rewatch" fail while "Play:"
    // passes. A longer label passes only in known forms: "Watch with Ads" does, "Watch Party" does
    // not. A tab between words is not treated as a space.
    struct Case {
        const char* label;
        bool primary;
    } cases[] = {
        {"Play", true}, {"Play:", true}, {"Play,", true}, {"PLAY now", true}, {"Trailer", true},
        {"play\tnow", false}, {"Playlist", false}, {"Player settings", false}, {"Rewatch", false},
        {"Watch Party", false}, {"", false}, {"\u2068 \u2069", false}, {"Watch with Ads", true},
    };
    for (auto& c : cases) EXPECT_EQ(RemoteNavPolicy::isPrimaryLabel(c.label), c.primary) << c.label;
    // The element's kind is "other", so the label alone makes it primary.
    EXPECT_TRUE((Item{{1, 0, 0, 1, 1, "Resume"}, "other", true, ""}).isPrimary());

    // A label is halved only when both halves are identical, case included, and at least two
    // characters long. "aa" therefore stays. Two equal flags are likewise one character twice and
    // stay, while a flag followed by "x", repeated, is halved.
    struct Doubled {
        const char* in;
        const char* out;
    } doubled[] = {
        {"HomeHome", "Home"}, {"abab", "ab"}, {"aa", "aa"}, {"aaa", "aaa"}, {"abcab", "abcab"},
        {"homeHome", "homeHome"},
        // Characters, not bytes: "e" with a combining accent is one.
        {"e\u0301te\u0301t", "e\u0301t"}, {"\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7", "\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7"},
        {"\U0001F1EB\U0001F1F7x\U0001F1EB\U0001F1F7x", "\U0001F1EB\U0001F1F7x"},
    };
    for (auto& d : doubled) EXPECT_EQ(RemoteNavPolicy::undoubled(d.in), d.out) << d.in;
}

// Duplicates are found by equal labels on overlapping boxes, or by nearly equal boxes. The
// stronger of the two survives, in the position of the first.
TEST(RemoteNavRules, MergeKeepsTheStrongerDuplicate) {
    // A wrapper and its actionable card: the card takes the wrapper's place.
    auto merged = RemoteNavPolicy::mergeDuplicates({item(1, 0, 0, 220, 140, "Ozark", "content", false),
                                                    item(2, 90, 0, 50, 20, "Search", "chrome", true),
                                                    item(3, 10, 10, 200, 120, "OzarkOzark", "content", true)});
    // Stops the test here on a wrong count, because the next lines index into the result.
    ASSERT_EQ(merged.size(), 2u);
    // The later card has moved to index 0, ahead of "Search", because it replaces the wrapper in
    // place and is not appended.
    EXPECT_EQ(merged[0].target.id, 3);
    // The doubled label was reduced before comparing; "OzarkOzark" would otherwise not match the
    // wrapper's "Ozark".
    EXPECT_EQ(merged[0].target.label, "Ozark");
    // Never the reverse; equal scores keep the first.
    merged = RemoteNavPolicy::mergeDuplicates({item(1, 10, 10, 200, 120, "Ozark", "content", true),
                                               item(2, 0, 0, 220, 140, "Ozark", "content", false),
                                               item(3, 11, 11, 201, 121, "Other", "content", true)});
    // Two different reasons lead to one result: the second item shares the label but cannot be
    // pressed, and the third has another label but a box only 1 point off in position and size.
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].target.id, 1);
    // Same label side by side: two; boxes within 2 points: one, whatever the labels.
    EXPECT_EQ(RemoteNavPolicy::mergeDuplicates({item(1, 0, 0, 100, 50, "Play", "other", true),
                                                item(2, 100, 0, 100, 50, "Play", "other", true)}).size(), 2u);
    // Nested boxes with empty labels stay apart.
    EXPECT_EQ(RemoteNavPolicy::mergeDuplicates({item(1, 0, 0, 220, 140, "", "other", true),
                                                item(2, 10, 10, 100, 50, "", "other", true)}).size(), 2u);
}

// The pool is the set of elements the remote may move between. These cases cover its fallbacks and
// the change at four cards.
TEST(RemoteNavRules, PoolEdges) {
    EXPECT_TRUE(RemoteNavPolicy::pool({}, 1440).empty());
    // Only menus: the menus.
    EXPECT_EQ(ids(RemoteNavPolicy::pool({item(1, 0, 0, 50, 20, "A", "menu", true), item(2, 60, 0, 50, 20, "B", "menu", false)}, 1440)),
              (std::vector<int>{1, 2}));
    // A zero-size element is cut, but comes back when nothing visible remains.
    EXPECT_EQ(ids(RemoteNavPolicy::pool({item(1, 0, 0, 0, 0, "Play", "other", true)}, 1440)), std::vector<int>{1});
    // Once another element is visible, the zero-size one is no longer brought back.
    EXPECT_EQ(ids(RemoteNavPolicy::pool({item(1, 0, 0, 0, 0, "Play", "other", true), item(2, 10, 10, 50, 20, "Go", "other", true)}, 1440)),
              std::vector<int>{2});
    // Three cards: every actionable non-menu element, in page order.
    std::vector<Item> page{item(1, 0, 0, 60, 20, "Search", "chrome", true), item(2, 70, 0, 60, 20, "Menu", "menu", true)};
    // Cards 200 wide at steps of 240 leave gaps of 40, and their labels differ, so merging does
    // not reduce the count the test depends on.
    for (int k = 0; k < 3; ++k) page.push_back(item(10 + k, 240.0 * k, 300, 200, 120, "T" + std::to_string(k), "content", true));
    page.push_back(item(20, 0, 200, 100, 40, "Play", "other", true));
    // Page order means list order, not position: "Play" sits above the cards but was added last
    // and comes last. The menu entry is dropped.
    EXPECT_EQ(ids(RemoteNavPolicy::pool(page, 0)), (std::vector<int>{1, 10, 11, 12, 20}));
    // Four: primary and pager buttons first, then the cards.
    page.push_back(item(13, 720, 300, 200, 120, "T3", "content", true));
    page.push_back(item(21, 900, 200, 100, 40, "Next page 2", "other", true));
    page.push_back(item(22, 1000, 200, 100, 40, "Next pages", "other", true));
    // With the fourth card, "Search" drops out. "Next page 2" counts as a pager button and "Next
    // pages" does not. Button 21 moves ahead of the cards although it was added after them.
    EXPECT_EQ(ids(RemoteNavPolicy::pool(page, 0)), (std::vector<int>{20, 21, 10, 11, 12, 13}));
}

TEST(RemoteNavRules, FilmEdges) {
    // Only the share of the screen, the ready state and the mute flag vary; the box stays 1000 by
    // 600 at the origin.
    auto video = [](double share, int ready, bool muted) { return Video{0, 0, 1000, 600, share, false, false, false, muted, ready}; };
    EXPECT_FALSE(RemoteNavPolicy::filmVideo({}, {}));
    // Ready state 2 is enough. State 1, used next, is refused even for a full-screen video.
    EXPECT_TRUE(RemoteNavPolicy::filmVideo({video(1, 2, false)}, {}));
    Video loadingFull = video(1, 1, false);
    loadingFull.fullscreen = true;
    EXPECT_FALSE(RemoteNavPolicy::filmVideo({loadingFull}, {}));
    // A muted video must cover at least 0.92 of the screen; 0.91 misses it even when fully loaded.
    EXPECT_FALSE(RemoteNavPolicy::filmVideo({video(0.91, 4, true)}, {}));
    EXPECT_TRUE(RemoteNavPolicy::filmVideo({video(0.92, 4, true)}, {}));
    // With sound at 0.4 to 0.92: three cards outside are fine, four are a browsing page.
    std::vector<Item> cards;
    // At y 700 these cards lie wholly below the video, which ends at 600, so all three count as
    // outside.
    for (int k = 0; k < 3; ++k) cards.push_back(item(k, 240.0 * k, 700, 200, 120, "C", "content", true));
    // Its kind is "other", so it does not add to the card count, and the total stays at three.
    cards.push_back(item(9, 0, 600, 200, 120, "touching the edge", "other", true));
    EXPECT_TRUE(RemoteNavPolicy::filmVideo({video(0.4, 4, false)}, cards));
    cards.push_back(item(3, 0, 600, 200, 120, "touching the edge", "content", true));  // no overlap: edges only touch
    // The list holds five elements now, but four of them are cards, and that number makes it a
    // browsing page.
    EXPECT_FALSE(RemoteNavPolicy::filmVideo({video(0.4, 4, false)}, cards));
    // The first video that passes is the film.
    Video second = video(1, 4, false);
    // The shifted x makes this video distinguishable, so the equality below shows which one was
    // returned. The first in the list covers only 0.1 and is passed over.
    second.x = 5;
    EXPECT_EQ(RemoteNavPolicy::filmVideo({video(0.1, 4, false), second}, {}), second);
}

TEST(RemoteNavRules, HoverEdges) {
    const Rect viewport{0, 0, 1280, 800};
    // Both sides must reach 2 points to count as a size, and 8 to be worth hovering. Each limit is
    // tested on the value itself and just below it.
    EXPECT_TRUE(Rect({0, 0, 2, 2}).hasSize());
    EXPECT_FALSE(Rect({0, 0, 1.9, 2}).hasSize());
    EXPECT_TRUE(Rect({0, 0, 8, 8}).worthHovering());
    EXPECT_FALSE(Rect({0, 0, 8, 7.9}).worthHovering());
    // The upper bound wins in a viewport narrower than 2 points.
    EXPECT_EQ(HoverAim::hoverPoint(Rect{0, 0, 10, 10}, std::nullopt, Rect{0, 0, 1, 800}), (HoverAim::Point{0, 5}));
    // The first box has its centre at (1, 1) and the second at (1, 1.5), so the result shows that
    // the first was used.
    EXPECT_EQ(HoverAim::hoverPoint(Rect{0, 0, 2, 2}, Rect{0, 0, 2, 3}, viewport), (HoverAim::Point{1, 1}));

    // A target is settled when two readings of its box agree. A missing reading on either side
    // cannot agree, and neither can two equal ones that are too thin to have a size.
    EXPECT_FALSE(HoverAim::settled(std::nullopt, Rect{0, 0, 10, 10}));
    EXPECT_FALSE(HoverAim::settled(Rect{0, 0, 10, 10}, std::nullopt));
    EXPECT_FALSE(HoverAim::settled(Rect{0, 0, 1, 10}, Rect{0, 0, 1, 10}));
    // Each edge may differ by less than 1 point: 0.5 and 0.9 pass here, while a shift of exactly 1
    // in the next check does not.
    EXPECT_TRUE(HoverAim::settled(Rect{0.5, 0, 10, 10.9}, Rect{0, 0.9, 10, 10}));
    EXPECT_FALSE(HoverAim::settled(Rect{1, 0, 10, 10}, Rect{0, 0, 10, 10}));

    // The pointer is already on something inside the target, so no move is needed. Hitting an
    // element around the target is not enough.
    EXPECT_FALSE(HoverAim::needsHover(Rect{0, 0, 10, 10}, Hit::insideTarget("svg")));
    EXPECT_TRUE(HoverAim::needsHover(Rect{0, 0, 10, 10}, Hit::aroundTarget("div")));
    // Even a direct hit does not count without a box, or with one only 1 point wide.
    EXPECT_TRUE(HoverAim::needsHover(std::nullopt, Hit::target()));
    EXPECT_TRUE(HoverAim::needsHover(Rect{0, 0, 1, 10}, Hit::target()));

    // An empty label reads "the selection".
    EXPECT_EQ(HoverAim::resolve(std::nullopt, std::nullopt, Hit::noSize(), Hit::noSize(), std::nullopt, "", ""),
              Aim::refuse("could not aim at \"the selection\": it has no size even with the pointer on it"));
    // Here the target has a box, so the refusal changes from failing to aim to declining to press.
    EXPECT_EQ(HoverAim::resolve(Rect{0, 0, 10, 10}, std::nullopt, Hit::noSize(), Hit::nothing(), std::nullopt, "", ""),
              Aim::refuse("did not press \"the selection\": the target has no size is in the way, and pressing it would do something else"));
    // Flips the vertical axis against the screen height: 1080 - 300 = 780.
    EXPECT_EQ(HoverAim::eventY(300, 1080), 780);
}
