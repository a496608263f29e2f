// Action menus on a display of their own (Xvfb with openbox), driven by real
// pointer and key input through xdotool.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXActionList.hpp"
#include "QXMenuKit/QXActionMenu.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPanelSurface.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXScreen.hpp"
#include "Pictures.hpp"
#include "support/LoopWaits.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

// Drives action menus in a real window with xdotool clicks and keys, and checks which rows ran,
// where focus went and where the popover sits on screen. ActionMenuScene opens the window, waits
// for it to become active, and gives the tests helpers that send input and then wait for its
// delivery. A test typically opens a popup, calls waitShown, and then acts on the list found
// inside the popover. Some tests skip the menus and present their own content through a presenter,
// to check refitting, anchors and close reasons.
ORLEN_TEST_FILE_DRAWS();

using namespace qx;
using orlen::MainQueue;
using orlen::test::WmDisplay;

namespace {

// Builds one section of rows titled from "Row 1" up. The actions keep the pointer, so the vector
// behind it must outlive the menus.
std::vector<QXMenuSection> rows(int count, std::vector<std::string>* ran) {
    std::vector<QXMenuAction> actions;
    for (int i = 0; i < count; ++i) {
        std::string title = "Row " + std::to_string(i + 1);
        // The title is captured by value, since the loop variable is gone by the time the row
        // runs.
        actions.emplace_back(title, [ran, title] { ran->push_back(title); });
    }
    return {QXMenuSection(std::move(actions))};
}

// A window with two action menus and a plain button, shown and focused.
struct ActionMenuScene {
    // The scene's one popup owner, showing popovers.
    QXPopupPresenter presenter{std::make_unique<QXPopoverPanelMaker>(), std::make_shared<orlen::ManualClock>()};
    std::vector<std::string> ran;
    // Given to both menus and separate from the presenter's clock. It moves only when a test
    // advances it, so a slow machine cannot use up the time in which a click is swallowed.
    std::shared_ptr<orlen::ManualClock> clock = std::make_shared<orlen::ManualClock>();
    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::HORIZONTAL, 40};
    Gtk::Label firstLabel{"Actions"}, secondLabel{"More"};
    Gtk::Button other{"Other"};
    // Declared last so that the menus are destroyed first, before the presenter, the clock and the
    // vector they were given.
    std::unique_ptr<QXActionMenu> first, second;
    int firstClicks = 0;
    // What the first menu's action saw when it ran.
    bool popoverShowedDuringAction = true;
    // This flag and the one above start at the values the test does not want, so an action that
    // never ran cannot pass for one that ran properly.
    bool focusBackDuringAction = false;

    explicit ActionMenuScene(int count = 3) {
        first = std::make_unique<QXActionMenu>("Actions", rows(count, &ran), firstLabel, presenter,
                                               QXActionMenuOptions{clock, std::nullopt});
        second = std::make_unique<QXActionMenu>("More", rows(2, &ran), secondLabel, presenter,
                                                QXActionMenuOptions{clock, std::nullopt});
        // The first menu's rows record what they find when they run.
        auto sections = first->sections();
        // This works on a copy of the menu's sections, which is why setSections has to hand them
        // back afterwards.
        for (auto& a : sections.front().actions) {
            // The old action is copied out before it is replaced. The wrapper calls that copy once
            // it has noted whether a popup is still open and whether focus is back on the button.
            auto inner = a.action;
            a.action = [this, inner] {
                popoverShowedDuringAction = presenter.openSurface() != nullptr;
                focusBackDuringAction = window.get_focus() == first.get() && window.is_active();
                inner();
            };
        }
        first->setSections(sections);
        // Counts the button's click signal itself, so a click that the menu goes on to swallow
        // would be counted too.
        first->signal_clicked().connect([this] { ++firstClicks; }, false);
        box.set_margin(60);
        // Keeps the buttons at the top of the 700-high window, leaving room for a popover below
        // them.
        box.set_valign(Gtk::Align::START);
        box.append(*first);
        box.append(other);
        box.append(*second);
        window.set_child(box);
        window.set_default_size(900, 700);
        window.present();
        // Clicks are aimed at screen positions, so the window has to be active and the button laid
        // out before a test starts.
        EXPECT_TRUE(MainQueue::runUntil([&] { return window.is_active() && first->get_width() > 0; },
            orlen::test::waitCeiling));
        EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(window.gobj())));
    }
    ~ActionMenuScene() {
        // Closing as replaced runs no parked action, and closing ahead of the hide keeps the popup
        // from being closed by its parent instead. The loop is then drained while the members
        // still exist, so late callbacks find them alive.
        presenter.close(QXPopupClose::replaced);
        window.hide();
        orlen::test::drainMainLoop();
    }

    // Clicks the middle of the widget with the real pointer. If the widget has no screen position,
    // the failed assertion leaves this helper only; the calling test carries on.
    void clickOn(Gtk::Widget& w) {
        auto r = QXScreen::toScreen(w, {0, 0, static_cast<double>(w.get_width()), static_cast<double>(w.get_height())});
        ASSERT_TRUE(r);
        WmDisplay::shared().xdotool("mousemove " + std::to_string(static_cast<int>(r->midX())) + " " +
                                    std::to_string(static_cast<int>(r->midY())));
        WmDisplay::shared().xdotool("click 1");
        // xdotool is another process, so its return does not mean that GTK has handled the click.
        // Without this wait the checks that follow could read the old state.
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    // Takes key names as xdotool knows them. The key goes to whatever has keyboard focus, so the
    // popover must be shown before a key is meant for its list.
    void key(const std::string& name) {
        WmDisplay::shared().xdotool("key " + name);
        EXPECT_TRUE(orlen::test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    }
    // Null when nothing is open, or when the open surface is not a popover.
    Gtk::Popover* popover() const { return dynamic_cast<Gtk::Popover*>(presenter.openSurface()); }
    // The order matters: frames are awaited only after the popover exists and is mapped, so the
    // second half never goes through a null pointer.
    bool waitShown() {
        return orlen::test::waitFor([this] { return popover() && popover()->get_mapped(); }) &&
               orlen::test::waitFrames(GTK_WIDGET(popover()->gobj()));
    }
    // Goes down from the popover through its frame and scroller to the list, and returns null if a
    // step finds something else.
    QXActionList* list() {
        auto* p = popover();
        if (!p) return nullptr;
        auto* frame = dynamic_cast<QXPopupFrame*>(p->get_child());
        auto* scroller = frame ? dynamic_cast<Gtk::ScrolledWindow*>(&frame->content()) : nullptr;
        Gtk::Widget* child = scroller ? scroller->get_child() : nullptr;
        // GTK may put a viewport between a scroller and its child. The first child is taken only
        // when the scroller's child is not the list itself, since a list's first child would be a
        // row.
        if (auto* viewport = child ? child->get_first_child() : nullptr; viewport && !dynamic_cast<QXActionList*>(child))
            child = viewport;
        return dynamic_cast<QXActionList*>(child);
    }
};

TEST(QXActionMenuLive, ReturnRunsTheRowOnceAfterTheCloseWithFocusBack) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ActionMenuScene s;
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    EXPECT_TRUE(s.first->isOpen());
    ASSERT_TRUE(s.list());
    EXPECT_TRUE(s.list()->has_focus());
    s.key("Down");
    // The first Down goes from no highlight to Row 1, the second to Row 2.
    s.key("Down");
    EXPECT_EQ(s.list()->highlighted(), "Row 2");
    s.key("Return");
    EXPECT_EQ(s.ran, std::vector<std::string>{"Row 2"});
    // The flags were set inside the action, so they show the order: the popup closed, focus
    // returned to the button, and then the row ran.
    EXPECT_FALSE(s.popoverShowedDuringAction);
    EXPECT_TRUE(s.focusBackDuringAction);
    EXPECT_FALSE(s.first->isOpen());
    EXPECT_FALSE(s.presenter.isOpen());
}

TEST(QXActionMenuLive, EscapeAClickElsewhereOrASecondMenuRunNothing) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ActionMenuScene s;
    // Escape cancels.
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    // A row is highlighted before the menu is closed, here and in two stages below, so there is
    // something that could run by mistake.
    s.key("Down");
    s.key("Escape");
    EXPECT_FALSE(s.presenter.isOpen());
    EXPECT_FALSE(s.first->isOpen());
    // A click on another control closes it as `outside`.
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    s.key("Down");
    s.clickOn(s.other);
    EXPECT_FALSE(s.presenter.isOpen());
    EXPECT_FALSE(s.first->isOpen());
    // Swallowing is meant for a press on the menu's own button; a click elsewhere must not cost
    // the next activation.
    EXPECT_FALSE(s.first->swallowing());
    // A click on the second menu's button closes the first (the press ends
    // the popover's grab and goes no further); the next click opens it.
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    s.clickOn(*s.second);
    EXPECT_FALSE(s.first->isOpen());
    EXPECT_FALSE(s.presenter.isOpen());
    s.clickOn(*s.second);
    ASSERT_TRUE(s.waitShown());
    EXPECT_TRUE(s.second->isOpen());
    // The second menu presenting while the first shows replaces it.
    s.second->toggle();
    // The toggle just before closed the second menu, so this click meets no grab and opens the
    // first one straight away.
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    s.key("Down");
    // Called directly because a real click would go to closing the first popover, as the stage
    // above shows. This way the second menu presents while the first is still up.
    s.second->toggle();  // the button's action
    ASSERT_TRUE(s.waitShown());
    EXPECT_FALSE(s.first->isOpen());
    EXPECT_TRUE(s.second->isOpen());
    // Holds for the whole test: the vector is shared by both menus and is never cleared between
    // stages.
    EXPECT_TRUE(s.ran.empty());
}

TEST(QXActionMenuLive, AClickOnItsOwnButtonClosesItForGood) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ActionMenuScene s;
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    // The opening click has been counted already, so only a rise above this number means that the
    // closing press got through.
    const int clicksBefore = s.firstClicks;
    s.clickOn(*s.first);
    // Whether the press that closed the popup reached the button is what the
    // platform flag says.
    const bool reached = s.firstClicks > clicksBefore;
    // Platforms may differ here, so the test compares with the flag instead of expecting one
    // answer. The checks after it must hold either way: the menu ends closed, with nothing left to
    // swallow.
    EXPECT_EQ(reached, QXPlatform::dismissingPressReachesAnchor(s.window.get_display()->gobj()));
    EXPECT_FALSE(s.presenter.isOpen());
    EXPECT_FALSE(s.first->isOpen());
    EXPECT_FALSE(s.first->swallowing());  // nothing to swallow, or swallowed and cleared
    // 0.6 s later a click opens it.
    s.clock->advance(0.6);
    // The clock now stands 0.6 s on, past the half second in which an activation can be swallowed,
    // so this click has to open the menu.
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    EXPECT_TRUE(s.first->isOpen());
}

TEST(QXActionMenuLive, EndInALongMenuShowsItsLastRow) {
    ASSERT_TRUE(WmDisplay::shared().up());
    // Sixty rows at 40 each would need 2400, far above the 420 limit, so the list has to scroll.
    ActionMenuScene s(60);
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    // The panel is capped: the surface is at most 420 high.
    EXPECT_LE(s.popover()->get_child()->get_height(), 420);
    s.key("End");
    EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(s.popover()->gobj())));
    ASSERT_EQ(s.list()->highlighted(), "Row 60");
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(&dynamic_cast<QXPopupFrame*>(s.popover()->get_child())->content());
    ASSERT_TRUE(scroller);
    auto adj = scroller->get_vadjustment();
    auto frame = s.list()->frameOf("Row 60");
    ASSERT_TRUE(frame);
    // The row's frame is in the list's own coordinates, as is the scrolled range, which runs from
    // value to value plus page size. The row is in full view when it lies within that range; the
    // 0.5 allows for rounding.
    EXPECT_GE(frame->minY(), adj->get_value());
    EXPECT_LE(frame->maxY(), adj->get_value() + adj->get_page_size() + 0.5);
    // A click on the last row runs it.
    s.clickOn(*s.list()->get_last_child());
    EXPECT_EQ(s.ran, std::vector<std::string>{"Row 60"});
}

TEST(QXActionMenuLive, PlacedUnderTheButtonLinedUpWithItsLeftEdge) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ActionMenuScene s;
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    auto* frame = s.popover()->get_child();
    // Button and frame are both converted to screen coordinates, since they belong to different
    // surfaces and their own coordinates cannot be compared.
    auto button = QXScreen::toScreen(*s.first, {0, 0, 1.0 * s.first->get_width(), 1.0 * s.first->get_height()});
    auto inner = QXScreen::toScreen(*frame, {0, 0, 1.0 * frame->get_width(), 1.0 * frame->get_height()});
    ASSERT_TRUE(button && inner);
    // The frame lies inside the 1-pixel border of the surface.
    EXPECT_NEAR(inner->minX() - 1, button->minX(), 1.0);
    // The surface starts 6 below the button and its border takes 1 more, so a button ending at y
    // 100 puts the frame at 107.
    EXPECT_NEAR(inner->minY() - 1, button->maxY() + 6, 1.0);
    // The border adds 1 on either side, so the frame itself is 218 wide.
    EXPECT_NEAR(inner->width + 2, 220, 1.0);  // the minimum width
}

TEST(QXActionMenuLive, TheLiveSurfaceEqualsItsStillRender) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ActionMenuScene s(4);
    s.clickOn(*s.first);
    ASSERT_TRUE(s.waitShown());
    // Row 2 gets the highlight, so the comparison covers a highlighted row as well as plain ones.
    s.key("Down");
    s.key("Down");
    // Past the fade.
    ASSERT_TRUE(MainQueue::runUntil([&] { return s.popover()->get_opacity() >= 1; }, orlen::test::waitCeiling));
    EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(s.popover()->gobj())));
    Gtk::Popover& p = *s.popover();
    auto live = test::picturePath("action-menu-live.png");
    ASSERT_FALSE(QXRender::png(live, p));
    test::keepPicture(live);
    // The same surface drawn by the painters where the popover has it.
    graphene_point_t origin;
    // The frame's corner is found in the popover's coordinates, because the picture covers the
    // whole popover widget and the surface need not start at its corner.
    graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
    ASSERT_TRUE(gtk_widget_compute_point(p.get_child()->gobj(), GTK_WIDGET(p.gobj()), &zero, &origin));
    const QXResolved r = QXResolved::resolve(QXMenuStyle::fleet(), ColorScheme::light, false);
    const double b = QXPanelSurface::borderWidth(r);
    // Grows the frame by the border on all four sides to get the outer edge of the surface, which
    // is what the painter expects.
    const QXRect surface{origin.x - b, origin.y - b, p.get_child()->get_width() + 2 * b,
                         p.get_child()->get_height() + 2 * b};
    auto still = test::picturePath("action-menu-still.png");
    ASSERT_FALSE(QXRender::png(still, p.get_width(), p.get_height(), 1, [&](Gtk::Snapshot& snap) {
        QXPanelSurface::paint(snap, surface, r, false, [&](Gtk::Snapshot& inner) {
            // The list lies 6 inside the surface on both sides, which is why its width is the
            // surface's less 12.
            graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(surface.x + 6), static_cast<float>(surface.y + 6));
            // The translation is undone after the list, so it cannot move anything the surface
            // painter draws later.
            gtk_snapshot_save(inner.gobj());
            gtk_snapshot_translate(inner.gobj(), &at);
            QXActionList::paint(inner, surface.width - 12, s.list()->sections(), s.list()->highlighted(), std::nullopt,
                                r, QXActionListMetrics{});
            gtk_snapshot_restore(inner.gobj());
        }, gdk_display_is_composited(p.get_display()->gobj()));
    }));
    test::keepPicture(still);
    auto a = QXPixels::readPng(live), c = QXPixels::readPng(still);
    ASSERT_TRUE(a && c);
    // The loops below use the first picture's size to read both, so a mismatch has to stop the
    // test here.
    ASSERT_EQ(a->width, c->width);
    ASSERT_EQ(a->height, c->height);
    long total = 0, worst = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x) {
            auto u = a->at(x, y), v = c->at(x, y);
            // Colour differences are weighted by the lower alpha, so colour hidden in faint pixels
            // counts for little: a difference of 200 at alpha 51 counts as 200 * 51 / 255 = 40.
            // Alpha differences count in full.
            long d = std::max({std::abs(u.r - v.r) * std::min(u.a, v.a) / 255, std::abs(u.g - v.g) * std::min(u.a, v.a) / 255,
                               std::abs(u.b - v.b) * std::min(u.a, v.a) / 255, std::abs(u.a - v.a)});
            total += d;
            worst = std::max(worst, d);
        }
    // The mean catches a shift or a wrong fill across the panel, while single pixels may differ by
    // up to 40, as text edges can.
    EXPECT_LT(static_cast<double>(total) / (a->width * a->height), 1.0);
    EXPECT_LE(worst, 40);
}

TEST(QXActionMenuLive, ReducedMotionAndIncreasedContrastAreReadAtPresentTime) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ActionMenuScene s;
    // Declared after the scene and so destroyed before it, which is why the window's environment
    // is cleared at the end of the test.
    orlen::FakeAppearance appearance({ColorScheme::light, false, false, 1.0});
    QXEnvironment::setAppearance(s.window, appearance);
    // With motion: the popup starts transparent and fades in.
    s.first->toggle();
    ASSERT_TRUE(s.popover());
    // Read right after toggle, with no turn of the main loop between, so the fade has had no
    // chance to move on.
    EXPECT_LT(s.popover()->get_opacity(), 1);
    auto plain = s.popover()->get_css_classes();
    ASSERT_TRUE(s.waitShown());
    s.first->toggle();
    // Reduced motion and increased contrast: at once, in another look.
    appearance.set({ColorScheme::light, true, true, 1.0});
    // The open popup had been closed before the settings changed; this new one has to pick them up
    // as it is presented.
    s.first->toggle();
    ASSERT_TRUE(s.popover());
    EXPECT_EQ(s.popover()->get_opacity(), 1);
    EXPECT_NE(s.popover()->get_css_classes(), plain);
    ASSERT_TRUE(s.waitShown());
    // The frame sits inside a 1.5-wide border now.
    auto* frame = s.popover()->get_child();
    // The surface keeps its 220 width and the border takes 1.5 from each side: 220 - 2 * 1.5 =
    // 217.
    EXPECT_EQ(frame->get_width(), 220 - 3);
    s.first->toggle();
    QXEnvironment::clear(s.window);
}

TEST(QXActionMenuLive, RefitGrowsWithItsContentAndKeepsItsTop) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ActionMenuScene s;
    // Set by the builder when the popup is made. The box is managed by its parent, so the pointer
    // is good only while the popup holds it.
    Gtk::Box* content = nullptr;
    std::vector<QXPopupClose> seen;
    // Presented against a rectangle of the window, not a widget.
    s.presenter.present(QXRect{100, 200, 80, 30}, &s.window, QXMenuStyle::fleet(), ColorScheme::light,
                                       220, [&](QXPopupClose r) { seen.push_back(r); },
                                       [&] {
                                           content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
                                           content->append(*Gtk::make_managed<Gtk::Label>("One line"));
                                           return content;
                                       });
    ASSERT_TRUE(s.waitShown());
    auto* frame = s.popover()->get_child();
    auto before = QXScreen::toScreen(*frame, {0, 0, 1.0 * frame->get_width(), 1.0 * frame->get_height()});
    auto window = QXScreen::toScreen(s.window, {100, 200, 80, 30});
    ASSERT_TRUE(before && window);
    // The rectangle ends at 200 + 30 = 230 in the window, so the surface starts at 236 and the
    // frame 1 below that.
    EXPECT_NEAR(before->minY() - 1, window->maxY() + 6, 1.0);
    auto* wide = Gtk::make_managed<Gtk::Label>("A much longer line that needs a wider panel than before");
    content->append(*wide);
    for (int i = 0; i < 4; ++i) content->append(*Gtk::make_managed<Gtk::Label>("More"));
    // The content has changed behind the presenter's back, so it is asked to measure again; the
    // new size is then read after a few frames.
    s.presenter.refit();
    EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(s.popover()->gobj()), 3));
    auto after = QXScreen::toScreen(*frame, {0, 0, 1.0 * frame->get_width(), 1.0 * frame->get_height()});
    ASSERT_TRUE(after);
    EXPECT_GT(after->width, before->width);
    EXPECT_GT(after->height, before->height);
    // The panel grows downwards and its top stays by the anchor.
    EXPECT_NEAR(after->minY(), before->minY(), 1.0);
    // Smaller content later never narrows it.
    wide->set_text("Short");
    s.presenter.refit();
    EXPECT_TRUE(orlen::test::waitFrames(GTK_WIDGET(s.popover()->gobj()), 3));
    EXPECT_NEAR(frame->get_width(), after->width, 1.0);
    // Passing the current token names this very popup; a token from an earlier one would leave it
    // open.
    s.presenter.close(QXPopupClose::dismissed, s.presenter.ledger().current);
    // Neither refit reported a close, and the real close was reported once.
    EXPECT_EQ(seen, std::vector<QXPopupClose>{QXPopupClose::dismissed});
}

TEST(QXActionMenuLive, ParentHiddenClosesAsParentClosedAndAnchorInNoWindowDismisses) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ActionMenuScene s;
    std::vector<QXPopupClose> seen;
    QXAnchor anchor(&s.other);
    s.presenter.present(anchor, QXMenuStyle::fleet(), ColorScheme::light, 220,
                                       [&](QXPopupClose r) { seen.push_back(r); },
                                       [] { return Gtk::make_managed<Gtk::Label>("Hello"); });
    ASSERT_TRUE(s.waitShown());
    s.window.hide();
    // The reason is there as soon as hide returns; no turn of the main loop is needed.
    EXPECT_EQ(seen, std::vector<QXPopupClose>{QXPopupClose::parentClosed});
    // The button is in a hidden window now: nothing shows, dismissed at once.
    s.presenter.present(anchor, QXMenuStyle::fleet(), ColorScheme::light, 220,
                                       [&](QXPopupClose r) { seen.push_back(r); }, {});
    // No content builder is given, since this popup is expected to be turned away before anything
    // is built. The owner still hears a reason, so it is not left believing that its popup is
    // open.
    EXPECT_EQ(seen.back(), QXPopupClose::dismissed);
    EXPECT_FALSE(s.presenter.isOpen());
}

// Two presenters in one window: each answers for its own popover, and when
// the widget one popup hangs from goes, only that popup's owner hears of it.
TEST(QXActionMenuLive, TwoPresentersKeepTheirPopupsApart) {
    ASSERT_TRUE(WmDisplay::shared().up());
    ActionMenuScene s;
    // Declared after the scene, so it is destroyed while the scene's window still exists.
    QXPopupPresenter second{std::make_unique<QXPopoverPanelMaker>(), std::make_shared<orlen::ManualClock>()};
    std::vector<QXPopupClose> firstSeen, secondSeen;
    auto hello = [] { return Gtk::make_managed<Gtk::Label>("Hello"); };
    auto* going = Gtk::make_managed<Gtk::Button>("Going");
    s.box.append(*going);
    // A popup needs an anchor that is on screen with a size, and the new button has neither until
    // the window has laid it out.
    ASSERT_TRUE(MainQueue::runUntil([&] { return going->get_mapped() && going->get_width() > 0; },
        orlen::test::waitCeiling));

    s.presenter.present(QXAnchor(going), QXMenuStyle::fleet(), ColorScheme::light, 220,
                        [&](QXPopupClose r) { firstSeen.push_back(r); }, hello);
    ASSERT_TRUE(s.waitShown());
    Gtk::Widget* first = s.presenter.openSurface();
    // The first presenter's popup is up at this point, yet the second must not claim it.
    EXPECT_FALSE(second.openSurface());
    second.present(QXAnchor(&s.other), QXMenuStyle::fleet(), ColorScheme::light, 220,
                   [&](QXPopupClose r) { secondSeen.push_back(r); }, hello);
    ASSERT_TRUE(second.openSurface());
    EXPECT_NE(second.openSurface(), first);
    EXPECT_EQ(s.presenter.openSurface(), first);

    // The first popup's anchor leaves the window and goes.
    s.box.remove(*going);
    orlen::test::drainMainLoop();
    EXPECT_EQ(firstSeen, std::vector<QXPopupClose>{QXPopupClose::parentClosed});
    EXPECT_FALSE(s.presenter.isOpen());
    // Both popups hang in the same window, so this shows that the close follows the lost anchor
    // and not the window.
    EXPECT_TRUE(secondSeen.empty());
    EXPECT_TRUE(second.isOpen());
    // Without a token, close takes whatever popup this presenter has open.
    second.close(QXPopupClose::dismissed);
    EXPECT_EQ(secondSeen, std::vector<QXPopupClose>{QXPopupClose::dismissed});
}

}  // namespace
