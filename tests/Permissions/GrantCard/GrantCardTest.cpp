// The grant card in a real host window: what `present` keeps and replaces,
// the first showing's hand-off, the confirmation, the grant route driving the
// badge, Escape, the command tile through XTEST and the clipboard, the looks
// (skins, radius) and their pictures in light and dark.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gdkmm/clipboard.h>
#include <gdkmm/memorytexture.h>
#include <gtkmm/entry.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "MainWindow/OffscreenShot.hpp"
#include "OrlenApp/Permissions/QXCommandDragSource.hpp"
#include "OrlenApp/Permissions/QXDragHelperCard.hpp"
#include "OrlenApp/Permissions/QXDragHelperContrast.hpp"
#include "OrlenApp/Permissions/QXDragHelperGlass.hpp"
#include "OrlenApp/Permissions/QXPermissionDragHelper.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionsSelftest/QXDragHelperSelftest.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "support/GrantRouteFixtures.hpp"
#include "support/LoopWaits.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

using namespace qx;
using orlen::MainQueue;
using State = GrantRoute::State;
namespace fs = std::filesystem;
namespace test = orlen::test;

ORLEN_TEST_FILE_DRAWS();

namespace {

// The prefix name is a parameter so that a test can put a quote and a space into the helper's path
// and check how the command is quoted.
struct Install : test::HelperInstall {
    explicit Install(const std::string& prefixName = "orlen") : HelperInstall(prefixName, "grant-card-fixtures") {}
};
using test::StubPkexec;

// The slot may be null, which plays a host window that is not ready yet; tests clear it and set it
// again while a card is waiting.
struct Host final : QXGrantCardHost {
    Gtk::Overlay* slot = nullptr;
    Gtk::Overlay* cardSlot() override { return slot; }
};

// Draws an opaque disc of radius 22 on a clear 48 by 48 ground, so the tests need no icon theme or
// image file. The green channel runs from 0x40 at the top to 64 + 94 = 158 at the bottom, which
// still fits in a byte.
Glib::RefPtr<Gdk::Paintable> testIcon() {
    std::vector<guint8> pixels(48 * 48 * 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            // Rows follow each other at four bytes a pixel, so x = 1, y = 2 starts at byte (2 * 48
            // + 1) * 4 = 388. The stride handed to the texture, 48 * 4, has to match.
            auto* p = &pixels[(y * 48 + x) * 4];
            const bool inside = (x - 24) * (x - 24) + (y - 24) * (y - 24) < 22 * 22;
            p[0] = 0xE0;
            p[1] = static_cast<guint8>(0x40 + y * 2);
            p[2] = 0x30;
            p[3] = inside ? 0xFF : 0;
        }
    // The bytes object takes a copy of the pixels, so the texture does not depend on the local
    // vector.
    auto bytes = Glib::Bytes::create(pixels.data(), pixels.size());
    return Gdk::MemoryTexture::create(48, 48, Gdk::MemoryTexture::Format::R8G8B8A8, bytes, 48 * 4);
}

// Turns the asynchronous read into a blocking one by running the main loop until the callback sets
// `done`. A failed read gives nullopt, which a test can tell from an empty clipboard text.
std::optional<std::string> readClipboard(const Glib::RefPtr<Gdk::Clipboard>& clipboard) {
    std::optional<std::string> text;
    bool done = false;
    clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& r) {
        try {
            text = clipboard->read_text_finish(r);
        } catch (const Glib::Error&) {
        }
        done = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return done; }));
    return text;
}

// Runs the main loop until the common timers due within `seconds` have fired.
bool commonTimersDue(double seconds) {
    // Shared with the timer, so a callback that fires after this function has given up still
    // writes to live memory.
    auto reached = std::make_shared<bool>(false);
    MainQueue::afterCommon(seconds, [reached] { *reached = true; });
    // The delay is added to the usual ceiling, so a long timer gets the same slack as a short one.
    return MainQueue::runUntil([reached] { return *reached; }, test::loopWaitCeiling + seconds);
}

// The log's lines while it lives; the sink is restored when it goes.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        // The sink is a plain function with a context pointer, so the lambda captures nothing and
        // finds this object through `to`. The capture therefore must not move while it is
        // installed.
        orlen::Log::setSink([](std::string_view line, void* to) { static_cast<LogCapture*>(to)->lines.emplace_back(line); },
                            this);
    }
    ~LogCapture() { orlen::Log::setSink(nullptr, nullptr); }
    // Matches whole lines, so the expected text has to include the log's prefix.
    int count(const std::string& line) const { return int(std::count(lines.begin(), lines.end(), line)); }
};

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Gives each test a mapped window whose overlay is the card's slot. The entry is that overlay's
// one child, so a child count of 1 means no card is left in it.
class GrantCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        window_ = new Gtk::Window();
        window_->set_default_size(720, 420);
        slot_ = Gtk::make_managed<Gtk::Overlay>();
        field_ = Gtk::make_managed<Gtk::Entry>();
        field_->set_valign(Gtk::Align::START);
        slot_->set_child(*field_);
        window_->set_child(*slot_);
        window_->set_visible(true);
        // The card is placed and measured within this window, so the window needs its frames
        // before a test presents anything.
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window_->gobj())));
        host_.slot = slot_;
    }
    void TearDown() override {
        // The helper goes first because its setup holds a raw pointer to a route and reaches the
        // slot through the host. The routes follow, and the window is last.
        helper_.reset();
        routes_.clear();
        // TearDown also runs when SetUp stopped at its first assertion, and then there is no
        // window.
        if (window_) window_->destroy();
        test::drainMainLoop();
        delete window_;  // the test's own: destroying it only lets the toolkit's hold go
        window_ = nullptr;
    }

    // The routes are held by pointer, so a returned reference stays valid when a later call grows
    // the vector. Each route asks `granted_` afresh, so a test grants the permission by setting
    // that member.
    GrantRoute& route(const fs::path& pkexec, const fs::path& helper) {
        routes_.push_back(std::make_unique<GrantRoute>(GrantRoute::Family::pointer(), GrantRoute::Paths{pkexec, helper},
                                                       [this] { return granted_; }, GrantRoute::Options{}));
        return *routes_.back();
    }
    // Replaces the helper of an earlier call, so references to that helper, its model or its look
    // end with the next call. Without a route the card has no command to offer.
    QXPermissionDragHelper& helper(GrantRoute* pointer = nullptr) {
        QXPermissionDragHelper::Setup s{host_, defaults_};
        s.openPane = [this](QXDragPane p) { opened_.push_back(p); };
        s.pointerRoute = pointer;
        s.appName = "Orlen Player";
        s.bundleID = "org.orlenplayer.Player";
        s.icon = testIcon();
        // Counts the requests to go back to the application and offers no window, so `returned_`
        // shows whether a back action ran.
        s.wizardWindow = [this]() -> Gtk::Window* { ++returned_; return nullptr; };
        helper_ = std::make_unique<QXPermissionDragHelper>(std::move(s));
        return *helper_;
    }
    static QXPermissionDragHelper::Presentation card(QXDragPane pane, QXDragMode mode) {
        QXPermissionDragHelper::Presentation p;
        p.pane = pane;
        p.mode = mode;
        return p;
    }
    // Waits for the end of the fade and not just for the mapping: a card that is in the slot but
    // still clear does not count as shown.
    bool shown() {
        return test::waitFor([&] {
            auto* panel = helper_->panel();
            return panel && panel->get_mapped() && panel->get_width() > 0 && panel->get_opacity() >= 1;
        });
    }

    Host host_;
    // Kept in memory for each test's own fixture, so a style set by one test does not reach the
    // next.
    orlen::Defaults defaults_{"org.orlenplayer.Player", test::freshFolder("prefs"), orlen::Defaults::Mode::Memory};
    Gtk::Window* window_ = nullptr;
    Gtk::Overlay* slot_ = nullptr;
    Gtk::Entry* field_ = nullptr;
    std::vector<std::unique_ptr<GrantRoute>> routes_;
    std::unique_ptr<QXPermissionDragHelper> helper_;
    std::vector<QXDragPane> opened_;
    int returned_ = 0;
    bool granted_ = false;
};

TEST_F(GrantCardTest, TheSamePaneKeepsItsCardAndOnlyTypingThePasswordReplacesNoPrompt) {
    auto& h = helper();
    auto first = card(QXDragPane::accessibility, QXDragMode::add);
    first.openSettings = true;
    h.present(first);
    ASSERT_TRUE(h.isShowing());
    EXPECT_EQ(h.pane(), QXDragPane::accessibility);
    EXPECT_EQ(h.title(), "Allow Pointer control for Orlen Player");
    // The address of the model tells whether the card was kept or rebuilt; a rebuilt card would
    // have the same title and pane.
    auto* model = h.model();
    h.present(first);
    EXPECT_EQ(h.model(), model) << "the same pane and mode keep the card";
    EXPECT_EQ(opened_.size(), 2u) << "the pane is opened even when the card stays";
    // The order of precedence holds within one pane: `add` stays when `notInList` is asked for,
    // and further down `add` takes the place of a `notInList` card.
    h.present(card(QXDragPane::accessibility, QXDragMode::notInList));
    EXPECT_EQ(h.model(), model) << "no prompt never replaces type-your-password";
    EXPECT_EQ(h.model()->mode(), QXDragMode::add);

    h.hide();
    EXPECT_FALSE(h.isShowing());
    EXPECT_EQ(slot_->observe_children()->get_n_items(), 1u) << "the card left the slot";
    h.present(card(QXDragPane::accessibility, QXDragMode::notInList));
    h.present(card(QXDragPane::accessibility, QXDragMode::add));
    EXPECT_EQ(h.model()->mode(), QXDragMode::add) << "type-your-password replaces no prompt";
    h.present(card(QXDragPane::inputMonitoring, QXDragMode::add));
    EXPECT_EQ(h.pane(), QXDragPane::inputMonitoring);
    EXPECT_EQ(h.title(), "Allow Remote buttons for Orlen Player");
    EXPECT_TRUE(h.model()->command().empty()) << "no remote route was given, so there is nothing to drag";
    // A hide that names a pane acts only on a card of that pane, so a late hide for an earlier
    // pane cannot close the current card.
    h.hide(QXDragPane::accessibility);
    EXPECT_TRUE(h.isShowing()) << "hide(ifFor:) of another pane";
    h.hide(QXDragPane::inputMonitoring);
    EXPECT_FALSE(h.isShowing());

    // A link of no card's pane builds no card.
    EXPECT_FALSE(h.present(std::string(QXPermissionProbes::Pane::camera), card(QXDragPane::accessibility, QXDragMode::add)));
    EXPECT_FALSE(h.isShowing());
    // The link decides the pane. The presentation passed along says accessibility, yet the
    // full-disk card is the one shown.
    EXPECT_TRUE(h.present(std::string(QXDragPanes::settingsURL(QXDragPane::fullDiskAccess)), card(QXDragPane::accessibility, QXDragMode::add)));
    EXPECT_EQ(h.pane(), QXDragPane::fullDiskAccess);
}

TEST_F(GrantCardTest, TheStyleSettingPicksTheLookAndItsSize) {
    auto& h = helper();
    struct Case {
        std::optional<std::string> setting;
        std::optional<QXDragStyle> explicitStyle;
        int width, height;
    };
    // An unknown style such as "neon" falls back to glass, just as a missing setting does. In the
    // last row the explicit style wins over the setting "card".
    for (const auto& c : std::vector<Case>{{"card", std::nullopt, 460, 132},
                                           {"neon", std::nullopt, 380, 84},
                                           {std::nullopt, std::nullopt, 380, 84},
                                           {"card", QXDragStyle::glass, 380, 84}}) {
        SCOPED_TRACE(c.setting.value_or("none"));
        if (c.setting)
            defaults_.set("QXDragPanelStyle", *c.setting);
        else
            defaults_.remove("QXDragPanelStyle");
        auto p = card(QXDragPane::accessibility, QXDragMode::add);
        p.style = c.explicitStyle;
        // Hiding first is needed: the pane and mode are the same in every row, so a card still
        // showing would be kept with its old style.
        h.hide();
        h.present(p);
        ASSERT_TRUE(shown());
        EXPECT_EQ(h.panel()->get_width(), c.width);
        EXPECT_EQ(h.panel()->get_height(), c.height);
        EXPECT_EQ(dynamic_cast<QXDragHelperCard*>(&h.panel()->look()) != nullptr, c.width == 460);
        EXPECT_EQ(h.model()->skin(), QXDragSkin::standardSkin());
    }
    // The second skinned bundle comes from the preferences.
    defaults_.set("QXDragPanelSkinnedBundle", "org.orlenplayer.Player");
    // The skin belongs to the model, so the card has to be hidden and built again before the new
    // preference shows.
    h.hide();
    h.present(card(QXDragPane::accessibility, QXDragMode::add));
    EXPECT_EQ(h.model()->skin(), QXDragSkin::corvel());
}

TEST_F(GrantCardTest, TheHandOffComesOnceAfterAllocationAndTheCardStaysClearUntilRevealed) {
    auto& h = helper();
    int calls = 0;
    QXRect frame;
    Glib::RefPtr<Gdk::Texture> picture;
    auto p = card(QXDragPane::accessibility, QXDragMode::add);
    // Keeps what was handed over for the checks below. The frame and picture can exist only once
    // the card has been laid out, so this runs from a later turn and not from present.
    p.arrival = [&](const QXRect& f, Glib::RefPtr<Gdk::Texture> image) {
        ++calls;
        frame = f;
        picture = image;
    };
    h.present(p);
    EXPECT_EQ(calls, 0) << "not before the card has a frame";
    ASSERT_TRUE(test::waitFor([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frame.width, 380);
    EXPECT_EQ(frame.height, 84);
    EXPECT_GT(frame.x, 0) << "centred in the window, not at the origin";
    EXPECT_GT(frame.y, 0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), 380);
    // The hand-off leaves the real card in the slot but fully clear, until the receiver says that
    // its own animation has arrived.
    EXPECT_EQ(h.panel()->get_opacity(), 0);
    EXPECT_EQ(h.departure(), std::nullopt) << "a clear card is not on screen";
    // Lets more frames pass, so a hand-off repeated on each frame would be counted.
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window_->gobj()), 3));
    EXPECT_EQ(calls, 1);
    h.revealAfterArrival();
    ASSERT_TRUE(shown());
    auto away = h.departure();
    ASSERT_TRUE(away);
    EXPECT_TRUE(away->first);
    EXPECT_EQ(away->second.width, 380);
    EXPECT_EQ(h.arrivalGeneration(), 1);
    h.tick();
    EXPECT_EQ(calls, 1) << "a shown card hands nothing off again";
}

TEST_F(GrantCardTest, WithoutARevealTheCardFadesInAfterTheFallbackAndAnEarlierHideStopsTheHandOff) {
    auto& h = helper();
    auto p = card(QXDragPane::accessibility, QXDragMode::add);
    int calls = 0;
    p.arrival = [&](const QXRect&, Glib::RefPtr<Gdk::Texture>) { ++calls; };
    const auto start = std::chrono::steady_clock::now();
    h.present(p);
    ASSERT_TRUE(shown());
    // The clock starts before present, so the measured time covers the whole fallback; 0.05 s is
    // allowed for the difference between timer and clock.
    EXPECT_GE(secondsSince(start), QXPermissionDragHelper::fallbackSeconds - 0.05);
    EXPECT_EQ(calls, 1);
    h.hide();

    // Hidden before its first frame: no hand-off, no card left in the slot.
    h.present(p);
    h.hide();
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window_->gobj()), 3));
    // Waits beyond the fallback, so a timer left behind by the hidden card would have fired by
    // now.
    ASSERT_TRUE(commonTimersDue(QXPermissionDragHelper::fallbackSeconds + 0.1));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(slot_->observe_children()->get_n_items(), 1u);

    // Hidden while waiting for the window's slot: nothing when the slot comes.
    host_.slot = nullptr;
    h.present(p);
    EXPECT_FALSE(h.onScreen());
    h.hide();
    host_.slot = slot_;
    // Runs a turn by hand with the slot back in place: a hidden card must not use the chance to
    // appear.
    h.tick();
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window_->gobj()), 3));
    EXPECT_EQ(calls, 1);
    // While the slot is missing the loop waits, and shows the card when it comes.
    host_.slot = nullptr;
    h.present(p);
    // Two turns without a slot must neither show the card nor give it up; once the slot is back,
    // the loop places it without another present.
    ASSERT_TRUE(commonTimersDue(QXPermissionDragHelper::loopInterval * 2));
    EXPECT_FALSE(h.onScreen());
    host_.slot = slot_;
    ASSERT_TRUE(test::waitFor([&] { return calls == 2; }));
}

TEST_F(GrantCardTest, ConfirmingIsForTheShownPaneOnceAndHidesBeforeOnGranted) {
    auto& h = helper();
    int granted = 0;
    auto p = card(QXDragPane::accessibility, QXDragMode::add);
    p.onGranted = [&] {
        // Reads the helper through the fixture from inside the callback, which is the one moment
        // where the order of hiding and calling can be seen.
        EXPECT_FALSE(helper_->isShowing()) << "hidden before onGranted";
        ++granted;
    };
    h.present(p);
    ASSERT_TRUE(shown());
    // A confirmation for a pane that is not shown is ignored, so the card stays in its waiting
    // state.
    h.confirmGranted(QXDragPane::screenRecording);
    EXPECT_FALSE(h.confirming());
    EXPECT_FALSE(h.model()->granted.get());
    const auto start = std::chrono::steady_clock::now();
    h.confirmGranted(QXDragPane::accessibility);
    EXPECT_TRUE(h.confirming());
    EXPECT_TRUE(h.model()->granted.get());
    // The cast to a reference throws if the card has another look, so a wrong look fails the test
    // at this line.
    auto& look = dynamic_cast<QXDragHelperGlass&>(h.panel()->look());
    EXPECT_TRUE(look.has_css_class("granted"));
    EXPECT_EQ(look.badge().state(), QXBadgeState::granted);
    EXPECT_FALSE(look.grip().get_visible());
    EXPECT_EQ(std::string(look.lineLabel().get_text()), "Can now use Pointer control");
    EXPECT_EQ(look.accessibleLabel(), "Orlen Player can now use Pointer control");
    // No pane means whichever card is shown. Coming during a confirmation, it must not start a
    // second one; the wait for another full confirmation time below would expose it.
    h.confirmGranted(std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return granted > 0; }));
    EXPECT_GE(secondsSince(start), QXPermissionDragHelper::confirmSeconds - 0.05);
    ASSERT_TRUE(commonTimersDue(QXPermissionDragHelper::confirmSeconds));
    EXPECT_EQ(granted, 1);

    // The loop's own probe confirms too.
    bool arrived = false;
    auto polled = p;
    // The probe reads `arrived` by reference, so the grant can appear while the loop is already
    // running.
    polled.probe = [&] { return arrived; };
    h.present(polled);
    ASSERT_TRUE(commonTimersDue(QXPermissionDragHelper::loopInterval * 2));
    EXPECT_FALSE(h.confirming());
    arrived = true;
    ASSERT_TRUE(test::waitFor([&] { return granted == 2; }));

    // Hidden during the confirmation, or replaced by another card: never.
    h.present(p);
    h.confirmGranted(std::nullopt);
    // The confirmation's timer is still pending here. A new card for the same pane follows at
    // once, so the timer has to belong to the old card and not merely to the pane.
    h.hide();
    h.present(card(QXDragPane::accessibility, QXDragMode::add));
    ASSERT_TRUE(commonTimersDue(QXPermissionDragHelper::confirmSeconds + 0.2));
    EXPECT_EQ(granted, 2);
    EXPECT_TRUE(h.isShowing());
}

TEST_F(GrantCardTest, TheRouteDrivesTheBadgeAndAFailureShowsItsSentence) {
    const Install install;
    {
        // 126 is the status pkexec gives when the person dismisses the prompt.
        const StubPkexec pkexec("exit 126");
        auto& r = route(pkexec.program, install.helper);
        auto& h = helper(&r);
        h.present(card(QXDragPane::accessibility, QXDragMode::add));
        ASSERT_TRUE(shown());
        auto& look = dynamic_cast<QXDragHelperGlass&>(h.panel()->look());
        EXPECT_EQ(look.badge().state(), QXBadgeState::password);
        r.start(GrantRoute::Verb::install);
        // The end of the route and the badge are awaited together, because the look may follow the
        // route's state a turn later.
        ASSERT_TRUE(test::waitFor([&] { return !r.running() && look.badge().state() == QXBadgeState::failed; }));
        EXPECT_EQ(std::string(look.lineLabel().get_text()), GrantRoute::sentence(State::dismissed, 126));
        EXPECT_TRUE(look.has_css_class("failed"));
        EXPECT_TRUE(h.isShowing());
    }
    {
        const StubPkexec pkexec("exit 0");
        auto& r = route(pkexec.program, install.helper);
        auto& h = helper(&r);
        int confirmed = 0;
        auto p = card(QXDragPane::accessibility, QXDragMode::add);
        p.onGranted = [&] { ++confirmed; };
        h.present(p);
        ASSERT_TRUE(shown());
        auto& look = dynamic_cast<QXDragHelperGlass&>(h.panel()->look());
        std::vector<QXBadgeState> seen;
        // Records the badge at each change of the model, since a state that lasts for a moment
        // could slip between two polls.
        look.model().changed.connect([&] { seen.push_back(look.badge().state()); });
        granted_ = false;
        r.start(GrantRoute::Verb::install);
        // While `granted_` is false the route stays in checking after the helper succeeds, which
        // gives the test a steady state to wait for before it grants the permission.
        ASSERT_TRUE(test::waitFor([&] { return r.state.get() == State::checking; }));
        granted_ = true;
        ASSERT_TRUE(test::waitFor([&] { return confirmed == 1; }));
        EXPECT_FALSE(h.isShowing());
        EXPECT_NE(std::find(seen.begin(), seen.end(), QXBadgeState::checking), seen.end());
        EXPECT_EQ(seen.back(), QXBadgeState::granted);
        EXPECT_EQ(pkexec.starts(), 1);
    }
}

TEST_F(GrantCardTest, APlainClickDoesNothingAndEscapeInsideHidesWithoutGoingBack) {
    const Install install;
    const StubPkexec pkexec("exit 0");
    auto& r = route(pkexec.program, install.helper);
    auto& h = helper(&r);
    int backs = 0;
    auto p = card(QXDragPane::accessibility, QXDragMode::add);
    p.onBack = [&] { ++backs; };
    h.present(p);
    ASSERT_TRUE(shown());
    EXPECT_FALSE(h.panel()->has_focus()) << "showing takes no focus";
    auto clipboard = window_->get_clipboard();
    // A known text on the clipboard turns "the click copied nothing" into something that can be
    // checked.
    clipboard->set_text("before");
    auto& source = h.panel()->look().source();
    test::pointTo(*window_, source, "click 1");
    // The checks below expect that nothing happened, so the click must have been delivered first;
    // otherwise they would pass too early.
    ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window_->gobj())));
    EXPECT_EQ(source.dragsStarted(), 0);
    EXPECT_EQ(readClipboard(clipboard), "before");
    EXPECT_EQ(pkexec.starts(), 0);
    EXPECT_FALSE(r.running());
    EXPECT_TRUE(h.isShowing());
    // Escape goes to the focused widget, so the key is sent only after the card has taken the
    // focus.
    ASSERT_TRUE(test::waitFor([&] { return h.panel()->has_focus(); })) << "a press inside gives the card the keys";
    EXPECT_EQ(test::WmDisplay::shared().xdotool("key Escape").status, 0);
    ASSERT_TRUE(test::waitFor([&] { return !h.isShowing(); }));
    // Escape just hides: neither the card's own back callback nor the request for the wizard
    // window has run.
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(returned_, 0);
}

TEST_F(GrantCardTest, PressAndMoveMoreThanThreePixelsDragsTheCommandOncePerPress) {
    // The folder name holds a quote and a space, the two characters that most easily break a shell
    // command.
    const Install install("It's here");
    const StubPkexec pkexec("exit 0");
    auto& r = route(pkexec.program, install.helper);
    auto& h = helper(&r);
    h.present(card(QXDragPane::accessibility, QXDragMode::add));
    ASSERT_TRUE(shown());
    auto& source = h.panel()->look().source();
    const std::string command = r.manualCommand(GrantRoute::Verb::install);
    // Inside single quotes a shell cannot escape a quote, so the text is closed, an escaped quote
    // added, and the text opened again.
    EXPECT_NE(command.find("It'\\''s here"), std::string::npos) << command;
    EXPECT_EQ(source.command(), command);
    std::vector<std::string> formats;
    int dragsGone = 0;
    // The drag's formats and actions are read while it begins, when the drag object is certain to
    // exist. Both presses add to `formats`, so the later checks look for presence and not for an
    // exact list.
    source.dragBegun.connect([&](GdkDrag* drag) {
        auto* f = gdk_drag_get_formats(drag);
        gsize n = 0;
        const char* const* types = gdk_content_formats_get_mime_types(f, &n);
        for (gsize i = 0; i < n; ++i) formats.emplace_back(types[i]);
        EXPECT_EQ(gdk_drag_get_actions(drag), GDK_ACTION_COPY);
        EXPECT_TRUE(QXCommandDragSource::isCommandDrag(drag));
        // The drag is over when it finished or was cancelled.
        g_signal_connect(drag, "dnd-finished", G_CALLBACK(+[](GdkDrag*, gpointer data) { ++*static_cast<int*>(data); }),
                         &dragsGone);
        // A refused drop may end as a cancel instead of a finish, so both signals feed the same
        // counter.
        g_signal_connect(drag, "cancel",
                         G_CALLBACK(+[](GdkDrag*, GdkDragCancelReason, gpointer data) { ++*static_cast<int*>(data); }),
                         &dragsGone);
    });
    auto& wm = test::WmDisplay::shared();
    auto* w = GTK_WIDGET(window_->gobj());
    // The second press shows that the one-drag-per-press rule is reset by the release.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        test::pointTo(*window_, source, "mousedown 1");
        // The moves add up from the point of the press: 3 pixels stay within the threshold, and 1
        // more makes 4, the first whole distance beyond it.
        EXPECT_EQ(wm.xdotool("mousemove_relative -- 3 0").status, 0);
        ASSERT_TRUE(test::waitInputDelivered(w));
        EXPECT_EQ(source.dragsStarted(), press - 1) << "exactly 3 pixels starts nothing";
        EXPECT_EQ(wm.xdotool("mousemove_relative -- 1 0").status, 0);
        ASSERT_TRUE(test::waitFor([&] { return source.dragsStarted() == press; }));
        // Moving on with the button still down must not begin a second drag.
        EXPECT_EQ(wm.xdotool("mousemove_relative -- 12 6").status, 0);
        ASSERT_TRUE(test::waitInputDelivered(w));
        EXPECT_EQ(source.dragsStarted(), press) << "one drag per press";
        // The release happens over the window's entry, which would normally accept dropped text,
        // so the empty field checked later shows that the refusal works.
        test::pointTo(*window_, *field_);
        EXPECT_EQ(wm.xdotool("mouseup 1").status, 0);
        ASSERT_TRUE(test::waitInputDelivered(w));
        // Dropped on the window's own field, which refuses it; the drag ends.
        ASSERT_TRUE(test::waitFor([&] { return dragsGone == press; }));
    }
    EXPECT_NE(std::find(formats.begin(), formats.end(), "text/plain;charset=utf-8"), formats.end());
    EXPECT_NE(std::find(formats.begin(), formats.end(), "text/plain"), formats.end());
    // No URI type is offered, so a target cannot take the command for a link or a file.
    EXPECT_EQ(std::count_if(formats.begin(), formats.end(), [](auto& f) { return f.find("uri") != std::string::npos; }), 0);
    EXPECT_EQ(field_->get_text(), "") << "the window's own field took no command";
    EXPECT_EQ(pkexec.starts(), 0) << "dragging starts no route";

    // The drags let go of the pointer: a secondary click reaches the tile
    // again and shows its menu, whose copy item gives the very same text.
    test::pointTo(*window_, source, "click 3");
    ASSERT_TRUE(test::waitFor([&] { return source.menuShowing(); }));
    EXPECT_EQ(source.dragsStarted(), 2);
    EXPECT_EQ(source.menuTitles(), (std::vector<std::string>{"Back to Orlen Player", "Copy command"}));
    ASSERT_TRUE(source.activateMenuItem("Copy command"));
    EXPECT_EQ(readClipboard(window_->get_clipboard()), command);
    // The -n option makes the shell parse without running, so the quoting is checked and the
    // command has no effect.
    EXPECT_EQ(test::run({"/bin/sh", "-n", "-c", command}).status, 0) << "the command parses as one shell line";
}

TEST_F(GrantCardTest, TheCardLooksTileHasOnlyCopyCommandAndBackGoesBack) {
    // The style is read when a card is built, so it is set before the first present.
    defaults_.set("QXDragPanelStyle", "card");
    const Install install;
    const StubPkexec pkexec("exit 0");
    auto& h = helper(&route(pkexec.program, install.helper));
    h.present(card(QXDragPane::accessibility, QXDragMode::add));
    ASSERT_TRUE(shown());
    auto& look = dynamic_cast<QXDragHelperCard&>(h.panel()->look());
    // This look has a back button of its own, so its menu leaves out the "Back to" item that the
    // glass look's menu has.
    EXPECT_EQ(look.source().menuTitles(), (std::vector<std::string>{"Copy command"}));
    test::pointTo(*window_, look.source(), "click 3");
    ASSERT_TRUE(test::waitFor([&] { return look.source().menuShowing(); })) << "the secondary click shows the menu";
    EXPECT_EQ(look.source().dragsStarted(), 0);
    EXPECT_EQ(std::string(look.back().get_tooltip_text()), "Back to Orlen Player");
    // Activates the button directly, without the pointer; the click path is covered by the menu
    // above.
    look.back().activate();
    ASSERT_TRUE(test::waitFor([&] { return returned_ == 1; }));
    EXPECT_FALSE(h.isShowing()) << "the back action hides first";
}

TEST(GrantCardLooks, SkinsRadiusAndTheAlwaysDarkGroundFollowTheModel) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    // The looks take the model by reference, so the shared pointer returned here has to be kept
    // for as long as a look uses it.
    auto make = [](QXDragSkin skin) {
        QXDragHelperModel::Fields f;
        f.appName = "Orlen Player";
        f.paneTitle = "Pointer control";
        f.skin = skin;
        f.command = "sudo true";
        return std::make_shared<QXDragHelperModel>(std::move(f));
    };
    auto half = make({0.5, false, std::nullopt});
    QXDragHelperGlass glassHalf(*half, {});
    // The skin scales the base radius of 20: 20 * 0.5 = 10. The style sheet writes it with six
    // decimals, which the next check relies on.
    EXPECT_EQ(glassHalf.cornerRadius(), 10);
    EXPECT_NE(glassHalf.css().find("border-radius: 10.000000px"), std::string::npos);
    EXPECT_EQ(glassHalf.colors().ink, (QXColor{0.09, 0.09, 0.09, 1})) << "light";
    EXPECT_EQ(glassHalf.css().find("background-image: linear-gradient"), std::string::npos) << "no ground";
    EXPECT_EQ(std::string(glassHalf.get_tooltip_text()), QXDragHelperGlass::tooltip);

    // The badge bobs from one turn after the look is first shown, unless motion is reduced.
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        orlen::FakeAppearance appearance(orlen::AppearanceTraits{orlen::ColorScheme::light, false, reduce, 1.0});
        auto model = make({});
        Gtk::Window window;
        // The appearance is set on the window before the look is added, so the look finds its
        // motion setting from the start.
        QXEnvironment::setAppearance(window, appearance);
        auto* look = Gtk::make_managed<QXDragHelperGlass>(*model, [] {});
        window.set_child(*look);
        EXPECT_FALSE(look->badge().has_css_class("bobbing"));
        window.set_visible(true);
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
        // The bobbing class is added in a posted turn, so the queue has to be emptied before it
        // can be checked.
        ASSERT_TRUE(test::drainPosted());
        EXPECT_EQ(look->badge().has_css_class("bobbing"), !reduce);
        EXPECT_EQ(look->css().find("animation: qx-badge-bob 900ms ease-in-out infinite alternate") != std::string::npos,
                  !reduce);
        model->granted = true;
        ASSERT_TRUE(test::drainPosted());
        EXPECT_FALSE(look->badge().has_css_class("bobbing")) << "still once granted";
        // Destroyed inside the loop, while the model and the appearance that the look refers to
        // are still alive.
        window.destroy();
    }

    auto corvel = make(QXDragSkin::corvel());
    QXDragHelperGlass dark(*corvel, {});
    EXPECT_EQ(dark.cornerRadius(), 20 * 0.7);
    EXPECT_EQ(dark.colors().ink, (QXColor{0.96, 0.96, 0.96, 1})) << "always dark, even in light";
    EXPECT_EQ(dark.colors().glyph, (QXColor{0.06, 0.06, 0.06, 1}));
    EXPECT_EQ(dark.colors().ringWidth, 2);
    EXPECT_NE(dark.css().find("linear-gradient(rgba(21,23,31,0.860)"), std::string::npos);
    EXPECT_TRUE(dark.has_css_class("always-dark"));
    // The skin asks for the dark material although false stands for the light scheme here, so the
    // glass does not turn light with the desktop.
    EXPECT_EQ(dark.colors().material, QXGlassMaterial{true}.fill(false)) << "the dark glass in the light scheme";
    EXPECT_LT(dark.colors().material.a, 1) << "translucent";

    // Every change of the model sets the look's classes and texts again.
    corvel->routeState = GrantRoute::State::noAgent;
    corvel->routeSentence = GrantRoute::sentence(GrantRoute::State::noAgent, 127);
    ASSERT_TRUE(test::drainPosted());
    EXPECT_TRUE(dark.has_css_class("failed"));
    EXPECT_EQ(std::string(dark.lineLabel().get_text()), corvel->routeSentence.get());
    EXPECT_EQ(dark.badge().state(), QXBadgeState::failed);
    // The route's state is still noAgent here, so this shows that a grant outranks a failure.
    corvel->granted = true;
    ASSERT_TRUE(test::drainPosted());
    EXPECT_FALSE(dark.has_css_class("failed"));
    EXPECT_TRUE(dark.has_css_class("granted"));
    EXPECT_EQ(dark.css().find(".hover .qx-glass-card { border-color"), std::string::npos)
        << "no accent border under the pointer once granted";
}

TEST(GrantCardLooks, PicturesOfBothLooksInLightAndDarkWaitingAndGranted) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    const fs::path dir = test::binaryDir() / "grant-card-shots";
    fs::create_directories(dir);
    // Two schemes, two states and two looks make eight pictures, each with its own name built from
    // the three values.
    for (bool dark : {false, true})
        for (bool granted : {false, true})
            for (auto style : {QXDragStyle::glass, QXDragStyle::card}) {
                QXDragHelperModel::Fields f;
                f.appName = "Orlen Player";
                f.paneTitle = "Pointer control";
                f.command = "sudo true";
                f.icon = testIcon();
                auto model = std::make_shared<QXDragHelperModel>(std::move(f));
                // Set before the look is built, so the look starts out granted and the picture
                // does not depend on a posted update.
                model->granted = granted;
                std::unique_ptr<QXDragLook> look;
                int width = 0;
                if (style == QXDragStyle::glass) {
                    look = std::make_unique<QXDragHelperGlass>(*model, [] {});
                    width = QXDragHelperGlass::width;
                } else {
                    look = std::make_unique<QXDragHelperCard>(*model, [] {});
                    width = QXDragHelperCard::width;
                }
                QXEnvironment::setColorScheme(*look, dark ? ColorScheme::dark : ColorScheme::light);
                const std::string name = std::string(QXDragStyles::rawValue(style)) + (dark ? "-dark" : "-light") +
                                         (granted ? "-granted" : "-waiting");
                SCOPED_TRACE(name);
                // The test checks the result and the presence of the file, not the pixels; the
                // pictures are there to be looked at.
                EXPECT_EQ(orlen::OffscreenShot::write(*look, width, dark, dir, name, 0.3), 0);
                EXPECT_TRUE(fs::exists(dir / (name + ".png")));
            }
}

// The loop asks the probe on every third turn only and never while
// confirming; a route that cannot open a prompt turns the card to the
// command, a dismissed one keeps the password text; hiding stops the loop.
TEST_F(GrantCardTest, TheLoopProbesEveryThirdTurnAndFollowsTheRouteUntilHidden) {
    const Install install;
    {
        // No program exists at this path, so the route cannot open a prompt and ends in noAgent.
        auto& r = route("/nonexistent/pkexec", install.helper);
        auto& h = helper(&r);
        std::vector<int> asked;
        bool answer = false;
        auto p = card(QXDragPane::accessibility, QXDragMode::add);
        p.probe = [&] {
            // Records the turn number and not just a count, so the rhythm itself can be compared
            // below.
            asked.push_back(h.ticks());
            return answer;
        };
        h.present(p);
        EXPECT_EQ(h.ticks(), 1) << "present runs the first turn";
        while (h.ticks() < 10) h.tick();  // no main-loop turn: only these calls tick
        EXPECT_EQ(asked, (std::vector<int>{3, 6, 9}));
        answer = true;
        // The count stands at 10, so these two calls make turns 11 and 12; the probe is asked on
        // 12 and its answer starts the confirmation.
        h.tick();
        h.tick();
        EXPECT_EQ(asked.back(), 12);
        EXPECT_TRUE(h.confirming());
        // These are turns 13 to 21, which would include the probes of 15, 18 and 21 if confirming
        // did not suspend them.
        for (int i = 0; i < 9; ++i) h.tick();
        EXPECT_EQ(asked.size(), 4u) << "no probe while confirming";
        h.hide();
        const int ticks = h.ticks();
        ASSERT_TRUE(commonTimersDue(3 * QXPermissionDragHelper::loopInterval));
        EXPECT_EQ(h.ticks(), ticks) << "no turn after hide";

        h.present(card(QXDragPane::accessibility, QXDragMode::add));
        EXPECT_EQ(r.start(GrantRoute::Verb::install), 1);
        // The loop changes the mode by itself after the route fails; the model is checked for null
        // because the card may be replaced meanwhile.
        ASSERT_TRUE(test::waitFor([&] { return h.model() && h.model()->mode() == QXDragMode::notInList; }));
        EXPECT_EQ(r.state.get(), State::noAgent);
        ASSERT_TRUE(shown());
        // The look is fetched after the change of mode, so the reference belongs to the card that
        // is showing now.
        auto& look = dynamic_cast<QXDragHelperGlass&>(h.panel()->look());
        EXPECT_NE(std::string(look.lineLabel().get_text()).find("command"), std::string::npos);
    }
    {
        const StubPkexec pkexec("exit 126");
        auto& r = route(pkexec.program, install.helper);
        auto& h = helper(&r);
        h.present(card(QXDragPane::accessibility, QXDragMode::add));
        r.start(GrantRoute::Verb::install);
        ASSERT_TRUE(test::waitFor([&] { return !r.running() && r.state.get() == State::dismissed; }));
        // The route has already settled, so this turn makes sure that the loop has seen the
        // dismissal before the mode is checked.
        h.tick();
        EXPECT_EQ(h.model()->mode(), QXDragMode::add) << "a dismissed prompt keeps the password text";
    }
}

// With the helper's prompt still open, the card stays for as long as it takes
// (no settings window exists to be missed): 100 turns are 20 s of the loop.
TEST_F(GrantCardTest, WhileThePromptWaitsTheCardStaysForTwentySecondsOfTurns) {
    const Install install;
    const fs::path gate = test::freshFolder("gate") / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer opens it, so the stub stays in its "prompt"
    // until the test writes to the gate.
    const StubPkexec pkexec("read line < '" + gate.string() + "'");
    auto& r = route(pkexec.program, install.helper);
    auto& h = helper(&r);
    h.present(card(QXDragPane::accessibility, QXDragMode::add));
    r.start(GrantRoute::Verb::install);
    ASSERT_TRUE(test::waitFor([&] { return pkexec.starts() == 1; }));
    ASSERT_TRUE(shown());
    // The turns are called directly, so twenty seconds of the loop pass without the test waiting
    // for them.
    for (int i = 0; i < 100; ++i) h.tick();
    EXPECT_TRUE(h.isShowing());
    EXPECT_TRUE(r.running());
    EXPECT_EQ(h.model()->routeState.get(), State::awaitingPassword);
    EXPECT_EQ(h.model()->mode(), QXDragMode::add);
    // Opening the gate for writing releases the stub, and the temporary stream closes at the end
    // of the statement. The wait below lets the stub end before its files go.
    std::ofstream(gate) << "go\n";
    ASSERT_TRUE(test::waitFor([&] { return !r.running(); }));
}

TEST_F(GrantCardTest, OpeningAPaneRunsThenAtOnceAndBackPresentsTheWizardElseTheMain) {
    auto& h = helper();
    EXPECT_EQ(h.lastOpenedPane(), std::nullopt);
    int then = 0;
    h.openPane(QXDragPane::inputMonitoring, [&] { ++then; });
    EXPECT_EQ(then, 1) << "before openPane returns";
    EXPECT_EQ(h.lastOpenedPane(), QXDragPane::inputMonitoring);
    EXPECT_EQ(opened_, (std::vector<QXDragPane>{QXDragPane::inputMonitoring}));
    EXPECT_EQ(h.bundleDisplayName(), "Orlen Player");

    // No wizard window: the main window comes forward.
    Gtk::Window main;
    main.set_title("main");
    QXPermissionDragHelper::Setup s{host_, defaults_};
    Gtk::Window* wizard = nullptr;
    // Returns the variable and not its present value, so the test can provide a wizard window
    // later without a new helper.
    s.wizardWindow = [&] { return wizard; };
    s.mainWindow = [&] { return &main; };
    QXPermissionDragHelper back(std::move(s));
    back.returnToApp();
    ASSERT_TRUE(test::waitFor([&] { return main.get_mapped(); }));
    wizard = window_;
    // Hidden first, so that being mapped afterwards can only come from returnToApp.
    window_->set_visible(false);
    back.returnToApp();
    ASSERT_TRUE(test::waitFor([&] { return window_->get_mapped(); }));
    main.destroy();
}

// The window manager's list through the program's own display: our window
// with its process and class, a window without a process left out, and a
// polkit agent's window giving the authorization reason.
TEST_F(GrantCardTest, TheWindowListNamesOurWindowsAndAPolkitAgentYields) {
    // A connection of its own makes these windows belong to another client than the toolkit's, as
    // an agent's window would.
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    auto makeWindow = [&](const char* instance, std::optional<long> pid) {
        ::Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 40, 40, 420, 220, 0, 0, 0);
        // The hint's fields are not const in Xlib's declaration, though XSetClassHint just reads
        // them; hence the casts.
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>("Stand-in")};
        XSetClassHint(x, w, &hint);
        if (pid) {
            Atom a = XInternAtom(x, "_NET_WM_PID", False);
            // For a property of format 32, Xlib expects an array of long even where long has 64
            // bits, which is why the pid is a long here and not an int.
            XChangeProperty(x, w, a, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&*pid), 1);
        }
        XMapWindow(x, w);
        // Xlib buffers its requests; without the flush the window might not appear while the test
        // polls the list.
        XFlush(x);
        return w;
    };
    // Mapped before the agent's window, so it has had its chance to be listed by the time the
    // agent is found.
    const ::Window anonymous = makeWindow("anonymous-window", std::nullopt);
    // Process 1 is not the test's own, so the agent's window cannot be mistaken for ours in the
    // search by pid below.
    const ::Window agent = makeWindow("polkit-gnome-authentication-agent-1", 1);
    std::vector<QXWindowInfo> list;
    ASSERT_TRUE(test::waitFor([&] {
        list = QXPermissionDragHelper::onScreenWindows();
        return std::any_of(list.begin(), list.end(), [](auto& w) { return w.owner == "polkit-gnome-authentication-agent-1"; });
    }));
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](auto& w) { return w.owner == "anonymous-window"; }))
        << "no _NET_WM_PID: left out";
    // Front first: the agent raised over everything comes first.
    XRaiseWindow(x, agent);
    XFlush(x);
    EXPECT_TRUE(test::waitFor([&] {
        list = QXPermissionDragHelper::onScreenWindows();
        return !list.empty() && list.front().owner == "polkit-gnome-authentication-agent-1";
    }));
    const auto ours = std::find_if(list.begin(), list.end(), [](auto& w) { return w.pid == ::getpid(); });
    ASSERT_NE(ours, list.end());
    EXPECT_GT(ours->frame.width, 0);
    // Uses the list whose front is the agent's window. The reason quotes the owner as listed,
    // which here is the instance name given to the window.
    EXPECT_EQ(QXPermissionDragHelper::yieldReason(list, QXPermissionDragHelper::settingsPID(), ::getpid(),
                                                  QXPermissionDragHelper::secureInputPID()),
              "authorization window (polkit-gnome-authentication-agent-1)");
    XDestroyWindow(x, agent);
    XDestroyWindow(x, anonymous);
    XCloseDisplay(x);
}

// The drag demo feeds the list: the reason is logged once, "yield over" once
// 1.5 s after it went; the card itself never steps aside.
TEST_F(GrantCardTest, AFedWindowListLogsEachYieldOnceAndItsEnd) {
    std::vector<QXWindowInfo> windows{{4321, "lxpolkit", 0, {0, 0, 400, 200}}};
    QXPermissionDragHelper::Setup s{host_, defaults_};
    s.appName = "Orlen Player";
    // The helper asks this function in place of the real list, and the reference lets the test
    // remove the window while the card is showing.
    s.windowList = [&] { return windows; };
    QXPermissionDragHelper h(std::move(s));
    // Installed before present, because the first turn already runs inside present and may log the
    // yield.
    LogCapture log;
    h.present(card(QXDragPane::accessibility, QXDragMode::add));
    for (int i = 0; i < 5; ++i) h.tick();
    EXPECT_EQ(log.count("[qx.permission-drag] yield: authorization window (lxpolkit)"), 1);
    EXPECT_TRUE(h.isShowing());
    windows.clear();
    // This turn is the first to see the empty list, so the 1.5 s count from here.
    h.tick();
    EXPECT_EQ(log.count("[qx.permission-drag] yield over"), 0) << "not before 1.5 s";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::waitFor([&] {
        // Ticking inside the condition drives the yield clock, so the wait does not depend on the
        // loop's own timer. The clock above started just after the turn that saw the list empty,
        // hence the margin of 0.1 s in the check below.
        h.tick();
        return log.count("[qx.permission-drag] yield over") == 1;
    }));
    EXPECT_GE(secondsSince(start), 1.4);
    for (int i = 0; i < 3; ++i) h.tick();
    EXPECT_EQ(log.count("[qx.permission-drag] yield over"), 1);
    EXPECT_EQ(h.lastYieldReason(), std::nullopt);
    h.hide();
}

TEST_F(GrantCardTest, TheSelftestPrintsTheFixedLineOnADisplay) {
    const Install install;
    // Remembered before the selftest, which makes widgets of its own on the same display.
    Gtk::Widget* focus = window_->get_focus();
    std::ostringstream out;
    EXPECT_TRUE(QXDragHelperSelftest::selftest(out, install.helper));
    // The counts are part of the text, so a change in how many cases a section has must be made
    // here too.
    EXPECT_EQ(out.str(),
              "drag-helper selftest OK (placement 9, panes 4 + 3 decoys, titles 2, relaunch 4, payload 6, style 4, "
              "skins 3, glass 2, copy 66, contrast 6, yield 9, churn 2, key 6)\n");
    EXPECT_EQ(window_->get_focus(), focus) << "the check leaves the host's focus alone";
}

// The card's headline: the last occurrences of the name and the pane in
// semibold, a long text shrunk to no less than 85 % and then cut; the
// "Copy command" link once no prompt can open; pictures in light and dark.
TEST(GrantCardLooks, TheCardHeadlineEmphasisesTheLastNameAndShrinksBeforeItIsCut) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    const fs::path dir = test::binaryDir() / "grant-card-shots";
    fs::create_directories(dir);
    auto make = [](std::string app, QXDragMode mode) {
        QXDragHelperModel::Fields f;
        f.appName = std::move(app);
        f.paneTitle = "Pointer control";
        f.mode = mode;
        f.command = "sudo true";
        f.icon = testIcon();
        return std::make_shared<QXDragHelperModel>(std::move(f));
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        // "allow" stands twice in "Type your password to allow Pointer control for allow".
        auto twice = make("allow", QXDragMode::add);
        Gtk::Window window;
        window.set_default_size(QXDragHelperCard::width, QXDragHelperCard::height);
        QXEnvironment::setColorScheme(window, dark ? ColorScheme::dark : ColorScheme::light);
        auto* look = Gtk::make_managed<QXDragHelperCard>(*twice, [] {});
        window.set_child(*look);
        window.set_visible(true);
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj())));
        const std::string text = look->headlineLabel().text();
        ASSERT_EQ(text, "Type your password to allow Pointer control for allow");
        // The last "allow" starts at 48 and the pane at 28, so the expected spans are 48 to 53 and
        // 28 to 43, with the name first. The "allow" at 22 is the verb and must stay plain.
        const auto last = int(text.rfind("allow"));
        const auto pane = int(text.find("Pointer control"));
        EXPECT_EQ(look->headlineLabel().emphasis(),
                  (std::vector<FitLabel::Span>{{last, last + 5}, {pane, pane + 15}}))
            << "only the last 'allow' and the pane";
        EXPECT_EQ(look->headlineLabel().scale(), 1.0) << "a short headline keeps its size";
        EXPECT_FALSE(look->copyLink().get_visible()) << "the prompt can open";
        EXPECT_EQ(look->statusSymbol(), "qx-password");
        EXPECT_GE(QXDragHelperContrast::ratio(look->colors().accent, look->colors().ground), 3.0);

        EXPECT_NE(look->css().find(".hover .qx-card-tile { transform: scale(1.015); }"), std::string::npos);
        EXPECT_NE(look->css().find("transform 150ms ease-out"), std::string::npos);
        // The same look follows the change of mode: the link appears without a new card being
        // built.
        twice->setMode(QXDragMode::notInList);
        ASSERT_TRUE(test::drainPosted());
        EXPECT_TRUE(look->copyLink().get_visible());
        EXPECT_EQ(std::string(look->copyLink().get_label()), "Copy command");
        window.unset_child();
        window.destroy();

        // Long enough to need more than two lines even at the smallest scale, so shrinking and
        // cutting can both be checked on it.
        auto longName = make("Orlen Player Living Room Edition for the Whole Family and Friends", QXDragMode::notInList);
        auto* shrunk = Gtk::make_managed<QXDragHelperCard>(*longName, [] {});
        Gtk::Window second;
        second.set_default_size(QXDragHelperCard::width, QXDragHelperCard::height);
        QXEnvironment::setColorScheme(second, dark ? ColorScheme::dark : ColorScheme::light);
        second.set_child(*shrunk);
        second.set_visible(true);
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(second.gobj())));
        EXPECT_LT(shrunk->headlineLabel().scale(), 1.0);
        // The tiny allowance covers rounding in a scale that has come down exactly to its lower
        // limit.
        EXPECT_GE(shrunk->headlineLabel().scale(), 0.85 - 1e-9);
        EXPECT_LE(shrunk->headlineLabel().lineCount(), 2);
        EXPECT_TRUE(shrunk->headlineLabel().ellipsized()) << "still too long at 85 %: cut";
        second.unset_child();
        second.destroy();

        // With reduced motion, or once granted, the tile only changes its fill and border.
        for (bool reduce : {true, false}) {
            orlen::FakeAppearance appearance(
                orlen::AppearanceTraits{dark ? orlen::ColorScheme::dark : orlen::ColorScheme::light, false, reduce, 1.0});
            auto still = make("Orlen Player", QXDragMode::add);
            // Each pass has a single cause: with reduced motion the card is not granted, and with
            // normal motion it is. A missing enlargement can thus be traced to one of them.
            still->granted = !reduce;
            Gtk::Window third;
            QXEnvironment::setAppearance(third, appearance);
            auto* card = Gtk::make_managed<QXDragHelperCard>(*still, [] {});
            third.set_child(*card);
            third.set_visible(true);
            ASSERT_TRUE(test::waitFrames(GTK_WIDGET(third.gobj())));
            EXPECT_EQ(card->css().find("scale(1.015)"), std::string::npos) << reduce;
            // The hover rule itself has to remain, so the tile still answers the pointer by its
            // colours.
            EXPECT_NE(card->css().find(".hover .qx-card-tile { background-color"), std::string::npos);
            EXPECT_EQ(card->statusSymbol(), reduce ? "qx-password" : "checkmark");
            third.unset_child();
            third.destroy();
        }

        for (auto [name, model] : {std::pair{"card-twice", twice}, std::pair{"card-long", longName}}) {
            // The models are used again from above, where the first was switched to `notInList`,
            // so the mode is set for each picture.
            model->setMode(name == std::string("card-twice") ? QXDragMode::add : QXDragMode::notInList);
            QXDragHelperCard card(*model, [] {});
            QXEnvironment::setColorScheme(card, dark ? ColorScheme::dark : ColorScheme::light);
            const std::string file = std::string(name) + (dark ? "-dark" : "-light");
            EXPECT_EQ(orlen::OffscreenShot::write(card, QXDragHelperCard::width, dark, dir, file, 0.3), 0);
            EXPECT_TRUE(fs::exists(dir / (file + ".png")));
        }
    }
}

}  // namespace
