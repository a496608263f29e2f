// Action lists: the highlight rules, the keys, the layout and the painters.
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "Pictures.hpp"
#include "QXMenuKit/QXActionList.hpp"
#include "QXMenuKit/QXFieldFace.hpp"
#include "QXMenuKit/QXOptionList.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXPanelSurface.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "support/ProgramDisplay.hpp"

// Tests the action list at three levels: its static rules over plain sections, a live list driven
// through press and through its accessible rows, and the pixels its painter leaves. The rule and
// layout tests pass sections straight to static functions. The live tests build a list through
// Recorder, whose callbacks note what ran and how often it was cancelled. The painter tests render
// off screen and read pixels back, against colours worked out from the style or against a second
// rendering of the same drawing.
ORLEN_TEST_FILE_DRAWS();

using namespace qx;

namespace {

// Accessible properties are kept only with an accessibility back end; the
// test one keeps them without a bus.
const bool kTestAccessibility = [] {
    // Static initialisation runs this ahead of the gtk_init_check calls in the tests, because GTK
    // reads the variable when it sets up accessibility. The last argument overwrites a value
    // inherited from the shell.
    setenv("GTK_A11Y", "test", 1);
    return true;
}();

// With no id given, the action goes by its title, so the tests below name rows by title: row("B")
// is found as "B".
QXMenuAction row(const std::string& title, bool disabled = false, std::optional<std::string> id = std::nullopt) {
    QXMenuActionOptions o;
    o.disabled = disabled;
    o.id = std::move(id);
    return QXMenuAction(title, o);
}

using Sections = std::vector<QXMenuSection>;

TEST(QXActionList, HighlightRules) {
    // Two rows can run here, B and D. A and E are disabled at the outer ends and C alone fills the
    // middle section, so a move between B and D has to cross a whole section.
    const Sections mixed{QXMenuSection({row("A", true), row("B")}),
                         QXMenuSection({row("C", true)}, "Middle"),
                         QXMenuSection({row("D"), row("E", true)})};
    using H = std::optional<std::string>;
    // One move: the highlight before it, the direction, and the highlight expected after it. An
    // empty optional stands for no highlight.
    struct Case {
        const char* name;
        H from;
        int step;
        H want;
    };
    // With B and D runnable, a step from D downwards meets only E, which is disabled, so D stays.
    // C and Z are no valid starting points, so a step down from C gives B, the first runnable row,
    // not D, the next one below it.
    const Case cases[] = {
        {"down from none takes the first runnable", std::nullopt, +1, "B"},
        {"up from none takes the last runnable", std::nullopt, -1, "D"},
        {"disabled rows are skipped across sections", "B", +1, "D"},
        {"and back", "D", -1, "B"},
        {"no wrap at the end", "D", +1, "D"},
        {"no wrap at the start", "B", -1, "B"},
        {"a highlight on a disabled row counts as none", "C", +1, "B"},
        {"a highlight on a gone row counts as none", "Z", -1, "D"},
    };
    for (const auto& c : cases) EXPECT_EQ(QXActionList::moved(mixed, c.from, c.step), c.want) << c.name;
    EXPECT_EQ(QXActionList::runnable(mixed), (std::vector<std::string>{"B", "D"}));
    // Nothing runnable: nothing moves.
    const Sections dead{QXMenuSection({row("A", true), row("B", true)})};
    // The answer stays empty both when the rows are all disabled and when there are no sections to
    // walk through.
    EXPECT_EQ(QXActionList::moved(dead, std::nullopt, +1), std::nullopt);
    EXPECT_EQ(QXActionList::moved(Sections{}, std::nullopt, -1), std::nullopt);
    // Return takes the first enabled row with the id, never a disabled one.
    EXPECT_EQ(QXActionList::chosen(mixed, "C"), nullptr);
    EXPECT_EQ(QXActionList::chosen(mixed, std::nullopt), nullptr);
    // Three rows share one id and the first is disabled. Comparing addresses tells the second row
    // from the third, which the id could not, and shows that chosen points into the caller's own
    // sections rather than at a copy.
    const Sections twins{QXMenuSection({row("Same", true), row("Same"), row("Same")})};
    EXPECT_EQ(QXActionList::chosen(twins, "Same"), &twins[0].actions[1]);
    // A section's id is its title, else its rows' ids joined.
    EXPECT_EQ(mixed[0].id(), "A|B");
    EXPECT_EQ(mixed[1].id(), "Middle");
    EXPECT_EQ(QXMenuSection({}).id(), "");
    EXPECT_EQ(row("Title", false, "own").id, "own");
}

// Notes what a list reports. The callbacks capture this, so a Recorder must stay in place and
// outlive the list it made; the tests declare it before the list for that reason.
struct Recorder {
    std::vector<std::string> runs;
    int cancels = 0;
    QXActionList make(Sections s) {
        return QXActionList(std::move(s), false, [this](const QXMenuAction& a) { runs.push_back(a.id); },
                            [this] { ++cancels; });
    }
};

TEST(QXActionList, KeysOnEmptyAndDisabledListsAreConsumed) {
    ASSERT_TRUE(gtk_init_check());
    // A fresh Recorder and list for both kinds of dead list, so the single cancel expected below
    // is counted per list.
    for (const Sections& sections : {Sections{}, Sections{QXMenuSection({row("A", true), row("B", true)})}}) {
        Recorder r;
        auto list = r.make(sections);
        for (unsigned key : {GDK_KEY_Down, GDK_KEY_Up, GDK_KEY_Home, GDK_KEY_End, GDK_KEY_Return})
            EXPECT_TRUE(list.press(key)) << key;
        // Home and End, too, found no row to land on.
        EXPECT_EQ(list.highlighted(), std::nullopt);
        EXPECT_TRUE(r.runs.empty());
        EXPECT_TRUE(list.press(GDK_KEY_Escape));
        EXPECT_EQ(r.cancels, 1);
        // Keys the list does not handle pass on.
        for (unsigned key : {GDK_KEY_Left, GDK_KEY_Right, GDK_KEY_Tab, GDK_KEY_space, GDK_KEY_a})
            EXPECT_FALSE(list.press(key)) << key;
    }
}

TEST(QXActionList, KeysMoveAndRun) {
    ASSERT_TRUE(gtk_init_check());
    Recorder r;
    // Two is disabled, so Down from One lands on Three in the next section, while Home and End go
    // to One and Four.
    auto list = r.make({QXMenuSection({row("One"), row("Two", true)}), QXMenuSection({row("Three"), row("Four")})});
    EXPECT_TRUE(list.press(GDK_KEY_Return));  // nothing highlighted: consumed, nothing runs
    EXPECT_TRUE(r.runs.empty());
    list.press(GDK_KEY_End);
    EXPECT_EQ(list.highlighted(), "Four");
    list.press(GDK_KEY_Home);
    EXPECT_EQ(list.highlighted(), "One");
    list.press(GDK_KEY_Down);
    EXPECT_EQ(list.highlighted(), "Three");
    list.press(GDK_KEY_Return);
    EXPECT_EQ(r.runs, std::vector<std::string>{"Three"});
    EXPECT_EQ(list.highlighted(), "Three");  // the list keeps its highlight; the owner closes
}

// Item positions are used as indexes throughout: 0 Settings, 1 Plain, 2 separator, 3 Two, 4
// separator, 5 header. A change to the sections shifts them.
TEST(QXActionList, Layout) {
    ASSERT_TRUE(gtk_init_check());
    QXMenuActionOptions icon;
    icon.systemImage = "gearshape";
    const Sections sections{QXMenuSection({QXMenuAction("Settings", icon), row("Plain")}),
                            QXMenuSection({row("Two")}),  // untitled: still a separator
                            QXMenuSection({}, "Only a header")};
    using K = QXActionListLayout::Kind;
    QXActionListMetrics m;
    auto l = QXActionList::layout(sections, m, 300);
    std::vector<K> kinds;
    for (const auto& item : l.items) kinds.push_back(item.kind);
    // The first section gets no separator above it, and the last one, which has a title and no
    // rows, still yields a separator and a header.
    EXPECT_EQ(kinds, (std::vector<K>{K::row, K::row, K::separator, K::row, K::separator, K::header}));
    // The icon column belongs to the section with a symbol only.
    EXPECT_TRUE(l.items[0].iconColumn);
    // Plain has no symbol of its own but shares a section with Settings, so it keeps the column
    // and the titles line up.
    EXPECT_TRUE(l.items[1].iconColumn);
    EXPECT_FALSE(l.items[3].iconColumn);
    EXPECT_EQ(l.items[0].frame.height, 40);
    EXPECT_EQ(l.items[2].frame.height, 11);  // 5 + 1 + 5
    // The same metrics object is changed step by step, so increased contrast is still on when the
    // sheet height is checked. The separator grows by half a point, from 11 to 11.5.
    m.increasedContrast = true;
    EXPECT_EQ(QXActionList::layout(sections, m, 300).items[2].frame.height, 11.5);
    m.sheet = true;
    EXPECT_EQ(QXActionList::layout(sections, m, 300).items[0].frame.height, 50);
    // Rows follow the text size; headers stay.
    QXActionListMetrics big{15 * 2.0, false, false};
    EXPECT_GT(QXActionList::layout(sections, big, 300).items[0].frame.height, 40);
    EXPECT_EQ(QXActionList::layout(sections, big, 300).items[5].frame.height, l.items[5].frame.height);
    // A shortcut and a chevron widen the row.
    QXMenuActionOptions extra;
    extra.shortcut = "Ctrl+,";
    extra.submenu = {QXMenuSection({row("Inner")})};
    // The extra 40 makes sure that the shortcut and chevron get real room, not a rounding
    // difference.
    EXPECT_GT(QXActionList::naturalWidth({QXMenuSection({QXMenuAction("Settings", extra)})}, QXActionListMetrics{}),
              QXActionList::naturalWidth({QXMenuSection({row("Settings")})}, QXActionListMetrics{}) + 40);
}

TEST(QXActionList, RolesAndDescriptions) {
    ASSERT_TRUE(gtk_init_check());
    QXMenuActionOptions danger;
    danger.destructive = true;
    Recorder r;
    auto list = r.make({QXMenuSection({QXMenuAction("Delete", danger), row("Keep")})});
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(list.gobj()), GTK_ACCESSIBLE_ROLE_MENU));
    GtkWidget* first = gtk_widget_get_first_child(GTK_WIDGET(list.gobj()));
    ASSERT_TRUE(first);
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(first), GTK_ACCESSIBLE_ROLE_MENU_ITEM));
    EXPECT_TRUE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(first), GTK_ACCESSIBLE_PROPERTY_LABEL));
    // GTK returns null when the property matches, and otherwise a newly allocated string with the
    // value it found. That is why null is the pass here, and why the string is freed afterwards;
    // g_free accepts null.
    char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(first), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                                     "Destructive");
    EXPECT_EQ(wrong, nullptr) << wrong;
    g_free(wrong);
}

TEST(QXActionList, AScreenReadersActivateRunsTheRowUnlessItIsDisabled) {
    ASSERT_TRUE(gtk_init_check());
    Recorder r;
    auto list = r.make({QXMenuSection({row("Open"), row("Gone", true), row("Close")})});
    std::vector<GtkWidget*> rows;
    // The list's children include the separator between sections in other lists, so rows are
    // picked by their accessible role rather than by position.
    for (GtkWidget* w = gtk_widget_get_first_child(GTK_WIDGET(list.gobj())); w; w = gtk_widget_get_next_sibling(w))
        if (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w)) == GTK_ACCESSIBLE_ROLE_MENU_ITEM) rows.push_back(w);
    ASSERT_EQ(rows.size(), 3u);
    // Activated from last to first, so the recorded order proves that the rows ran as asked. The
    // call reports success for the disabled row as well, since the action exists there; what shows
    // the refusal is its absence from runs.
    for (GtkWidget* w : {rows[2], rows[1], rows[0]}) EXPECT_TRUE(gtk_widget_activate_action(w, "row.activate", nullptr));
    EXPECT_EQ(r.runs, (std::vector<std::string>{"Close", "Open"}));
}

// ----- painters

const QXResolved kLight = QXResolved::resolve(QXMenuStyle::fleet(), ColorScheme::light, false);

// `c` laid over the opaque `ground`.
QXColor over(QXColor c, QXColor ground) {
    // Source-over blending with straight alpha. Black at alpha 0.25 over white gives 0 * 0.25 + 1
    // * 0.75 = 0.75 in each channel. The result is opaque because the ground is taken to be.
    return {c.r * c.a + ground.r * (1 - c.a), c.g * c.a + ground.g * (1 - c.a), c.b * c.a + ground.b * (1 - c.a), 1};
}

QXPixels::Pixel pixelOf(QXColor c) {
    // Adding 0.5 before the cast rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. Alpha
    // is fixed at 255, so pass translucent colours through over first.
    return {static_cast<int>(c.r * 255 + 0.5), static_cast<int>(c.g * 255 + 0.5), static_cast<int>(c.b * 255 + 0.5),
            255};
}

// Compares channel by channel, alpha included; the default tolerance absorbs rounding in blending
// and in the picture file.
bool near(QXPixels::Pixel a, QXPixels::Pixel b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

TEST(QXActionList, StillRenderColours) {
    QXMenuActionOptions danger;
    danger.destructive = true;
    danger.systemImage = "trash";
    const Sections sections{QXMenuSection({row("Open"), row("Gone", true)}),
                            QXMenuSection({QXMenuAction("Delete", danger)}, "Danger")};
    // The picture is 280 by 200 points at 2 pixels per point, so the pixel positions below are
    // point positions times 2.
    QXActionListMetrics m;
    auto path = test::picturePath("action-list.png");
    ASSERT_FALSE(QXRender::png(path, 280, 200, 2, [&](Gtk::Snapshot& s) {
        // An opaque ground goes down first, so the translucent list colours have a known colour to
        // blend with.
        QXPaint::roundedFill(s, {0, 0, 280, 200}, 0, kLight.t.panel);
        QXActionList::paint(s, 280, sections, "Open", std::nullopt, kLight, m);
    }));
    test::keepPicture(path);
    auto px = QXPixels::readPng(path);
    ASSERT_TRUE(px);
    // The highlighted row is `hover` away from its text; the rest of the list `panel`.
    EXPECT_TRUE(near(px->at(2 * 200, 2 * 5), pixelOf(over(kLight.t.hover, kLight.t.panel))));
    // Rows are 40 high, so y 45 lies in the second row. The separator's line begins at 40 + 40 + 5
    // = 85 points, pixels 170 and 171, and the next check reads the second of these. The x
    // positions stay clear of the titles at the left.
    EXPECT_TRUE(near(px->at(2 * 200, 2 * 45), pixelOf(kLight.t.panel)));
    // The separator under the first section is `line`.
    EXPECT_TRUE(near(px->at(2 * 140, 2 * 85 + 1), pixelOf(over(kLight.t.line, kLight.t.panel))));
    // The destructive row's symbol and title carry `dangerInk`: look for it.
    auto layout = QXActionList::layout(sections, m, 280);
    // Delete is the last item laid out, so its frame bounds the search.
    const QXRect danger_row = layout.items.back().frame;
    bool found = false;
    // Walks device pixels, hence the doubled bounds, and stops at the first hit. Glyph edges are
    // blended with the ground, so a search with a wider tolerance is used instead of one fixed
    // point.
    for (int y = static_cast<int>(danger_row.minY()) * 2; y < static_cast<int>(danger_row.maxY()) * 2 && !found; ++y)
        for (int x = 0; x < 2 * 120 && !found; ++x) found = near(px->at(x, y), pixelOf(over(kLight.t.dangerInk, kLight.t.panel)), 8);
    EXPECT_TRUE(found);
}

// Every painter drawn under a scale with an offset lands where the same
// drawing does at that many pixels per point.
TEST(QXPainters, SameUnderAScaleWithAnOffset) {
    // A fractional scale puts edges between pixels, where a painter that rounds in its own units
    // would drift.
    const double scale = 1.38;
    // Whole pixels, so the two pictures can be compared by shifting the index without resampling.
    const double dx = 7, dy = 5;  // device pixels
    // The size is in points. The drawing is called twice per case, so it must give the same result
    // both times.
    struct Case {
        const char* name;
        double w, h;
        std::function<void(Gtk::Snapshot&)> draw;
    };
    QXMenuActionOptions icon;
    icon.systemImage = "gearshape";
    icon.shortcut = "Ctrl+,";
    const Sections sections{QXMenuSection({QXMenuAction("Settings", icon), row("Quit")}, "App")};
    const Case cases[] = {
        {"panel surface", 120, 90,
         [](Gtk::Snapshot& s) { QXPanelSurface::paint(s, {20, 20, 80, 50}, kLight, false); }},
        {"sheet surface", 120, 90, [](Gtk::Snapshot& s) { QXPanelSurface::paint(s, {20, 20, 80, 50}, kLight, true); }},
        {"action list", 240, 140,
         [&](Gtk::Snapshot& s) { QXActionList::paint(s, 240, sections, "Quit", std::nullopt, kLight, {}); }},
        {"glyph", 40, 40,
         [](Gtk::Snapshot& s) { QXPaint::glyph(s, QXGlyph::chevronDown, {0, 0, 40, 40}, 24, 2.4, kLight.t.ink); }},
        {"symbol", 40, 40,
         [](Gtk::Snapshot& s) { QXSymbol::draw(s, "trash", {0, 0, 40, 40}, 24, kLight.t.ink); }},
        {"field face", 220, 60,
         [](Gtk::Snapshot& s) {
             QXFieldFace face;
             face.text = "France";
             face.trailing = QXGlyph::chevronDown;
             face.open = true;
             face.paint(s, {6, 6, 200, 38}, kLight);
         }},
        {"option list", 240, 200,
         [](Gtk::Snapshot& s) {
             std::vector<QXIndexOption> options;
             for (std::size_t i = 0; i < 14; ++i) options.emplace_back("Option " + std::to_string(i), i);
             QXOptionListPaint::paint(s, 240, options, 1, 12, std::string("1"), 10, kLight, {});
         }},
    };
    for (const auto& c : cases) {
        QXPixels direct = QXRender::pixels(c.w, c.h, scale, c.draw);
        const int W = direct.width, H = direct.height;
        // This canvas counts in pixels at scale 1. The 2 spare pixels beyond the offset keep the
        // shifted lookups inside it.
        QXPixels moved = QXRender::pixels(W + dx + 2, H + dy + 2, 1, [&](Gtk::Snapshot& s) {
            graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(dx), static_cast<float>(dy));
            // Translating before scaling keeps the offset in device pixels. The other way round, 7
            // would become 7 * 1.38 = 9.66 and the pictures would not line up.
            gtk_snapshot_translate(s.gobj(), &at);
            gtk_snapshot_scale(s.gobj(), static_cast<float>(scale), static_cast<float>(scale));
            c.draw(s);
        });
        ASSERT_GT(W, 0);
        long total = 0, worst = 0, inked = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                auto a = direct.at(x, y), b = moved.at(x + static_cast<int>(dx), y + static_cast<int>(dy));
                long d = std::abs(a.a - b.a);
                // Colour counts only where the direct picture has some ink, because the colour of
                // a fully transparent pixel means nothing. Alpha is compared everywhere, so ink
                // found only in the moved picture still shows.
                if (a.a > 0) d = std::max({d, long(std::abs(a.r - b.r)), long(std::abs(a.g - b.g)), long(std::abs(a.b - b.b))});
                total += d;
                worst = std::max(worst, d);
                inked += a.a > 0;
            }
        // Two blank pictures would match perfectly; this makes sure that something was drawn.
        EXPECT_GT(inked, 20) << c.name;
        // The mean catches a shifted or missing shape while the looser limit on a single pixel
        // leaves room for antialiased edges. For a 55 by 55 picture the differences must add up to
        // less than 6050.
        EXPECT_LT(static_cast<double>(total) / (W * H), 2.0) << c.name;
        EXPECT_LE(worst, 100) << c.name;
    }
}

}  // namespace
