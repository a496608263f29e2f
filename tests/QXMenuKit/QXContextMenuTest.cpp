// The drill-down context menu and the styled native controls: the filter
// rule, the live menu on a display of its own (openbox, xdotool keys and
// clicks), the native alert's buttons and the native picker.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/popover.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXActionList.hpp"
#include "QXMenuKit/QXContextMenu.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXNativeAlert.hpp"
#include "QXMenuKit/QXNativeDateField.hpp"
#include "QXMenuKit/QXNativeMenuPicker.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "Pictures.hpp"
#include "PinnedFont.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

// Exercises the drill-down menu first as plain data and then as a mapped popup, and after it the
// native alert, picker and date field. The rule test passes sections built by contextRows to
// static functions of QXDrillList. A live test builds a ContextMenuScene, whose show() returns
// after the popup is mapped and drawn and whose key() and type() send real input through xdotool;
// rows that run add their titles to the scene's ran list, which the assertions read back. The
// native fields are tested through getter and setter closures over local variables. A live test
// must find the display up before it builds a scene.
ORLEN_TEST_FILE_DRAWS();

using namespace qx;
using orlen::MainQueue;
using orlen::test::WmDisplay;

namespace {

// The row keeps the pointer, so the vector must outlive any menu that can still run the row. A
// null pointer gives a row that runs and records nothing, which is enough for tests that only read
// titles.
QXMenuAction contextRow(const std::string& title, std::vector<std::string>* ran, QXMenuAction::Options o = {}) {
    return QXMenuAction(title, std::move(o), [ran, title] {
        if (ran) ran->push_back(title);
    });
}

// Cuts the rows into sections of perSection. Full sections get a "Part n" title and a shorter
// remainder gets none: 13 rows by 5 give Part 1 with rows 1 to 5, Part 2 with rows 6 to 10 and an
// untitled section with rows 11 to 13. With the default of 100, 12 rows make one untitled section.
std::vector<QXMenuSection> contextRows(int count, std::vector<std::string>* ran, int perSection = 100) {
    std::vector<QXMenuSection> sections;
    std::vector<QXMenuAction> actions;
    for (int i = 0; i < count; ++i) {
        actions.push_back(contextRow("Row " + std::to_string(i + 1), ran));
        if (static_cast<int>(actions.size()) == perSection) {
            sections.emplace_back(std::move(actions), "Part " + std::to_string(sections.size() + 1));
            // A moved-from vector has unspecified contents, so it is emptied explicitly before the
            // next section's rows go in.
            actions.clear();
        }
    }
    if (!actions.empty()) sections.emplace_back(std::move(actions));
    return sections;
}

// Flattens sections to one list with the headings in brackets, so a single comparison checks
// grouping, order and rows. A section without a title reads "[]", the same as one with an empty
// title.
std::vector<std::string> titles(const std::vector<QXMenuSection>& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections) {
        out.push_back("[" + s.title.value_or("") + "]");
        for (const auto& a : s.actions) out.push_back(a.title);
    }
    return out;
}

TEST(QXDrillListRules, FilterKeepsTitlesAndShortcuts) {
    QXMenuAction::Options shortcut;
    // The searched word is in this shortcut and not in the title "Export", so that row can match
    // only through its shortcut. The capitals also check that case is ignored on the row's side as
    // well as in the query.
    shortcut.shortcut = "Ctrl+FILE";
    const std::vector<QXMenuSection> level{
        QXMenuSection({contextRow("Open File", nullptr), contextRow("Close", nullptr)}, "One"),
        QXMenuSection({contextRow("Print", nullptr)}, "Two"),
        QXMenuSection({contextRow("Export", nullptr, shortcut)}, "Three"),
        QXMenuSection({}, "Empty"),
    };
    // Counts rows across sections and not the sections themselves: 2 + 1 + 1 + 0.
    EXPECT_EQ(QXDrillList::rowCount(level), 4u);
    EXPECT_EQ(titles(QXDrillList::shown(level, " FiLe \t")),
              (std::vector<std::string>{"[One]", "Open File", "[Three]", "Export"}));
    // A query of blanks counts as no filter: the level comes back whole, even the section with no
    // rows, which a real query would drop.
    EXPECT_EQ(titles(QXDrillList::shown(level, "   ")), titles(level));
    EXPECT_TRUE(QXDrillList::shown(level, "nothing").empty());
}

// ---------------------------------------------------------------- live

struct ContextMenuScene {
    // The scene's popup owner and its context menus.
    QXPopupPresenter presenter{std::make_unique<QXPopoverPanelMaker>(), std::make_shared<orlen::ManualClock>()};
    // Takes the presenter, so it must be declared after it: members are built in declaration order
    // and destroyed in reverse.
    QXContextMenu menus{presenter};
    std::vector<std::string> ran;
    Gtk::Window window;
    Gtk::Button button{"Target"};
    // Both flags start at the opposite of what a passing test expects, so a row that never ran
    // cannot satisfy the checks.
    bool popoverDuringAction = true, focusedDuringAction = false;

    ContextMenuScene() {
        window.set_child(button);
        window.set_default_size(900, 700);
        window.present();
        // xdotool's keys go to the focused window, so the scene is not ready until its window is
        // active and the button has a size.
        EXPECT_TRUE(MainQueue::runUntil([&] { return window.is_active() && button.get_width() > 0; },
            orlen::test::waitCeiling));
        EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(window.gobj())));
    }
    ~ContextMenuScene() {
        // The rows hold pointers into this scene, so the menu is closed while the members still
        // stand. Draining the loop afterwards lets queued toolkit work finish before the window is
        // destroyed.
        presenter.close(QXPopupClose::replaced);
        window.set_visible(false);
        orlen::test::drainMainLoop();
    }
    // Rows that note what they find when they run.
    QXMenuAction watched(const std::string& title) {
        return QXMenuAction(title, [this, title] {
            popoverDuringAction = presenter.openSurface() != nullptr;
            focusedDuringAction = window.is_active();
            ran.push_back(title);
        });
    }
    void show(std::vector<QXMenuSection> sections, std::optional<std::string> title = std::nullopt,
              std::optional<ColorScheme> scheme = std::nullopt) {
        menus.show(std::move(sections), std::move(title), window, {100, 120}, QXMenuStyle::fleet(), scheme);
        EXPECT_TRUE(MainQueue::runUntil([this] { return surface() && surface()->get_mapped(); },
            orlen::test::waitCeiling));
        EXPECT_TRUE(orlen::test::waitFrames(surface()->gobj()));
    }
    Gtk::Widget* surface() const { return presenter.openSurface(); }
    // Walks from the popover through its frame to the content. Any link of another type, or no
    // open popup at all, gives null, so test the result before using it.
    QXDrillList* drill() const {
        auto* p = dynamic_cast<Gtk::Popover*>(surface());
        auto* frame = p ? dynamic_cast<QXPopupFrame*>(p->get_child()) : nullptr;
        return frame ? dynamic_cast<QXDrillList*>(&frame->content()) : nullptr;
    }
    // Waits until the key has reached the window, so a caller can check its effect on the next
    // line. Effects that need further turns of the loop still need a wait of their own.
    void key(const std::string& name) {
        WmDisplay::shared().xdotool("key " + name);
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    void type(const std::string& text) {
        WmDisplay::shared().xdotool("type " + text);
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
};

TEST(QXContextMenuLive, FilterFieldFromThirteenRows) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ContextMenuScene s;
    s.show(contextRows(12, &s.ran));
    ASSERT_TRUE(s.drill());
    EXPECT_EQ(s.drill()->filterField(), nullptr);
    EXPECT_EQ(s.drill()->titleLine(), std::nullopt);
    // Ideally 300 wide (at least 240).
    EXPECT_EQ(s.drill()->get_width(), 300);
    // One row more brings the filter field. The rows lie in sections of 5, 5 and 3, so the limit
    // goes by the total and not by the size of a section.
    s.show(contextRows(13, &s.ran, 5));
    QXDrillList* d = s.drill();
    ASSERT_TRUE(d && d->filterField());
    d->filterField()->grab_focus();
    s.type("13");
    EXPECT_EQ(d->query(), "13");
    ASSERT_TRUE(d->filterField());  // the count is taken before filtering
    // Row 13 comes from the untitled remainder, hence the empty heading; both titled parts have no
    // match and are gone.
    EXPECT_EQ(titles(d->list()->sections()), (std::vector<std::string>{"[]", "Row 13"}));
    const auto png = qx::test::picturePath("context-filter.png");
    // The renderer's result is false on success, so ASSERT_FALSE is the success check, and the
    // picture is kept only after a render that worked.
    ASSERT_FALSE(QXRender::png(png, *s.surface(), 1));
    qx::test::keepPicture(png);
    // Return in the field runs the first shown row.
    s.key("Return");
    EXPECT_TRUE(MainQueue::runUntil([&] { return !s.ran.empty(); }, orlen::test::waitCeiling));
    EXPECT_EQ(s.ran, std::vector<std::string>{"Row 13"});
    EXPECT_FALSE(s.presenter.isOpen());
}

TEST(QXContextMenuLive, SubmenusBackAndRefit) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ContextMenuScene s;
    QXMenuAction::Options deep;
    // Thirty rows are enough for the submenu to show a filter field of its own, though the top
    // level with three rows has none.
    deep.submenu = contextRows(30, &s.ran, 10);
    QXMenuAction::Options empty;
    // The section holds no rows, but the list of sections is not empty, and the row still opens as
    // a submenu.
    empty.submenu = {QXMenuSection({})};
    s.show({QXMenuSection({contextRow("More rows", &s.ran, deep), contextRow("Nothing here", &s.ran, empty), s.watched("Plain")})},
           "Menu");
    QXDrillList* d = s.drill();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLine(), std::optional<std::string>("Menu"));
    EXPECT_EQ(d->backButton(), nullptr);
    const int widthBefore = s.surface()->get_width();
    // Return opens the first row's submenu; the popup stays.
    s.key("Down");
    s.key("Return");
    // The stack grows by one for each submenu entered and is empty at the top level.
    EXPECT_EQ(d->stack().size(), 1u);
    EXPECT_EQ(d->titleLine(), std::optional<std::string>("More rows"));
    ASSERT_TRUE(d->backButton() && d->filterField());
    EXPECT_TRUE(MainQueue::runUntil([&] { return d->refits() >= 1; }, orlen::test::waitCeiling));
    EXPECT_TRUE(orlen::test::waitFrames(s.surface()->gobj()));
    const auto png = qx::test::picturePath("context-submenu.png");
    ASSERT_FALSE(QXRender::png(png, *s.surface(), 1));
    qx::test::keepPicture(png);
    // Left in the list goes back and clears the filter.
    d->setQuery("row 2");
    // The list must hold the focus, because Left pressed in a text field would move the caret
    // instead.
    d->list()->grab_focus();
    s.key("Left");
    EXPECT_TRUE(d->stack().empty());
    EXPECT_EQ(d->query(), "");
    // The Back button too; an empty submenu shows its title over no rows.
    d->pick(d->level().front().actions[1]);
    EXPECT_EQ(d->titleLine(), std::optional<std::string>("Nothing here"));
    ASSERT_TRUE(d->backButton());
    EXPECT_EQ(QXDrillList::rowCount(d->level()), 0u);
    d->backButton()->activate();
    // A button's activate may deliver its click only after a short delay, so the loop has to run
    // before the level changes.
    EXPECT_TRUE(MainQueue::runUntil([&] { return d->stack().empty(); }, orlen::test::waitCeiling));
    EXPECT_TRUE(d->stack().empty());
    // Left at the top passes on: the menu stays at the top, still open.
    d->list()->grab_focus();
    s.key("Left");
    EXPECT_TRUE(s.presenter.isOpen());
    // Four level changes have happened by now, two in and two back. The wait asks for at least
    // three refits before the width is compared.
    EXPECT_TRUE(MainQueue::runUntil([&] { return d->refits() >= 3; }, orlen::test::waitCeiling));
    EXPECT_TRUE(orlen::test::waitFrames(s.surface()->gobj()));
    EXPECT_GE(s.surface()->get_width(), widthBefore);
    // Choosing a row closes the menu, then runs it once with the window focused.
    s.key("End");
    // End moves to the last row, "Plain", the watched one whose flags are read below.
    s.key("Return");
    EXPECT_TRUE(MainQueue::runUntil([&] { return !s.ran.empty(); }, orlen::test::waitCeiling));
    EXPECT_EQ(s.ran, std::vector<std::string>{"Plain"});
    EXPECT_FALSE(s.popoverDuringAction);
    EXPECT_TRUE(s.focusedDuringAction);
}

TEST(QXContextMenuLive, ReturnInTheFilterDisabledOrNoMatch) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ContextMenuScene s;
    auto sections = contextRows(13, &s.ran);
    QXMenuAction::Options off;
    off.disabled = true;
    // Only the first row is swapped, so there are still 13 rows and the filter field is shown.
    sections.front().actions.front() = contextRow("Row 1", &s.ran, off);
    s.show(sections);
    QXDrillList* d = s.drill();
    ASSERT_TRUE(d && d->filterField());
    d->submitFilter();  // the first contextRow is disabled
    d->setQuery("zzz");
    d->submitFilter();  // nothing matches
    // Row 2 was enabled when the filter was first submitted, so an empty list also shows that a
    // disabled first row is not skipped in favour of the next one.
    EXPECT_TRUE(s.ran.empty());
    EXPECT_TRUE(s.presenter.isOpen());
    // Escape runs nothing and closes it.
    d->setQuery("");
    d->list()->grab_focus();
    s.key("Escape");
    EXPECT_FALSE(s.presenter.isOpen());
    EXPECT_TRUE(s.ran.empty());
}

TEST(QXContextMenuLive, ReplacedRunsNothingAndASchemeWins) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ContextMenuScene s;
    s.show({QXMenuSection({s.watched("One")})});
    const auto first = s.menus.token();
    // Picks without keys or a turn of the loop: the check on the next line holds only because the
    // row runs before pick returns.
    s.drill()->pick(s.drill()->level().front().actions.front());
    EXPECT_EQ(s.ran, std::vector<std::string>{"One"});  // ran at its own close, once
    s.ran.clear();
    // A menu shown over another replaces it; the replaced one runs nothing.
    s.show({QXMenuSection({s.watched("Two")})}, std::nullopt, ColorScheme::dark);
    // Tokens grow from one shown menu to the next, so a later menu can be told from an earlier
    // one.
    EXPECT_GT(s.menus.token(), first);
    s.show({QXMenuSection({s.watched("Three")})}, std::nullopt, ColorScheme::dark);
    EXPECT_EQ(QXEnvironment::of(*s.drill()).colorScheme(), ColorScheme::dark);
    s.show({QXMenuSection({s.watched("Four")})});
    EXPECT_TRUE(s.ran.empty());
}

// ---------------------------------------------------------------- native controls

TEST(QXNativeAlert, ButtonOrder) {
    using B = QXNativeAlert::Button;
    const int ok = QXNativeAlert::confirmResponse, no = QXNativeAlert::cancelResponse;
    QXDialogContent plain{"T", "M", "Go", std::string("Stop")};
    // Marking the content destructive reverses the order: the cancelling button comes first and
    // takes the fourth field's true from the confirming one.
    QXDialogContent destructive = plain;
    destructive.destructive = true;
    // No cancel label is given here, so the expected list falls back to "Cancel".
    QXDialogContent bare{"T", "M", "Delete"};
    bare.destructive = true;
    EXPECT_EQ(QXNativeAlert::buttons(plain), (std::vector<B>{{"Go", ok, false, true, false}, {"Stop", no, false, false, true}}));
    EXPECT_EQ(QXNativeAlert::buttons(destructive),
              (std::vector<B>{{"Stop", no, false, true, true}, {"Go", ok, true, false, false}}));
    EXPECT_EQ(QXNativeAlert::buttons(bare),
              (std::vector<B>{{"Cancel", no, false, true, true}, {"Delete", ok, true, false, false}}));
    ASSERT_TRUE(WmDisplay::shared().up());
    auto alert = QXNativeAlert::make(bare);
    EXPECT_FALSE(alert->get_visible());
    auto* confirm = alert->get_widget_for_response(ok);
    auto* cancel = alert->get_widget_for_response(no);
    ASSERT_TRUE(confirm && cancel);
    EXPECT_TRUE(confirm->has_css_class("destructive-action"));
    EXPECT_FALSE(cancel->has_css_class("destructive-action"));
}

TEST(QXNativeMenuPicker, FaceAndDisabledOptions) {
    ASSERT_TRUE(WmDisplay::shared().up());
    // No option has the value 9, so the face falls back to the picker's title.
    std::optional<int> value = 9;
    int writes = 0;
    std::vector<QXMenuOption<int>> options{{"One", 1}, {"Also one", 1}, {"Two", 2, std::nullopt, std::nullopt, true}};
    QXNativeMenuPicker<int> picker("Size", {[&] { return value; }, [&](const int& v) {
                                                value = v;
                                                ++writes;
                                            }},
                                   options);
    EXPECT_EQ(picker.face().text, "Size");
    EXPECT_FALSE(picker.face().placeholder);
    value = 1;
    // The variable was changed behind the picker's back, so the picker has to be told to read it
    // again.
    picker.reload();
    EXPECT_EQ(picker.face().text, "One");
    // The disabled option's item is insensitive and choosing it writes nothing.
    EXPECT_FALSE(picker.actions()->lookup_action(QXNativeMenuField::actionName(2))->get_enabled());
    // Choices go by position from zero, not by value: 2 is the third option, "Two". The direct
    // call and the menu action are both tried, and neither may write.
    picker.choose(2);
    picker.actions()->activate_action(QXNativeMenuField::actionName(2), Glib::Variant<Glib::ustring>::create("2"));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(value, 1);
    // Position 1 is "Also one", whose value equals the current one. The setter is still called, so
    // writes becomes 1.
    picker.actions()->activate_action(QXNativeMenuField::actionName(1), Glib::Variant<Glib::ustring>::create("1"));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(picker.face().text, "One");  // duplicates show the first label

    Glib::DateTime when = Glib::DateTime::create_local(2026, 12, 14, 21, 30, 0);
    QXNativeDateField field("Starts", {[&] { return when; }, [&](const Glib::DateTime& v) { when = v; }},
                            QXNativeDateField::Components::dateAndTime);
    EXPECT_EQ(field.face().text, "Dec 14, 2026 9:30pm");
    ASSERT_TRUE(field.hour());
    // The hour is on the 24-hour scale, so 8 turns 9:30pm into 8:30am. The change goes through the
    // setter into the variable, and the face follows without a reload.
    field.hour()->set_value(8);
    EXPECT_EQ(when.get_hour(), 8);
    EXPECT_EQ(field.face().text, "Dec 14, 2026 8:30am");
}

}  // namespace
