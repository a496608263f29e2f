/*
 * Checks how a grid of tiles and a rail of rows show one selection made from a remembered cursor,
 * the pointer and a drag. The first tests call the GridFocus functions with fixed inputs and
 * compare the results. The last test goes the other way: it replaces a function in
 * GridFocus::Rules, passes the rules to GridFocusSelftest::selftest and looks for the complaint
 * that must come back. That shows the self-test is able to fail, which the empty result expected
 * of the real rules cannot show. The tests share no changing state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ChannelKeys/GridFocus.hpp"
#include "ChannelKeysSelftest/GridFocusSelftest.hpp"

using namespace orlen;
using Style = GridFocus::Style;
using Look = GridFocus::Look;

namespace {
// Stands for no cursor, no pointer or no drag, depending on the argument it fills.
const GridFocus::Id none;
std::string s(const char* v) { return v; }

// Matches part of a line, so other complaints and the text around the part do not matter.
bool hasLineWith(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.find(part) != std::string::npos; });
}
}  // namespace

TEST(GridFocus, SelftestHolds) { EXPECT_EQ(GridFocusSelftest::selftest(), std::vector<std::string>{}); }

// After the tile's own id, look takes the cursor, the pointer, the drag and the style, in that
// order.
TEST(GridFocus, LooksInBothStyles) {
    // Cursor only in dim: the selected tile lifts, the rest step back.
    EXPECT_EQ(GridFocus::look("netflix", s("netflix"), none, none, Style::dim), (Look{1, GridFocus::lift, true}));
    // A tile steps back only because another one is selected.
    EXPECT_EQ(GridFocus::look("hulu", s("netflix"), none, none, Style::dim), (Look{GridFocus::dimmed, 1, false}));
    // The pointer wins and does not lift.
    EXPECT_EQ(GridFocus::look("hulu", s("netflix"), s("hulu"), none, Style::dim), (Look{1, 1, true}));
    // The cursor's own tile stops being raised once the pointer is on another tile.
    EXPECT_EQ(GridFocus::look("netflix", s("netflix"), s("hulu"), none, Style::dim).raised, false);
    // A drag or no selection at all: plain.
    EXPECT_EQ(GridFocus::look("netflix", s("netflix"), none, s("hulu"), Style::dim), GridFocus::plain);
    // With nothing selected no tile may dim, or the whole grid would be dark.
    EXPECT_EQ(GridFocus::look("netflix", none, none, none, Style::dim), GridFocus::plain);
    // Enlarge never changes the grid; the pop-out layer carries the selection.
    EXPECT_EQ(GridFocus::look("netflix", s("netflix"), none, none, Style::enlarge), GridFocus::plain);
    // The pointer outranks the cursor here as well. The factor is written out, so changing it
    // means changing this line.
    EXPECT_EQ(GridFocus::popout(s("netflix"), s("hulu"), none, Style::enlarge), (GridFocus::Popout{"hulu", 1.38}));
    // Three reasons for no pop-out: the other style, a drag in progress, and nothing selected.
    EXPECT_FALSE(GridFocus::popout(s("netflix"), none, none, Style::dim));
    EXPECT_FALSE(GridFocus::popout(s("netflix"), none, s("netflix"), Style::enlarge));
    EXPECT_FALSE(GridFocus::popout(none, none, none, Style::enlarge));
}

TEST(GridFocus, AnchorsGrowInwardAtTheEdges) {
    // x follows the column and y the row: 0 at the first, 1 at the last, 0.5 between. Index 5 of
    // 12 in 4 columns is column 1, row 1 of three, hence the middle. Index 2 of 3 is the last tile
    // but not in the last column, so x stays 0.5. A single column is centred across, and an index,
    // column count or tile count that gives no position falls back to the centre.
    struct Case {
        int index, columns, count;
        double x, y;
    } cases[] = {
        {0, 4, 12, 0, 0}, {11, 4, 12, 1, 1}, {5, 4, 12, 0.5, 0.5}, {2, 4, 3, 0.5, 0},
        {3, 4, 4, 1, 0},   // one full row anchors at the top
        {8, 4, 9, 0, 1},   // alone in a short last row
        {2, 1, 5, 0.5, 0.5}, {0, 0, 5, 0.5, 0.5}, {-1, 4, 5, 0.5, 0.5}, {0, 4, 0, 0.5, 0.5},
    };
    for (auto& c : cases)
        EXPECT_EQ(GridFocus::anchor(c.index, c.columns, c.count), (GridFocus::Anchor{c.x, c.y}))
            << c.index << "/" << c.columns << "/" << c.count;
}

TEST(GridFocus, StylesCursorAndRailRows) {
    EXPECT_EQ(GridFocus::stored(s("enlarge")), Style::enlarge);
    // Unset, unknown and wrongly capitalised values all read as dim, so a stored value always
    // yields a style.
    for (auto raw : {GridFocus::Id{}, GridFocus::Id{"dim"}, GridFocus::Id{"Enlarge"}, GridFocus::Id{"banana"}})
        EXPECT_EQ(GridFocus::stored(raw), Style::dim);
    EXPECT_EQ(GridFocus::styleFromRaw("enlarge"), Style::enlarge);
    // Unlike stored, styleFromRaw reports an unknown word as empty instead of choosing dim.
    EXPECT_FALSE(GridFocus::styleFromRaw("banana"));
    // Goes through allStyles, so a style added there is checked for its round trip too.
    for (auto style : GridFocus::allStyles()) EXPECT_EQ(GridFocus::styleFromRaw(GridFocus::rawValue(style)), style);
    EXPECT_EQ(GridFocus::title(Style::dim), "Dim the rest");

    // The flag withholds the cursor from the grid; without it the cursor passes through unchanged.
    EXPECT_FALSE(GridFocus::gridCursor(s("netflix"), true));
    EXPECT_EQ(GridFocus::gridCursor(s("netflix"), false), s("netflix"));

    // The focused row gives up its fill while the pointer is on another row, which keeps the rail
    // to one lit row.
    EXPECT_EQ(GridFocus::railHighlight("ch:a", s("ch:a"), s("ch:b")), 0);
    EXPECT_EQ(GridFocus::railHighlight("ch:b", s("ch:a"), s("ch:b")), GridFocus::railFill);
    EXPECT_EQ(GridFocus::railHighlight("ch:a", s("ch:a"), none), GridFocus::railFill);
    EXPECT_EQ(GridFocus::railHighlight("ch:a", none, none), 0);
}

// Each broken rule must bring out the self-test line that names it.
TEST(GridFocus, SelftestCatchesBrokenRules) {
    // name only labels a failure; line is the part of a complaint that these rules must bring out.
    struct Case {
        const char* name;
        GridFocus::Rules rules;
        const char* line;
    };
    std::vector<Case> cases;
    {
        GridFocus::Rules r;  // every tile stays lit
        r.look = [](auto&, auto&, auto&, auto&, Style) { return Look{1, 1, true}; };
        cases.push_back({"no dimming", r, "decoy: hbomax did not fade back while Netflix was selected (opacity 1)"});
    }
    {
        GridFocus::Rules r;  // the remembered cursor stays bright beside the pointer
        r.look = [](const std::string& id, const GridFocus::Id& cursor, const GridFocus::Id& hovered, auto&, Style st) {
            // With the cursor and the pointer on different tiles, both come out lit.
            bool lit = (cursor && *cursor == id) || (hovered && *hovered == id);
            return st == Style::dim ? Look{lit ? 1 : GridFocus::dimmed, 1, lit} : GridFocus::plain;
        };
        cases.push_back({"two lit", r, "decoy: two tiles were lit at once"});
    }
    {
        GridFocus::Rules r;  // every tile re-renders on each move
        r.look = [](const std::string& id, const GridFocus::Id& cursor, auto&, auto&, Style st) {
            // The opacity depends on the length of the cursor's id: "netflix" adds 0.007 and
            // "disneyplus" 0.010, so moving between them changes every tile.
            double wobble = cursor ? 0.001 * static_cast<double>(cursor->size()) : 0;
            return Look{GridFocus::dimmed + wobble, 1, cursor && *cursor == id};
        };
        cases.push_back({"strobe", r, "re-lit 6 tiles, not 2; held direction would strobe"});
        // The replaced look ignores the style, so the same rules must also trip the check that
        // enlarge leaves the grid alone.
        cases.push_back({"enlarge strobe", r, "enlarge decoy: walking netflix -> disneyplus changed a grid tile"});
    }
    {
        GridFocus::Rules r;
        r.stored = [](const GridFocus::Id&) { return Style::enlarge; };
        cases.push_back({"stored", r, "enlarge: an unset or unknown style did not read as dim"});
    }
    {
        GridFocus::Rules r;  // focus and pointer both lit
        r.railHighlight = [](const std::string& id, const GridFocus::Id& f, const GridFocus::Id& h) {
            return ((f && *f == id) || (h && *h == id)) ? GridFocus::railFill : 0.0;
        };
        cases.push_back({"rail", r, "rail decoy: two sidebar rows were lit at once"});
    }
    {
        GridFocus::Rules r;
        // A rail with no lit row meets "never two at once", so only a check that expects a fill
        // can catch this.
        r.railHighlight = [](auto&, auto&, auto&) { return 0.0; };
        cases.push_back({"rail unlit", r, "rail control: ch:hbomax drew a fill of 0, expected 0.22"});
    }
    for (auto& c : cases) {
        auto lines = GridFocusSelftest::selftest(c.rules);
        // Prints all returned lines, which shows whether the wording changed or the rule went
        // unnoticed.
        EXPECT_TRUE(hasLineWith(lines, c.line)) << c.name << ": " << testing::PrintToString(lines);
    }
}
