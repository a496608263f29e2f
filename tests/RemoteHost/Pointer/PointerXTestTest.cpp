// The control on a real X display: XTEST motion read back with XQueryPointer,
// and a GTK window's click gesture and motion controller seeing the clicks.
#include <gtest/gtest.h>

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/window.h>

#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "RemoteHost/Pointer/PointerDisplay.hpp"
#include "RemoteHost/Pointer/PointerSupport.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

// Xlib's macros clash with gtkmm's names: after every gtkmm header.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

using namespace orlen;
using Command = ControlRequest::Command;

namespace {

// Runs a PointerControl against a private X display and checks its effect from outside. The
// control gets the system environment, with its sink wrapped so that log_ keeps what was posted,
// while a second client connection asks the server where the pointer is. direct_ sets the start
// position without passing through the control or the log. The window tests need the window mapped
// and drawn before the pointer is put on it, and later input is awaited with the main queue
// running.
struct XDisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

class PointerXTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here keeps the test body from running, but googletest still calls TearDown.
        if (test::pointerDisplay().empty()) GTEST_SKIP() << "NOT MEASURED: no private Xvfb display";
        x_.reset(XOpenDisplay(test::pointerDisplay().c_str()));
        ASSERT_TRUE(x_);
        defaults_ = std::make_unique<Defaults>("pointer-x", dir_, Defaults::Mode::Memory);
        // At speed 1.0 the deltas in these tests count as pixels.
        defaults_->set("orlen.remote.pointerSpeed", 1.0);
        auto env = PointerControl::system(Gdk::Display::get_default());
        auto open = env.openSink;
        // The first openSink is copied into the lambda before the member is replaced, because the
        // replacement calls it. Reading env.openSink inside the lambda instead would make it call
        // itself.
        env.openSink = [this, open](const PointerControl::Access& a, const PointerControl::Screens& s) {
            return std::make_unique<test::RecordingSink>(log_, "XTEST", open(a, s));
        };
        control_ = std::make_unique<PointerControl>(*defaults_, env);
        direct_ = PointerSink::xtest(test::pointerDisplay());
        ASSERT_TRUE(direct_);
    }
    // dir_ is made by its member initializer, before SetUp can skip, so there is a folder to
    // remove for a skipped test too.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Where a second X client finds the pointer.
    PointerSink::Point queried() {
        Window root = DefaultRootWindow(x_.get()), r = 0, c = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        // rx and ry are relative to the root window, so they compare directly with the points
        // given to moveTo. The other results are required by the call and dropped.
        XQueryPointer(x_.get(), root, &r, &c, &rx, &ry, &wx, &wy, &mask);
        return {rx, ry};
    }

    // A shown window, and the root position of its centre.
    PointerSink::Point showWindow(Gtk::Window& window) {
        window.set_default_size(400, 300);
        window.present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return window.get_mapped(); }, test::waitCeiling));
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
        // The surface has an X window to ask for once the window is realized, hence the waits
        // before this line.
        auto xid = gdk_x11_surface_get_xid(window.get_surface()->gobj());
        Window child = 0;
        int rx = 0, ry = 0;
        XTranslateCoordinates(x_.get(), xid, DefaultRootWindow(x_.get()), window.get_width() / 2,
                              window.get_height() / 2, &rx, &ry, &child);
        return {rx, ry};
    }

    std::filesystem::path dir_ = test::freshFolder("pointer-x");
    std::unique_ptr<Display, XDisplayCloser> x_;
    std::unique_ptr<Defaults> defaults_;
    // Shared with the sink that the control opens, so a test can read and clear the lines while
    // the control owns that sink.
    std::shared_ptr<test::RecordingSink::Log> log_ = std::make_shared<test::RecordingSink::Log>();
    // Members are destroyed in reverse order, so the control goes before the defaults_ it was
    // built on.
    std::unique_ptr<PointerControl> control_;
    std::unique_ptr<PointerSink> direct_;
};

TEST_F(PointerXTest, XTestIsGrantedAndTheScreenIsGdks) {
    EXPECT_TRUE(control_->allowed.get());
    EXPECT_EQ(control_->state(), PointerControl::State::allowed);
    auto screens = PointerControl::system(Gdk::Display::get_default()).screens();
    ASSERT_EQ(screens.monitors.size(), 1u);
    // The edge test relies on this size: with a width of 1280 the last column is 1279.
    EXPECT_EQ(screens.monitors[0], (PointerControl::Rect{0, 0, 1280, 800}));
}

TEST_F(PointerXTest, PastTheRightEdgeStopsAndScrolls) {
    direct_->moveTo({1270, 400});
    ASSERT_EQ(queried(), (PointerSink::Point{1270, 400}));
    EXPECT_EQ(control_->perform(Command::Pointer{19, 0}), std::nullopt);  // to 1289: 10 past the last column
    EXPECT_EQ(queried(), (PointerSink::Point{1279, 400}));
    // The move stops at 1279, and the 10 pixels left over become a scroll of twice that amount
    // with the sign turned, -20.
    EXPECT_EQ(log_->lines, (std::vector<std::string>{"move 1279,400", "scroll -20,0"}));
    // An ordinary move lands where it says.
    log_->lines.clear();
    control_->perform(Command::Pointer{-79, 33});
    // Counted from the clamped position and not from 1289: 1279 - 79 = 1200 and 400 + 33 = 433.
    EXPECT_EQ(queried(), (PointerSink::Point{1200, 433}));
    EXPECT_EQ(log_->lines, std::vector<std::string>{"move 1200,433"});
}

TEST_F(PointerXTest, AWindowSeesTheClicks) {
    Gtk::Window window;
    auto gesture = Gtk::GestureClick::create();
    // Button 0 makes the gesture listen to every button; by default it takes the primary one, and
    // the right click would go unseen.
    gesture->set_button(0);
    std::vector<std::pair<unsigned, int>> presses;  // button, n_press
    gesture->signal_pressed().connect(
        [&](int n, double, double) { presses.emplace_back(gesture->get_current_button(), n); });
    window.add_controller(gesture);
    auto centre = showWindow(window);
    direct_->moveTo(centre);
    ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window.gobj())));

    control_->perform(Command::Click{"right"});
    ASSERT_TRUE(MainQueue::runUntil([&] { return presses.size() >= 1; }, test::waitCeiling));
    EXPECT_EQ(presses[0], (std::pair<unsigned, int>{3, 1}));

    control_->perform(Command::Click{"double"});
    ASSERT_TRUE(MainQueue::runUntil([&] { return presses.size() >= 3; }, test::waitCeiling));
    EXPECT_EQ(presses[1], (std::pair<unsigned, int>{1, 1}));
    // The double click adds two presses after the right one, and the press count goes from 1 to 2
    // because GTK joins them into one sequence.
    EXPECT_EQ(presses[2], (std::pair<unsigned, int>{1, 2}));
    window.close();
}

TEST_F(PointerXTest, AZeroMoveMakesNoMotion) {
    Gtk::Window window;
    auto motion = Gtk::EventControllerMotion::create();
    int motions = 0;
    motion->signal_motion().connect([&](double, double) { ++motions; });
    window.add_controller(motion);
    auto centre = showWindow(window);
    direct_->moveTo(centre);
    ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    // Read after the placing move was delivered, since that move may itself raise the count.
    const int before = motions;

    log_->lines.clear();
    EXPECT_EQ(control_->perform(Command::Pointer{0, 0}), std::nullopt);
    // Without this wait a motion still on its way would arrive after the check, and the test would
    // pass wrongly.
    ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window.gobj())));
    EXPECT_EQ(motions, before);
    EXPECT_TRUE(log_->lines.empty());

    // The same watch sees a real move.
    control_->perform(Command::Pointer{3, 0});
    ASSERT_TRUE(MainQueue::runUntil([&] { return motions > before; }, test::waitCeiling));
    EXPECT_EQ(queried(), (PointerSink::Point{centre.x + 3, centre.y}));
    window.close();
}

}  // namespace
