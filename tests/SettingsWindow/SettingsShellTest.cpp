// The Settings window's shell on a display of the program's own: what typing
// in the search field lists and selects, the note and page when nothing
// matches, the pane switch with its "More" sub-pages, and the section another
// screen asks for.
#include <gtest/gtest.h>

#include <gtkmm/listboxrow.h>

#include "SettingsFixture.hpp"
#include "support/ProgramDisplay.hpp"

// Drives the Settings shell through its own accessors, plus typed keys in one test, and checks
// what it selects, lists and titles. Each test opens a SettingsScene of its own, whose records
// (panes made, usage counted, requests pending, lines logged) show what the shell caused. A query
// or a selection goes in, the shell settles on a section id, and a SettingsPanePlan for that id
// becomes a pane under the navigation's title. Calls such as select and setQuery are checked on
// the next line, while focus, typed keys and pushed pages are waited for on the main loop.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::SettingsScene;
using Pane = SettingsPanePlan::Pane;

// The order matters: shownIDs is compared with this list as a whole, and a row index picked below
// counts along it.
const std::vector<std::string> everySection{"navigation", "appearance", "keyboard", "shows", "film",
                                            "folders",    "remote",     "signins",  "usage"};

// The id of the row the list shows selected, "" when none.
std::string litRow(SettingsSidebarShell& shell) {
    auto* row = shell.list().get_selected_row();
    if (!row) return "";
    // Takes the row's index in the list as the index in all(), so a search must leave rows in
    // their places. With "Batt" typed only Remote is listed, yet it must keep its index 6; at
    // index 0 it would read as "navigation".
    return SettingsSection::all()[row->get_index()].id;
}

TEST(SettingsShell, TypingSelectsTheFirstMatchAndClearingKeepsIt) {
    SettingsScene scene;
    auto& shell = scene.open().shell();
    EXPECT_EQ(shell.selected(), "navigation");
    EXPECT_EQ(litRow(shell), "navigation");
    EXPECT_TRUE(shell.rowIsBold("navigation"));
    EXPECT_EQ(shell.navigation().title(), "Navigation");
    EXPECT_EQ(shell.shownIDs(), everySection);
    EXPECT_FALSE(shell.searching());

    // Typed for real, key by key, into the focused field.
    shell.focusSearch();
    // Keys go to whatever holds the focus, so typing has to wait until the field really has it.
    ASSERT_TRUE(MainQueue::runUntil([&] { return shell.searchFocused(); }, test::waitCeiling));
    ASSERT_TRUE(test::WmDisplay::shared().xdotool("type --delay 30 Batt").status == 0);
    // Waits for the whole word, since the keys arrive one at a time and each shorter text is a
    // search of its own that may move the selection on the way.
    ASSERT_TRUE(MainQueue::runUntil([&] { return shell.query() == "Batt"; }, test::waitCeiling)) << shell.query();
    EXPECT_EQ(shell.shownIDs(), std::vector<std::string>{"remote"});
    EXPECT_EQ(shell.selected(), "remote");
    EXPECT_EQ(litRow(shell), "remote");
    EXPECT_TRUE(shell.rowIsBold("remote"));
    EXPECT_FALSE(shell.rowIsBold("navigation"));
    EXPECT_TRUE(shell.searching());
    EXPECT_TRUE(shell.has_css_class("searching")) << "the listed rows wear no ring";
    EXPECT_FALSE(shell.note().get_visible());
    EXPECT_EQ(shell.navigation().title(), "Remote");
    // Only the latest pane is checked, not how many: the shorter texts before "Batt" may have
    // selected sections and made panes too.
    EXPECT_EQ(scene.panes.made.back().name, "Remote");

    // Cleared: every section is listed again, Remote stays selected, no ring.
    shell.setQuery("");
    EXPECT_EQ(shell.shownIDs(), everySection);
    EXPECT_EQ(shell.selected(), "remote");
    EXPECT_EQ(litRow(shell), "remote");
    EXPECT_FALSE(shell.has_css_class("searching"));
    // Spaces alone are no search either.
    shell.setQuery("   ");
    EXPECT_EQ(shell.shownIDs(), everySection);
    EXPECT_FALSE(shell.has_css_class("searching"));
}

TEST(SettingsShell, NothingMatchingKeepsTheSelectionAndSaysSo) {
    SettingsScene scene;
    auto& shell = scene.open().shell();
    // Taken after opening, so the pane made for the first section is already in the count and
    // later checks measure only what the searches add.
    const auto panesBefore = scene.panes.made.size();
    shell.setQuery("qqqq");
    EXPECT_TRUE(shell.shownIDs().empty());
    EXPECT_EQ(shell.selected(), "navigation");
    EXPECT_EQ(shell.navigation().title(), "Navigation");
    EXPECT_TRUE(shell.showsEmptyPane());
    EXPECT_TRUE(shell.note().get_visible());
    EXPECT_EQ(shell.note().get_text(), "No setting matches \u201cqqqq\u201d.");
    // The page's label has the sentence without the full stop that ends the note in the sidebar,
    // so the two texts are not interchangeable.
    EXPECT_TRUE(test::holdsLabel(*shell.navigation().top(), "No setting matches \u201cqqqq\u201d"));
    EXPECT_TRUE(test::holdsLabel(*shell.navigation().top(), SettingsSidebarShell::emptyHint));
    EXPECT_EQ(scene.panes.made.size(), panesBefore) << "a pane was made for an empty list";

    // The note quotes the text exactly as typed, spaces included.
    shell.setQuery(" zz ");
    EXPECT_EQ(shell.note().get_text(), "No setting matches \u201c zz \u201d.");

    // Results back: the selection is kept when listed, else the first listed.
    shell.setQuery("sidebar");
    EXPECT_FALSE(shell.showsEmptyPane());
    EXPECT_FALSE(shell.note().get_visible());
    EXPECT_EQ(shell.selected(), "navigation");
    // Navigation was selected all along, but the empty page had taken its pane's place, so one
    // more pane is made although the selection did not change.
    EXPECT_EQ(scene.panes.made.size(), panesBefore + 1) << "the pane comes back afresh";
    shell.setQuery("dark");
    // Navigation is not listed for "dark", so the selection moves to the first section that is.
    // For "dar" Appearance is still listed and therefore stays.
    EXPECT_EQ(shell.selected(), "appearance");
    shell.setQuery("dar");
    EXPECT_EQ(shell.selected(), "appearance");
}

TEST(SettingsShell, ClearingTheListSelectionIsIgnored) {
    SettingsScene scene;
    auto& shell = scene.open().shell();
    shell.list().unselect_all();
    EXPECT_EQ(shell.selected(), "navigation");
    // The shell's own selection never moves, but the list may light the row again only on a later
    // turn of the main loop, hence the wait here and not above.
    ASSERT_TRUE(MainQueue::runUntil([&] { return litRow(shell) == "navigation"; }, test::waitCeiling));
    // Picking a row selects its section.
    shell.list().select_row(*shell.list().get_row_at_index(4));
    // Rows count from zero: navigation 0, appearance 1, keyboard 2, shows 3, film 4.
    EXPECT_EQ(shell.selected(), "film");
    EXPECT_EQ(shell.navigation().title(), "Film Matching");
}

TEST(SettingsShell, EachSectionHasItsPaneMadeAfresh) {
    // Expected plan for each section id. The empty id and an unknown one both fall to the Sign-ins
    // pane, with no "More" section.
    const struct {
        const char* id;
        Pane pane;
        bool more;
    } table[] = {
        {"navigation", Pane::navigation, true}, {"appearance", Pane::appearance, false},
        {"keyboard", Pane::keyboard, false},    {"shows", Pane::shows, false},
        {"film", Pane::filmMatching, false},    {"folders", Pane::folders, false},
        {"remote", Pane::remote, true},         {"usage", Pane::usage, false},
        {"signins", Pane::signIns, false},      {"", Pane::signIns, false},
        {"bogus", Pane::signIns, false},
    };
    for (const auto& row : table) {
        const auto plan = SettingsPanePlan::forSection(row.id);
        EXPECT_EQ(plan.pane, row.pane) << row.id;
        EXPECT_EQ(plan.more, row.more) << row.id;
        // Remote is the one section whose plan shows the first screen; the flags checked next
        // belong to pages reached through "More" and must be off in every section's own plan.
        EXPECT_EQ(plan.showFirstScreen, row.pane == Pane::remote) << row.id;
        EXPECT_FALSE(plan.showReady || plan.onlyReady || plan.showBattery || plan.showBigScreen ||
                     plan.showActivityGroup)
            << row.id;
    }
    EXPECT_STREQ(SettingsPanePlan::typeName(SettingsPanePlan::forSection("bogus").pane), "SignInsSettingsCompact");

    SettingsScene scene;
    auto& shell = scene.open().shell();
    ASSERT_EQ(scene.panes.made.size(), 1u);
    EXPECT_EQ(scene.panes.made[0].name, "Navigation");
    EXPECT_TRUE(scene.panes.made[0].more);
    for (const char* id : {"appearance", "film", "appearance"}) shell.select(id);
    // One pane from opening plus three selections. Appearance comes twice with Film Matching
    // between, and the second visit makes a second pane; index 2 below is the Film Matching one.
    ASSERT_EQ(scene.panes.made.size(), 4u) << "each selection makes its pane anew";
    EXPECT_EQ(scene.panes.made[2].plan.pane, Pane::filmMatching);
    shell.select("appearance");
    EXPECT_EQ(scene.panes.made.size(), 4u) << "selecting the selected section again remade its pane";

    // An id of no section: no row lit, the Sign-ins pane, no title.
    shell.select("bogus");
    EXPECT_EQ(litRow(shell), "");
    EXPECT_EQ(scene.panes.made.back().plan.pane, Pane::signIns);
    EXPECT_EQ(scene.panes.made.back().name, "Sign-ins");
    EXPECT_EQ(shell.navigation().title(), "");
    for (const auto& id : everySection) EXPECT_FALSE(shell.rowIsBold(id)) << id;
}

TEST(SettingsShell, MoreLinksPushTheirPagesUnderTheirTitles) {
    SettingsPanePlan ready;
    ready.showReady = ready.onlyReady = true;
    ready.pane = Pane::navigation;
    // The link's page stays on the navigation pane and differs by its flags, with "more" left off
    // so that a sub-page offers no further links.
    EXPECT_EQ(SettingsMore::links(SettingsPanePlan::forSection("navigation")),
              (std::vector<SettingsMoreLink>{{"Ready channels", ready}}));
    std::vector<std::string> labels;
    for (const auto& link : SettingsMore::links(SettingsPanePlan::forSection("remote"))) {
        labels.push_back(link.label);
        EXPECT_FALSE(link.page.showFirstScreen || link.page.more) << link.label;
        // The flags are added as numbers, so a sum of 1 means that each Remote link opens exactly
        // one of the three parts.
        EXPECT_EQ(int(link.page.showBattery) + int(link.page.showBigScreen) + int(link.page.showActivityGroup), 1)
            << link.label;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Battery on the TV", "Big screen", "Recent activity"}));
    EXPECT_TRUE(SettingsMore::links(SettingsPanePlan::forSection("film")).empty());

    SettingsScene scene;
    auto& shell = scene.open().shell();
    auto& navigation = shell.navigation();
    // The placeholder names its section and carries the "More" section.
    EXPECT_TRUE(test::holdsLabel(*navigation.top(), SettingsPlaceholderPane::note("Navigation")));
    auto* ready1 = test::findButton(*navigation.top(), "Ready channels");
    ASSERT_NE(ready1, nullptr);
    ready1->activate();
    // Depth counts the section's first page too, so 2 means one page pushed on it.
    ASSERT_TRUE(MainQueue::runUntil([&] { return navigation.depth() == 2; }, test::waitCeiling));
    EXPECT_EQ(navigation.title(), "Ready channels");
    EXPECT_EQ(navigation.titleLabel().get_text(), "Ready channels");
    EXPECT_TRUE(navigation.backButton().get_visible());
    EXPECT_EQ(scene.panes.made.back().plan, ready);
    EXPECT_EQ(scene.panes.made.back().name, "Ready channels");
    EXPECT_FALSE(scene.panes.made.back().more);
    navigation.backButton().activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return navigation.depth() == 1; }, test::waitCeiling));
    EXPECT_EQ(navigation.titleLabel().get_text(), "Navigation");
    EXPECT_FALSE(navigation.backButton().get_visible());

    shell.select("remote");
    for (const char* label : {"Battery on the TV", "Big screen", "Recent activity"}) {
        // Looked up afresh on each pass. The pass before ended with back() and no wait, so top()
        // must already be the section's first page or the button is not found.
        auto* link = test::findButton(*navigation.top(), label);
        ASSERT_NE(link, nullptr) << label;
        link->activate();
        ASSERT_TRUE(MainQueue::runUntil([&] { return navigation.depth() == 2; }, test::waitCeiling)) << label;
        EXPECT_EQ(navigation.title(), label);
        EXPECT_EQ(scene.panes.made.back().name, label);
        navigation.back();
    }
    // A new selection drops the pushed pages.
    test::findButton(*navigation.top(), "Big screen")->activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return navigation.depth() == 2; }, test::waitCeiling));
    shell.select("usage");
    // Checked without a wait: the selection itself has to drop the pushed page and set the new
    // title.
    EXPECT_EQ(navigation.depth(), 1u);
    EXPECT_EQ(navigation.title(), "Usage and diagnostics");
}

TEST(SettingsShell, TheAskedSectionIsTakenEachTimeItComesOnScreen) {
    SettingsScene scene;
    auto& shell = scene.open().shell();
    ASSERT_EQ(scene.usage.recorded, std::vector<std::string>{"settings-open"});
    shell.setQuery("dark");
    ASSERT_EQ(shell.selected(), "appearance");

    // Asked while on screen (Help > Keyboard Shortcuts over an open
    // Settings): the section is shown at once, the search cleared.
    scene.requests.openSettings("shows");
    EXPECT_EQ(shell.query(), "");
    EXPECT_EQ(shell.searchField().get_text(), "");
    EXPECT_EQ(shell.selected(), "shows");
    EXPECT_EQ(shell.navigation().title(), "Watching");
    EXPECT_FALSE(scene.requests.requestedTab().has_value()) << "the request was left behind";

    // Asked while hidden: it is taken when the window comes on screen.
    scene.window->set_visible(false);
    scene.requests.openSettings("keyboard");
    // With the window hidden the request stays pending; showing the window takes it and empties
    // it, so a later showing does not jump to the same section again.
    EXPECT_EQ(scene.requests.requestedTab(), std::optional<std::string>("keyboard"));
    scene.show();
    EXPECT_EQ(shell.selected(), "keyboard");
    EXPECT_FALSE(scene.requests.requestedTab().has_value()) << "the request was left behind";
    scene.requests.openSettings("shows");
    EXPECT_EQ(shell.selected(), "shows");
    // One count for opening and one for the showing after the window was hidden. The requests made
    // while it was on screen add none.
    EXPECT_EQ(scene.usage.recorded, (std::vector<std::string>{"settings-open", "settings-open"}));

    // Nothing asked: coming on screen changes nothing; without a hub nothing is counted.
    shell.setQuery("key");
    scene.hubRuns = false;
    scene.window->set_visible(false);
    scene.show();
    EXPECT_EQ(shell.query(), "key");
    EXPECT_EQ(shell.selected(), "shows");
    EXPECT_EQ(scene.usage.recorded.size(), 2u);
}

TEST(SettingsShell, TheSwitchesChooseTheFirstSectionAndTheSize) {
    // Absent or unreadable text gives 720, and "900px" counts as unreadable as a whole. Numbers
    // are held between 460 and 2400, so "100" becomes 460 and "inf" 2400, while "nan" ends at the
    // lower bound. Fractions are kept.
    const struct {
        std::optional<std::string> value;
        double height;
    } heights[] = {{std::nullopt, 720}, {"900", 900}, {"100", 460}, {"5000", 2400}, {"abc", 720},
                   {"nan", 460},       {"inf", 2400}, {"", 720},    {"900px", 720}, {"460.5", 460.5}};
    for (const auto& row : heights) EXPECT_EQ(SettingsVerify::heightOf(row.value), row.height) << row.value.value_or("absent");
    EXPECT_EQ(SettingsVerify::read({}).tab, "navigation");
    EXPECT_EQ(SettingsVerify::read({{"ORLEN_VERIFY_SETTINGS_TAB", "remote"}}).tab, "remote");
    // A variable set to empty text is not the same as an absent one: the empty id is kept, and
    // forSection turns it into the Sign-ins pane.
    EXPECT_EQ(SettingsVerify::read({{"ORLEN_VERIFY_SETTINGS_TAB", ""}}).tab, "");
    EXPECT_EQ(SettingsVerify::read({{"ORLEN_VERIFY_SETTINGS_HEIGHT", "900"}}).height, 900);

    SettingsScene scene;
    SettingsVerify verify;
    verify.tab = "remote";
    verify.height = 900;
    auto& view = scene.open(verify);
    EXPECT_EQ(view.shell().selected(), "remote");
    int width = 0, height = 0;
    scene.window->get_default_size(width, height);
    EXPECT_EQ(width, SettingsView::idealWidth);
    EXPECT_EQ(height, 900);
    // The switch changes only the size the window starts with; the view's minimum stays 780 by
    // 460, the same 460 that bounds the height from below.
    view.get_size_request(width, height);
    EXPECT_EQ(width, 780);
    EXPECT_EQ(height, 460);
    EXPECT_EQ(scene.lines.front(), "settings window: resizable was true, now true");
}

}  // namespace
}  // namespace orlen
