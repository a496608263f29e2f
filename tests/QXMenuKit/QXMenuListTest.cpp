// Option lists and pickers: their rules alone, then live on the test
// program's own display with xdotool, and a still render checked by pixel.
#include <memory>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/text.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>

#include "Pictures.hpp"
#include "PinnedFont.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXMenuKitPreview.hpp"
#include "QXMenuKit/QXMenuPicker.hpp"
#include "QXMenuKit/QXOptionList.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXScreen.hpp"
#include "support/LoopWaits.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace qx;
using orlen::MainQueue;
using orlen::test::WmDisplay;

namespace {

std::vector<QXIndexOption> indexed(std::initializer_list<const char*> labels, std::set<std::size_t> disabled = {}) {
    std::vector<QXIndexOption> out;
    std::size_t i = 0;
    for (const char* l : labels) {
        out.emplace_back(l, i, std::nullopt, std::nullopt, disabled.count(i) > 0);
        ++i;
    }
    return out;
}

TEST(QXOptionListRules, SteppingAndPages) {
    const std::vector<std::size_t> five{0, 2, 3, 5, 7};
    using H = std::optional<std::size_t>;
    EXPECT_EQ(QXOptionList::moved(five, H(), 8), 7u);   // Page Down from nothing: clamped to the last
    EXPECT_EQ(QXOptionList::moved(five, H(), 1), 0u);
    EXPECT_EQ(QXOptionList::moved(five, H(), -1), 7u);
    EXPECT_EQ(QXOptionList::moved(five, H(), -8), 0u);
    EXPECT_EQ(QXOptionList::moved(five, H(7), 1), 7u);   // no wrap
    EXPECT_EQ(QXOptionList::moved(five, H(0), -1), 0u);
    EXPECT_EQ(QXOptionList::moved(five, H(4), 1), 0u);   // a highlight on no pickable option
    EXPECT_EQ(QXOptionList::moved({}, H(), 1), H());
    std::vector<std::size_t> twenty;
    for (std::size_t i = 0; i < 20; ++i) twenty.push_back(i);
    EXPECT_EQ(QXOptionList::moved(twenty, H(), 8), 7u);  // the eighth
    EXPECT_EQ(QXOptionList::moved(twenty, H(), -8), 12u);
}

TEST(QXOptionListRules, TypeAheadKeysAndWindow) {
    struct Case {
        const char* name;
        unsigned keyval, modifiers;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"a letter", GDK_KEY_b, 0, "b"},
        {"Shift+B counts as b", GDK_KEY_B, GDK_SHIFT_MASK, "b"},
        {"Caps Lock too", GDK_KEY_B, GDK_LOCK_MASK, "b"},
        {"a digit", GDK_KEY_7, 0, "7"},
        {"a letter beyond ASCII", GDK_KEY_Eacute, GDK_SHIFT_MASK, "\xc3\xa9"},
        {"Ctrl+B passes on", GDK_KEY_b, GDK_CONTROL_MASK, std::nullopt},
        {"Alt+B passes on", GDK_KEY_b, GDK_ALT_MASK, std::nullopt},
        {"Super+B passes on", GDK_KEY_b, GDK_SUPER_MASK, std::nullopt},
        {"punctuation", GDK_KEY_comma, 0, std::nullopt},
        {"an arrow", GDK_KEY_Left, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QXOptionList::typeAheadText(c.keyval, c.modifiers), c.want) << c.name;
    EXPECT_EQ(QXOptionList::typeAheadBuffer("b", 10.0, 11.0, "b"), "bb");  // exactly 1.0 s still appends
    EXPECT_EQ(QXOptionList::typeAheadBuffer("b", 10.0, 11.001, "r"), "r");
    EXPECT_EQ(QXOptionList::typeAheadBuffer("", -1e18, 5.0, "a"), "a");
}

TEST(QXOptionListRules, GroupsAndAdjust) {
    ASSERT_TRUE(gtk_init_check());
    std::vector<QXIndexOption> options{QXIndexOption("A", 0, {}, "Near"), QXIndexOption("B", 1, {}, "Near"),
                                       QXIndexOption("C", 2), QXIndexOption("D", 3, {}, "Near"),
                                       QXIndexOption("E", 4, {}, "Far")};
    auto l = QXOptionListPaint::layout(options, QXOptionListMetrics{}, 300);
    int headers = 0;
    for (const auto& item : l.items) headers += item.kind == QXOptionListLayout::Kind::header;
    EXPECT_EQ(headers, 3);  // Near, Near again after the ungrouped C, Far
    auto none = QXOptionListPaint::layout({}, QXOptionListMetrics{}, 300);
    ASSERT_EQ(none.items.size(), 1u);
    EXPECT_EQ(none.items[0].kind, QXOptionListLayout::Kind::noMatches);
    QXOptionListMetrics sheet;
    sheet.sheet = true;
    EXPECT_GE(QXOptionListPaint::layout(options, sheet, 300).items[1].frame.height, 50);

    // adjust: enabled options only, no wrap, the first from a selection that is none of them.
    auto opts = indexed({"A", "B", "C", "D"}, {1});
    using P = std::optional<std::size_t>;
    EXPECT_EQ(QXPickerField::adjusted(opts, P(0), +1), 2u);
    EXPECT_EQ(QXPickerField::adjusted(opts, P(2), -1), 0u);
    EXPECT_EQ(QXPickerField::adjusted(opts, P(3), +1), P());
    EXPECT_EQ(QXPickerField::adjusted(opts, P(0), -1), P());
    EXPECT_EQ(QXPickerField::adjusted(opts, P(), -1), 0u);
    EXPECT_EQ(QXPickerField::adjusted(opts, P(1), +1), 0u);  // a disabled selection counts as none
    EXPECT_EQ(QXPickerField::adjusted(indexed({"A"}, {0}), P(), +1), P());
}

// ----- live

std::vector<QXMenuOption<std::string>> countries(int count) {
    static const char* names[] = {"Albania", "Belgium", "Bhutan", "Brazil", "Canada", "Denmark", "Egypt",
                                  "France",  "Greece",  "Haiti",  "India",  "Japan",  "Kenya",   "Laos",
                                  "Mali",    "Nepal",   "Oman",   "Peru"};
    std::vector<QXMenuOption<std::string>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(names[i], names[i]);
    return out;
}

struct ListScene {
    Gtk::Window window;
    std::shared_ptr<orlen::ManualClock> clock = std::make_shared<orlen::ManualClock>();
    std::vector<std::string> picks;
    int cancels = 0;
    QXMenuList<std::string>* list = nullptr;

    explicit ListScene(std::vector<QXMenuOption<std::string>> options, std::optional<std::string> selection = {}) {
        // The pointer away from the list, so hovering moves no highlight.
        WmDisplay::shared().xdotool("mousemove 1900 1060");
        list = Gtk::make_managed<QXMenuList<std::string>>(
            std::move(options), selection, "Country", false, 12,
            [this](const std::string& v) { picks.push_back(v); }, [this] { ++cancels; }, clock);
        window.set_child(*list);
        window.set_default_size(300, 400);
        window.present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return window.is_active() && list->get_mapped(); },
            orlen::test::waitCeiling));
        EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(window.gobj())));
    }
    ~ListScene() {
        window.hide();
        orlen::test::drainMainLoop();
    }
    void keys(const std::string& names) {
        WmDisplay::shared().xdotool("key --delay 20 " + names);
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    void type(const std::string& text) {
        WmDisplay::shared().xdotool("type --delay 20 " + text);
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    std::string lit() const {
        auto h = list->highlighted();
        return h ? list->visible().at(0).label.empty() ? "" : labelOf(*h) : "(none)";
    }
    std::string labelOf(std::size_t i) const {
        for (const auto& o : list->visible())
            if (o.value == i) return o.label;
        return "(hidden)";
    }
};

TEST(QXMenuListLive, TwelveOptionsTakeTypeAheadThirteenShowAFocusedSearch) {
    ASSERT_TRUE(WmDisplay::shared().up());
    {
        ListScene s(countries(12));
        EXPECT_FALSE(s.list->showsSearch());
        EXPECT_TRUE(s.list->rows().has_focus());
        EXPECT_EQ(s.lit(), "Albania");  // first enabled, no selection
        // "b" three times within a second cycles; a pause of more than a second restarts.
        s.keys("b");
        EXPECT_EQ(s.lit(), "Belgium");
        s.clock->advance(0.4);
        s.keys("b");
        EXPECT_EQ(s.lit(), "Bhutan");
        s.clock->advance(0.6);  // exactly 1.0 s since the last: still appends ("bbb")
        s.keys("b");
        EXPECT_EQ(s.lit(), "Brazil");
        s.clock->advance(1.001);
        s.keys("r");  // restarts: "r" alone, nothing begins with r
        EXPECT_EQ(s.lit(), "Brazil");
        s.clock->advance(2);
        s.keys("shift+E");  // Shift+E counts as e
        EXPECT_EQ(s.lit(), "Egypt");
        s.clock->advance(2);
        s.keys("ctrl+b alt+b");
        EXPECT_EQ(s.lit(), "Egypt");
        // A held key's repeats (the same key pressed again without a release) feed nothing.
        s.clock->advance(2);
        EXPECT_TRUE(s.list->press(GDK_KEY_d, 40, 0));
        EXPECT_EQ(s.lit(), "Denmark");
        s.clock->advance(0.1);
        EXPECT_TRUE(s.list->press(GDK_KEY_d, 40, 0));  // a repeat
        EXPECT_EQ(s.lit(), "Denmark");
        s.list->release(40);
        // Page Down and Home/End.
        s.keys("Home Page_Down");
        EXPECT_EQ(s.lit(), "Greece");  // eight on from the first
        s.keys("End");
        EXPECT_EQ(s.lit(), "Japan");
        s.keys("Return");
        EXPECT_EQ(s.picks, std::vector<std::string>{"Japan"});
        s.keys("Escape");
        EXPECT_EQ(s.cancels, 1);
    }
    {
        ListScene s(countries(13));
        ASSERT_TRUE(s.list->showsSearch());
        ASSERT_TRUE(s.list->searchField());
        EXPECT_TRUE(s.list->searchField()->has_focus());
        s.type("b");  // into the field, not type-ahead
        EXPECT_EQ(s.list->query(), "b");
        EXPECT_EQ(s.lit(), "Albania");  // the first match of "b" (alBania)
        s.type("h");
        EXPECT_EQ(s.lit(), "Bhutan");
        s.keys("Down");
        EXPECT_EQ(s.lit(), "Bhutan");  // the only match
        s.keys("BackSpace BackSpace");
        EXPECT_EQ(s.list->query(), "");
        EXPECT_EQ(s.lit(), "Albania");
        s.keys("Return");
        EXPECT_EQ(s.picks, std::vector<std::string>{"Albania"});
    }
}

TEST(QXMenuListLive, FirstHighlightAndPagesWithDisabledOptions) {
    ASSERT_TRUE(WmDisplay::shared().up());
    auto options = countries(8);
    options[0].disabled = true;
    options[2].disabled = true;
    options[4].disabled = true;  // five enabled: 1, 3, 5, 6, 7
    {
        ListScene s(options, "Albania");  // a disabled selection: the first enabled
        EXPECT_EQ(s.lit(), "Belgium");
    }
    {
        ListScene s(options, "Egypt");
        EXPECT_EQ(s.lit(), "Egypt");
        EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(s.list->gobj()), GTK_ACCESSIBLE_ROLE_LIST_BOX));
        // Hover: a disabled row leaves the highlight, an enabled one takes it,
        // and leaving the list keeps it.
        auto pointTo = [&](std::size_t option) {
            auto f = s.list->frameOf(option);
            ASSERT_TRUE(f);
            auto r = QXScreen::toScreen(s.list->rows(), *f);
            ASSERT_TRUE(r);
            WmDisplay::shared().xdotool("mousemove " + std::to_string(int(r->midX())) + " " +
                                        std::to_string(int(r->midY())));
            EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(s.window.gobj())));
        };
        pointTo(2);  // Bhutan, disabled
        EXPECT_EQ(s.lit(), "Egypt");
        pointTo(3);
        EXPECT_EQ(s.lit(), "Brazil");
        WmDisplay::shared().xdotool("mousemove 1900 1060");
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(s.window.gobj())));
        EXPECT_EQ(s.lit(), "Brazil");
        // A click picks the row under it.
        pointTo(5);
        WmDisplay::shared().xdotool("click 1");
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(s.window.gobj())));
        EXPECT_EQ(s.picks, std::vector<std::string>{"Denmark"});
        // Clearing the highlight: Page Down with no highlight lands on the fifth enabled.
        EXPECT_TRUE(s.list->press(GDK_KEY_Escape, 9, 0));
        s.list->press(GDK_KEY_Page_Up, 112, 0);
        EXPECT_EQ(s.lit(), "Belgium");
        s.list->release(112);
    }
    {
        std::vector<QXMenuOption<std::string>> none;
        ListScene s(none);
        s.keys("Return Down");  // consumed, nothing happens
        EXPECT_TRUE(s.picks.empty());
        EXPECT_EQ(s.lit(), "(none)");
    }
    {
        // No selection and no highlight yet: Page Down lands on the fifth enabled.
        ListScene s(options);
        EXPECT_EQ(s.lit(), "Belgium");
        EXPECT_EQ(QXOptionList::moved(s.list->pickable(), std::nullopt, 8), 7u);
        EXPECT_EQ(QXOptionList::moved(s.list->pickable(), std::nullopt, 5), 7u);
    }
}

TEST(QXMenuListLive, AnEnabledSelectionFarDownIsScrolledIntoView) {
    ASSERT_TRUE(WmDisplay::shared().up());
    std::vector<QXMenuOption<std::string>> many;
    for (int i = 0; i < 80; ++i) many.emplace_back("Option " + std::to_string(i), std::to_string(i));
    ListScene s(many, "70");
    EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(s.window.gobj())));
    EXPECT_EQ(s.lit(), "Option 70");
    auto frame = s.list->frameOf(70);
    ASSERT_TRUE(frame);
    auto adj = s.list->scroller().get_vadjustment();
    EXPECT_GE(frame->minY(), adj->get_value());
    EXPECT_LE(frame->maxY(), adj->get_value() + adj->get_page_size() + 0.5);
}

// ----- the picker

struct PickerScene {
    // The scene's popup owner.
    QXPopupPresenter presenter{std::make_unique<QXPopoverPanelMaker>(), std::make_shared<orlen::ManualClock>()};
    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::HORIZONTAL, 30};
    Gtk::Button other{"Other"};
    std::shared_ptr<orlen::ManualClock> clock = std::make_shared<orlen::ManualClock>();
    std::optional<std::string> value;
    std::vector<std::string> events;
    std::unique_ptr<QXMenuPicker<std::string>> picker;

    explicit PickerScene(std::optional<std::string> initial) : value(std::move(initial)) {
        auto options = countries(5);
        options[1].disabled = true;
        QXMenuPicker<std::string>::Binding binding{
            [this] { return value; },
            [this](const std::string& v) {
                value = v;
                events.push_back(std::string("write, popup ") + (presenter.openSurface() ? "shown" : "gone"));
            }};
        picker = std::make_unique<QXMenuPicker<std::string>>("Country", binding, options, 12, presenter,
                                                              QXMenuPickerOptions{clock, std::nullopt});
        picker->set_size_request(200, -1);
        box.set_margin(60);
        box.set_valign(Gtk::Align::START);
        box.set_halign(Gtk::Align::START);
        box.append(*picker);
        box.append(other);
        window.set_child(box);
        window.set_default_size(800, 600);
        window.present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return window.is_active() && picker->get_width() > 0; },
            orlen::test::waitCeiling));
        EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(window.gobj())));
    }
    ~PickerScene() {
        presenter.close(QXPopupClose::replaced);
        window.hide();
        orlen::test::drainMainLoop();
    }
    void clickOn(Gtk::Widget& w) {
        auto r = QXScreen::toScreen(w, {0, 0, 1.0 * w.get_width(), 1.0 * w.get_height()});
        ASSERT_TRUE(r);
        WmDisplay::shared().xdotool("mousemove " + std::to_string(int(r->midX())) + " " + std::to_string(int(r->midY())));
        WmDisplay::shared().xdotool("click 1");
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    void keys(const std::string& names) {
        WmDisplay::shared().xdotool("key --delay 20 " + names);
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    // The label of the list's highlighted row.
    std::string labelAt(const QXOptionList& list) const {
        for (const auto& o : list.visible())
            if (list.highlighted() && o.value == *list.highlighted()) return o.label;
        return {};
    }
    bool waitShown() {
        return orlen::test::waitFor([this] { return presenter.openSurface() && presenter.openSurface()->get_mapped(); }) &&
               orlen::test::waitFrames(presenter.openSurface()->gobj());
    }
};

TEST(QXMenuPickerLive, APickWritesThenClosesThenFocusesTheField) {
    ASSERT_TRUE(WmDisplay::shared().up());
    PickerScene s(std::string("Nowhere"));
    // A selection matching no option: the name in `muted`, read as "None".
    EXPECT_TRUE(s.picker->face().placeholder);
    EXPECT_EQ(s.picker->face().text, "Country");
    EXPECT_EQ(s.picker->valueText(), "None");
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(s.picker->gobj()), GTK_ACCESSIBLE_ROLE_COMBO_BOX));
    s.clickOn(*s.picker);
    ASSERT_TRUE(s.waitShown());
    EXPECT_TRUE(s.picker->face().open);
    s.keys("Down");  // from Albania past the disabled Belgium
    s.keys("Return");
    ASSERT_EQ(s.events, std::vector<std::string>{"write, popup shown"});
    EXPECT_EQ(s.value, "Bhutan");
    EXPECT_FALSE(s.presenter.isOpen());
    EXPECT_TRUE(s.picker->has_focus());
    EXPECT_FALSE(s.picker->face().open);
    EXPECT_EQ(s.picker->valueText(), "Bhutan");
    EXPECT_FALSE(s.picker->face().placeholder);
}

TEST(QXMenuPickerLive, ReplacedClickedAgainAndDisabled) {
    ASSERT_TRUE(WmDisplay::shared().up());
    PickerScene s(std::string("Canada"));
    s.clickOn(*s.picker);
    ASSERT_TRUE(s.waitShown());
    // Another popup replaces it: the chevron turns back.
    QXAnchor elsewhere(&s.other);
    s.presenter.present(elsewhere, QXMenuStyle::fleet(), ColorScheme::light, 220, {},
                                       [] { return Gtk::make_managed<Gtk::Label>("Other"); });
    EXPECT_FALSE(s.picker->isOpen());
    EXPECT_FALSE(s.picker->face().open);
    s.presenter.close(QXPopupClose::replaced);
    // A click on the open field closes it without reopening.
    s.clickOn(*s.picker);
    ASSERT_TRUE(s.waitShown());
    s.clickOn(*s.picker);
    EXPECT_FALSE(s.presenter.isOpen());
    EXPECT_FALSE(s.picker->isOpen());
    // Disabled: drawn at 55 %, opens nothing, ignores adjust.
    s.picker->set_sensitive(false);
    EXPECT_TRUE(s.picker->face().disabled);
    s.picker->toggle();
    EXPECT_FALSE(s.presenter.isOpen());
    s.picker->adjust(-1);
    EXPECT_EQ(s.value, "Canada");
    s.picker->set_sensitive(true);
    s.picker->adjust(+1);
    EXPECT_EQ(s.value, "Canada");  // the last: no wrap
    s.picker->adjust(-1);
    EXPECT_EQ(s.value, "Brazil");
    s.value = "Albania";
    s.picker->reload();
    s.picker->adjust(+1);
    EXPECT_EQ(s.value, "Bhutan");  // past the disabled Belgium
}

// The open popover's list, taken from the screen's widget through
// Gtk::WidgetPaintable, against the `menu` preview of the same options: both
// come from the same painters, so they differ by no more than rounding.
TEST(QXMenuPickerLive, TheOpenListMatchesTheMenuPreviewOfTheSameOptions) {
    ASSERT_TRUE(WmDisplay::shared().up());
    PickerScene s(std::string("Canada"));
    s.clickOn(*s.picker);
    ASSERT_TRUE(s.waitShown());
    std::function<QXOptionList*(Gtk::Widget&)> find = [&](Gtk::Widget& w) -> QXOptionList* {
        if (auto* list = dynamic_cast<QXOptionList*>(&w)) return list;
        for (auto* c = w.get_first_child(); c; c = c->get_next_sibling())
            if (auto* found = find(*c)) return found;
        return nullptr;
    };
    QXOptionList* live = find(*s.presenter.openSurface());
    ASSERT_TRUE(live);
    const int w = live->get_width(), h = live->get_height();
    ASSERT_GT(w, 0);
    auto paintable = Gtk::WidgetPaintable::create(*live);
    const QXPixels shown = QXRender::pixels(w, h, 1, [&](Gtk::Snapshot& snap) { gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snap.gobj()), w, h); });

    auto options = countries(5);
    options[1].disabled = true;
    const double faceWidth = s.picker->get_width();
    const QXStill still = QXMenuKitPreview::menu<std::string>("Country", options, "Canada", live->highlighted()
                                                                  ? std::optional<std::string>(s.labelAt(*live))
                                                                  : std::nullopt,
                                                              std::nullopt, faceWidth, true)
                              .render(QXMenuStyle::fleet(), ColorScheme::light);
    const QXPixels preview = QXRender::pixels(still.width, still.height, 1, [&](Gtk::Snapshot& snap) { still.draw(snap); });
    // The list sits 6 points inside the panel, which starts 6 below the face.
    const int left = 6, top = int(s.picker->face().height() + 12);
    ASSERT_GE(preview.width, left + w);
    ASSERT_GE(preview.height, top + h);
    // The live list is drawn on the popover's panel, which is not part of
    // it: it is laid over the panel's colour, taken beside the list.
    const auto panel = preview.at(left / 2, top + 2);
    ASSERT_EQ(panel.a, 255);
    auto over = [](int top, int alpha, int ground) { return (top * alpha + ground * (255 - alpha) + 127) / 255; };
    int worst = 0, inked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto a = shown.at(x, y), b = preview.at(left + x, top + y);
            worst = std::max({worst, std::abs(over(a.r, a.a, panel.r) - b.r), std::abs(over(a.g, a.a, panel.g) - b.g),
                              std::abs(over(a.b, a.a, panel.b) - b.b)});
            inked += a.a > 128 && (a.r < 128 || a.g < 128 || a.b < 128);
        }
    EXPECT_LE(worst, 8) << "the live list and its preview are drawn alike";
    EXPECT_GT(inked, 50) << "the rows' text is drawn in both";
    const auto keep = test::picturePath("picker-live-list.png");
    QXRender::png(keep, w, h, 1, [&](Gtk::Snapshot& snap) { gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snap.gobj()), w, h); });
    test::keepPicture(keep);
}

// ----- still render

TEST(QXMenuListStill, PreviewQueryShowsOnlyMatchesAndAFocusedSearchRow) {
    const QXResolved r = QXResolved::resolve(QXMenuStyle::fleet(), ColorScheme::light, false);
    std::vector<QXIndexOption> options;
    const char* names[] = {"Netherlands", "Norway", "Phone", "Kenya", "Benin", "Oman", "Peru",
                           "Chile", "Spain", "Italy", "Japan", "Mali", "Laos"};
    for (std::size_t i = 0; i < 13; ++i) options.emplace_back(names[i], i);
    const QXOptionListMetrics m;
    const double width = 260;
    auto path = qx::test::picturePath("option-list-ne.png");
    double height = 0;
    ASSERT_FALSE(QXRender::png(path, width, 400, 2, [&](Gtk::Snapshot& s) {
        QXPaint::roundedFill(s, {0, 0, width, 400}, 0, r.t.panel);
        height = QXOptionListPaint::paint(s, width, options, 0, 12, std::string("ne"), 2, r, m);
    }));
    qx::test::keepPicture(path);
    auto px = QXPixels::readPng(path);
    ASSERT_TRUE(px);
    // Rows: Netherlands and Phone (2 matches of 13), below the search row.
    const double searchBottom = 2 + QXOptionListPaint::searchHeight(m) + 6;
    EXPECT_NEAR(height, searchBottom + 2 * 40, 1);
    auto over = [&](QXColor c) {
        const QXColor g = r.t.panel;
        return QXColor{c.r * c.a + g.r * (1 - c.a), c.g * c.a + g.g * (1 - c.a), c.b * c.a + g.b * (1 - c.a), 1};
    };
    auto near = [](QXPixels::Pixel p, QXColor c, int tol) {
        return std::abs(p.r - int(c.r * 255 + 0.5)) <= tol && std::abs(p.g - int(c.g * 255 + 0.5)) <= tol &&
               std::abs(p.b - int(c.b * 255 + 0.5)) <= tol;
    };
    // The border in `accent` on the search box's left edge, the ring outside it.
    const int midY = int(2 * (2 + QXOptionListPaint::searchHeight(m) / 2));
    EXPECT_TRUE(near(px->at(2 * 2, midY), r.t.accent, 40));
    // Selected (Netherlands) in `accentSoft`, lit (Phone) in `hover`, right of the text.
    EXPECT_TRUE(near(px->at(int(2 * 150), int(2 * (searchBottom + 4))), over(r.t.accentSoft), 6));
    EXPECT_TRUE(near(px->at(int(2 * 150), int(2 * (searchBottom + 44))), over(r.t.hover), 6));
    EXPECT_TRUE(near(px->at(int(2 * 150), int(2 * (searchBottom + 84))), r.t.panel, 2));  // nothing more
    // The search text "ne" in `ink`: some pixel of the box's text area is near ink.
    bool inked = false;
    for (int y = int(2 * 4); y < int(2 * (QXOptionListPaint::searchHeight(m))) && !inked; ++y)
        for (int x = 2 * 12; x < 2 * 40 && !inked; ++x) inked = near(px->at(x, y), r.t.ink, 30);
    EXPECT_TRUE(inked);
}

}  // namespace

// A pane's picker binds to the pane; when the pane goes, the toolkit takes the
// focus from the picker while the picker itself is let go, after the pane's
// own parts are gone. That focus change must not read the binding.
TEST(QXMenuPickerLive, APaneGoingWithItsPickerFocusedReadsNoBinding) {
    ASSERT_TRUE(WmDisplay::shared().up());
    QXPopupPresenter presenter{std::make_unique<QXPopoverPanelMaker>(), std::make_shared<orlen::ManualClock>()};
    Gtk::Window window;
    auto gone = std::make_shared<bool>(false);
    auto readsAfter = std::make_shared<int>(0);
    auto* pane = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    QXMenuPicker<std::string>::Binding binding{[gone, readsAfter]() -> std::optional<std::string> {
                                                   if (*gone) ++*readsAfter;
                                                   return std::string("Albania");
                                               },
                                               [](const std::string&) {}};
    auto* picker = Gtk::make_managed<QXMenuPicker<std::string>>("Country", binding, countries(3), 12, presenter);
    pane->append(*picker);
    window.set_child(*pane);
    window.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return picker->get_mapped(); }, orlen::test::waitCeiling));
    picker->grab_focus();
    ASSERT_TRUE(MainQueue::runUntil([&] { return picker->has_focus(); }, orlen::test::waitCeiling));
    // Sensitivity changed while the picker is on screen still redraws it.
    picker->set_sensitive(false);
    EXPECT_TRUE(picker->face().disabled);
    picker->set_sensitive(true);
    picker->grab_focus();
    *gone = true;
    window.unset_child();
    orlen::test::drainMainLoop();
    EXPECT_EQ(*readsAfter, 0) << "the picker read its binding while its pane was going";
    window.hide();
    orlen::test::drainMainLoop();
}
