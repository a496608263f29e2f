// The home grid under real input: arrow keys typed on the X display move the
// ring and scroll it into view, Return opens the channel, and a click where the
// enlarged copy covers a neighbour opens the neighbour.
#include <gtest/gtest.h>

#include "Home/HomeGridKeyMonitor.hpp"
#include "Home/HomeGridKeys.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "HomeGridSupport.hpp"
#include "support/KeySteps.hpp"
#include "support/ProgramDisplay.hpp"

// X11 after the toolkit's C++ headers: its macros clash with theirs.
#include "HomeGridX11.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::HomeFixture;

namespace {

// The input goes to this program's own display, never to another test's window.

class HomeGridInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::initToolkit();
        HomeFixture::pointerReaches = true;
    }

    // The application's key monitor as far as the grid needs it, as the main
    // window's start-up work installs it (the first arrow brings the cursor in).
    void monitorKeys(HomeFixture& f) {
        steps.onGridKey = [&f](const std::string& key) {
            return HomeGridKeyMonitor::press(key, *f.state, *f.presence, HomeGridKeys::hook(*f.state, *f.presence));
        };
        router = std::make_unique<KeyRouter>(*f.shortcuts, steps);
        router->installMonitor();
    }
    test::KeySteps steps;
    std::unique_ptr<KeyRouter> router;

    static Display* xdisplay(HomeFixture& f) { return test::xdisplay(f); }
    static Window xid(HomeFixture& f) { return test::xid(f); }
    // Moves the pointer to (x, y) of the home widget.
    static void pointAt(HomeFixture& f, double x, double y) {
        auto at = test::onRoot(f, x, y);
        XTestFakeMotionEvent(xdisplay(f), -1, static_cast<int>(at.x), static_cast<int>(at.y), CurrentTime);
        XSync(xdisplay(f), False);
        EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(f.window->gobj())));
    }
    static void focus(HomeFixture& f) {
        Display* x11 = xdisplay(f);
        XRaiseWindow(x11, xid(f));
        XSetInputFocus(x11, xid(f), RevertToParent, CurrentTime);
        XSync(x11, False);
        EXPECT_TRUE(MainQueue::runUntil([&] { return f.window->is_active(); }, test::waitCeiling));
        EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(f.window->gobj())));
    }
    static void press(HomeFixture& f, KeySym sym) { test::press(f, sym); }
};

TEST_F(HomeGridInput, ArrowKeysMoveTheRingIntoViewAndReturnOpens) {
    HomeFixture f({}, 940, 420);
    ASSERT_TRUE(xdisplay(f)) << "XTEST needs an X11 display";
    monitorKeys(f);
    auto v = f.visible();
    f.state->cursor = v[0].id;
    focus(f);
    pointAt(f, 2, 2);  // over the page's padding: no tile hovered
    f.settle();
    press(f, XK_Right);
    EXPECT_EQ(f.state->cursor.get(), v[1].id);
    for (int i = 0; i < 4; ++i) press(f, XK_Down);  // four rows of three down
    const std::string id = v[13].id;
    EXPECT_EQ(f.state->cursor.get(), id);
    f.settle();
    EXPECT_TRUE(f.home->cell(id)->hasRing());
    // The ring's tile is in view, near the middle.
    auto frame = f.frameInHome(id);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.maxY(), f.home->get_height());
    EXPECT_GT(f.home->get_vadjustment()->get_value(), 100);
    f.render("keys-ring-row-5");
    press(f, XK_Return);
    ASSERT_TRUE(f.state->active.get());
    EXPECT_EQ(f.state->active.get()->id, id);
    f.state->home();
    press(f, XK_Escape);
    EXPECT_FALSE(f.state->cursor.get());
}

TEST_F(HomeGridInput, AClickOnTheCopyOpensTheTileBeneath) {
    HomeFixture f(HomeVerify::read({{"ORLEN_VERIFY_HOME_STYLE", "enlarge"}}), 1300);
    ASSERT_TRUE(xdisplay(f));
    auto v = f.visible();
    focus(f);
    pointAt(f, 2, 2);
    f.state->cursor = v[1].id;
    f.settle();
    ASSERT_EQ(f.home->grid().popout().drawn(motionNow()).at(0).id, v[1].id);
    auto right = f.frameInHome(v[2].id);
    // Over the neighbour's left edge, where the copy of tile 1 lies on top.
    pointAt(f, right.x + 10, right.midY());
    // The pointer reached the tile, not the copy.
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.home->hovered() == v[2].id; }, test::waitCeiling))
        << "hovered: " << f.home->hovered().value_or("nothing");
    // What the window itself is handed of the click, ahead of every widget
    // in it, and what lies under the pointer there: a click that opens
    // nothing says where it went.
    auto seen = std::make_shared<std::vector<std::string>>();
    auto watch = Gtk::GestureClick::create();
    watch->set_button(0);
    watch->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto note = [seen, window = f.window.get()](const char* what, double x, double y) {
        auto* under = window->pick(x, y);
        std::string text = std::string(what) + " at " + std::to_string(int(x)) + "," + std::to_string(int(y)) +
                           " over " + (under ? G_OBJECT_TYPE_NAME(under->gobj()) : "nothing");
        // The nearest widget above it with a name of its own (a tile's cell is named after its channel).
        for (auto* w = under; w; w = w->get_parent())
            if (std::string name = w->get_name(); name != G_OBJECT_TYPE_NAME(w->gobj())) {
                text += " in \"" + name + "\"";
                break;
            }
        seen->push_back(text);
    };
    watch->signal_pressed().connect([note](int, double x, double y) { note("press", x, y); });
    watch->signal_released().connect([note](int, double x, double y) { note("release", x, y); });
    watch->signal_cancel().connect([seen](Gdk::EventSequence*) { seen->push_back("cancelled"); });
    f.window->add_controller(watch);
    Display* x11 = xdisplay(f);
    XTestFakeButtonEvent(x11, 1, True, CurrentTime);
    XTestFakeButtonEvent(x11, 1, False, CurrentTime);
    XSync(x11, False);
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.state->active.get().has_value(); }, test::waitCeiling))
        << "hovered: " << f.home->hovered().value_or("nothing") << "; the window saw: "
        << (seen->empty() ? std::string("no button") : [&] {
               std::string all;
               for (const auto& s : *seen) all += (all.empty() ? "" : "; ") + s;
               return all;
           }()) << "; window active: " << f.window->is_active();
    EXPECT_EQ(f.state->active.get()->id, v[2].id);
}

}  // namespace
