// The permission screen in a real window with the grant card's slot: the
// state table as shown, the fix and then the request, presses while a helper
// run is on its way, the helper's failures in the status line, the waiting
// count with the fresh-copy checks and the stale-row hint on a manual ticker,
// a switch of permission starting afresh, the link, the button's size, the
// drag companion over the card, and pictures of four states in light and dark.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MainWindow/OffscreenShot.hpp"
#include "OrlenApp/Permissions/PermissionScreen.hpp"
#include "OrlenApp/Permissions/WaitingArc.hpp"
#include "PermissionKit/QXDragCompanionRules.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionsSelftest/QXDragCompanionSelftest.hpp"
#include "support/GrantRouteFixtures.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/WizardTestBrand.hpp"
#include "support/Waits.hpp"

using namespace qx;
namespace fs = std::filesystem;
namespace test = orlen::test;
using Pane = QXPermissionProbes::Pane;
using Rules = QXPermissionScreenRules;
using S = QXScreenState;
using State = GrantRoute::State;

ORLEN_TEST_FILE_DRAWS();

namespace permission_screen_test {

QXWizardBrand testBrand() { return test::wizardTestBrand(26, 6); }

// The expected sentences below spell this name out. The fixture's permission lists the same name
// as its one row, so renaming the product here means changing both.
inline const QXWizardProduct product{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};

// The manual 1 s ticker.
struct ManualTicker final : QXWaitTicker {
    std::function<void()> fn;
    void start(std::function<void()> tick) override {
        // A second start while a tick is held is ignored and the first function stays. Whoever
        // wants to take the ticker over has to stop it first.
        if (!fn) fn = std::move(tick);
    }
    void stop() override { fn = nullptr; }
    bool running() const override { return static_cast<bool>(fn); }
    // Runs the ticks in the caller's own stack, with no real time passing. The loop looks at fn
    // before each tick because a tick may stop the ticker, and calling an empty std::function
    // throws.
    void seconds(int n) {
        for (int i = 0; i < n && fn; ++i) fn();
    }
};

// Names the overlay the card is laid over. The slot is null until SetUp fills it, which happens
// before the drag helper is built.
struct Host final : QXGrantCardHost {
    Gtk::Overlay* slot = nullptr;
    Gtk::Overlay* cardSlot() override { return slot; }
};

// The label with its markup, so that the href of a link can be searched for. The sentence checks
// use get_text() instead, which leaves the tags out.
std::string markup(const PermissionScreen& s) { return s.statusLabel()->get_label(); }

// One shown text has to equal the wanted one in full; a sentence that is part of a longer text is
// not found here and needs showsPart.
bool shows(const PermissionScreen& s, const std::string& text) {
    auto texts = s.shownTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool showsPart(const PermissionScreen& s, const std::string& part) {
    for (const auto& t : s.shownTexts())
        if (t.find(part) != std::string::npos) return true;
    return false;
}

// Walks the button's widgets depth first and returns the last label met, so a label placed ahead
// of the title does not count. A null button, or one without labels, gives an empty string, which
// compares unequal to every title the tests expect.
std::string buttonText(const Gtk::Button* button) {
    std::vector<std::string> texts;
    // A std::function rather than auto, since the lambda calls itself by the name it captures by
    // reference.
    std::function<void(const Gtk::Widget&)> walk = [&](const Gtk::Widget& w) {
        if (auto* l = dynamic_cast<const Gtk::Label*>(&w)) texts.push_back(l->get_text());
        for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) walk(*c);
    };
    if (button) walk(*button);
    return texts.empty() ? "" : texts.back();
}

}  // namespace permission_screen_test

using namespace permission_screen_test;

// Holds one window, drag helper and companion per test, and the current screen in the window's
// slot. The callbacks handed to the screen capture this fixture and write into its counters and
// lists, so a test presses, ticks or answers and then reads those members. The framework builds a
// new fixture for each test, so the counts start at zero and nothing carries over.
class PermissionScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test's body but still runs TearDown, which is why
        // TearDown accepts a null window and empty pointers.
        ASSERT_TRUE(test::WmDisplay::shared().up());
        window_ = new Gtk::Window();
        window_->set_default_size(620, 700);
        // Managed, so the window owns it once it is the child; slot_ and host_.slot are plain
        // pointers that are valid no longer than the window.
        slot_ = Gtk::make_managed<Gtk::Overlay>();
        window_->set_child(*slot_);
        window_->set_visible(true);
        host_.slot = slot_;
        QXPermissionDragHelper::Setup setup{host_, defaults_};
        // The helper's own wish to open a pane goes nowhere. What opened_ records comes from the
        // screen's service alone, so a pane is not counted twice.
        setup.openPane = [](QXDragPane) {};
        setup.appName = "Orlen Player";
        // The drag helper gets no route of its own; the screen finds its route through services().
        setup.pointerRoute = nullptr;
        helper_ = std::make_unique<QXPermissionDragHelper>(std::move(setup));
        companion_ = std::make_unique<QXDragCompanion>(*helper_, QXDragCompanion::Readings{});
    }
    void TearDown() override {
        // Taken down in the reverse of the order of use: a screen hides its card through the
        // companion as it goes, and the companion works on the helper, so each must still stand
        // when the one before it is destroyed.
        screen_.reset();
        companion_.reset();
        helper_.reset();
        if (window_) window_->destroy();
        // What destroying the window left on the loop runs now, while the window's C++ object
        // still exists.
        test::drainMainLoop();
        delete window_;  // the test's own: destroying it only lets the toolkit's hold go
        window_ = nullptr;
    }

    // The pointer's route over a pkexec that runs `body`.
    GrantRoute& route(const std::string& body) {
        // The stub comes first because the route takes its program path from it. A further call
        // replaces both, so a reference from an earlier call is dead, and the earlier helper run
        // has to have ended by then; the callers wait for that.
        pkexec_ = std::make_unique<test::StubPkexec>(body);
        route_ = std::make_unique<GrantRoute>(GrantRoute::Family::pointer(),
                                              GrantRoute::Paths{pkexec_->program, install_.helper},
                                              [this] { return granted_; }, GrantRoute::Options{0.3, 0.05});
        return *route_;
    }

    // The access reading looks at granted_ each time it is asked, so a test can turn the grant on
    // halfway through. The request counts itself and then starts the helper's install run.
    QXPermission permission(const std::string& id = "accessibility", std::string_view pane = Pane::accessibility,
                            std::string title = "Pointer control") {
        return QXPermission(id, std::move(title), "So the phone's trackpad can move this computer's pointer.",
                            {"Drag on the phone to move the pointer", "Tap to click, two fingers to scroll",
                             "Reach the buttons a page only offers to a mouse"},
                            "Orlen moves the pointer only when your paired phone asks.", std::string(pane),
                            [this] { return granted_; }, {},
                            [this] {
                                ++requests_;
                                // Tests that never call route() have no route here: the request is
                                // then counted and nothing else happens, which leaves the screen
                                // waiting for as many ticks as the test wants.
                                if (route_) route_->start(GrantRoute::Verb::install);
                            },
                            true, "The phone's buttons still work; the trackpad does not.", {"Orlen Player"},
                            std::nullopt, true, std::nullopt, {}, false, true);
    }

    // The granted argument is what the screen is told, apart from granted_, which the probes read;
    // a test in which the grant arrives sets both. The index counts from 0, so index 0 of 2 is
    // shown as "Step 1 of 2".
    PermissionScreen::Inputs inputs(QXPermission p, bool granted = false, bool tickedDead = false, bool dark = false) {
        return PermissionScreen::Inputs{testBrand(), dark, product, std::move(p), 0, 2, granted, tickedDead, false,
                                        false, false, false, [this] { ++skips_; }, [this] { ++continues_; }};
    }

    PermissionScreen::Services services() {
        PermissionScreen::Services s{defaults_, *companion_, ticker_};
        // Looked up at each call, so the screen gets the route that stands at that moment. Panes
        // other than Accessibility have none.
        s.route = [this](const std::string& pane) -> GrantRoute* {
            return pane == Pane::accessibility ? route_.get() : nullptr;
        };
        s.openPane = [this](const std::string& pane, std::function<void()> then) {
            opened_.push_back(pane);
            // Called at once, so whatever the screen hangs on the opened pane has happened when
            // primaryAction() returns, and a test can read requests_ on the next line.
            then();
        };
        s.freshProcessGrants = [this](PermissionScreen::FreshAnswer done) {
            // Notes the counted second at which the question came. The -1 covers a question asked
            // while make() is still building the screen, when screen_ is empty.
            freshAt_.push_back(screen_ ? screen_->waitedSeconds() : -1);
            // The answer function is kept and not called, so the check stays in flight until the
            // test calls answer().
            pending_.push_back(std::move(done));
        };
        // Records which ids the screen wanted a restart for and answers with restartStarts_: true
        // means the restart is under way, false that it was declined. The readings are not looked
        // at.
        s.restartOrPresent = [this](const std::vector<std::string>& ids, const std::optional<QXFreshCopy::Readings>&) {
            restartsAsked_.push_back(ids);
            return restartStarts_;
        };
        s.relaunchApp = [this](bool background) { relaunches_.push_back(background); };
        return s;
    }

    PermissionScreen& make(PermissionScreen::Inputs in) {
        // The old screen goes before the new one is built. Both use the same companion and ticker,
        // and ManualTicker ignores a start while it still holds another tick. References from an
        // earlier make() are dead from here on.
        screen_.reset();
        screen_ = std::make_unique<PermissionScreen>(services(), std::move(in));
        slot_->set_child(*screen_);
        // Sizes and shown texts mean little before the first layout, hence the wait. It is an
        // EXPECT because the fatal kind returns without a value, which this function cannot do.
        EXPECT_TRUE(test::waitFor([&] { return screen_->get_mapped() && screen_->get_width() > 1; }));
        return *screen_;
    }

    // Answers the oldest fresh-copy question.
    void answer(std::optional<QXFreshCopy::Readings> readings) {
        ASSERT_FALSE(pending_.empty());
        // Taken out of the list before it is called: the answer may lead to a new question, which
        // would add to pending_ while its first element is in use.
        auto done = std::move(pending_.front());
        pending_.erase(pending_.begin());
        done(std::move(readings));
    }

    test::HelperInstall install_{"orlen", "permission-screen-fixtures"};
    // Shared by the helper and by every screen of a test, so a mark such as "relaunchTried" set by
    // one screen is still there for the next.
    orlen::Defaults defaults_{"org.orlenplayer.Player", test::freshFolder("prefs"), orlen::Defaults::Mode::Memory};
    Host host_;
    Gtk::Window* window_ = nullptr;
    Gtk::Overlay* slot_ = nullptr;
    std::unique_ptr<QXPermissionDragHelper> helper_;
    std::unique_ptr<QXDragCompanion> companion_;
    std::unique_ptr<test::StubPkexec> pkexec_;
    std::unique_ptr<GrantRoute> route_;
    std::unique_ptr<PermissionScreen> screen_;
    // Declared after screen_, so it would be destroyed before the screen that uses it if TearDown
    // did not reset the screen first.
    ManualTicker ticker_;
    // The access as the probes see it, read by both the permission and the route at the moment
    // they ask.
    bool granted_ = false;
    bool restartStarts_ = false;
    int requests_ = 0, skips_ = 0, continues_ = 0;
    std::vector<std::string> opened_;
    std::vector<int> freshAt_;
    std::vector<PermissionScreen::FreshAnswer> pending_;
    std::vector<std::vector<std::string>> restartsAsked_;
    std::vector<bool> relaunches_;
};

TEST_F(PermissionScreenTest, TheStatesAsShown) {
    // Granted: Continue, no Skip, "X is on." and the badge.
    auto& granted = make(inputs(permission(), true));
    EXPECT_EQ(granted.state(), S::granted);
    EXPECT_EQ(buttonText(granted.primaryButton()), "Continue");
    EXPECT_EQ(granted.skipButton(), nullptr);
    EXPECT_EQ(std::string(granted.statusLabel()->get_text()), "Pointer control is on.");
    EXPECT_TRUE(shows(granted, "Granted"));
    EXPECT_FALSE(shows(granted, "Optional")) << "the Granted badge stands alone";
    EXPECT_FALSE(ticker_.running()) << "nothing is counted once granted";
    // Calling the action directly runs its callback before the call returns. The activate()
    // presses further down pass through the toolkit's click and need a wait.
    granted.primaryAction();
    EXPECT_EQ(continues_, 1);

    // Not yet asked: Allow, Skip, the cost of skipping, no arc.
    auto& fresh = make(inputs(permission()));
    EXPECT_TRUE(shows(fresh, "Step 1 of 2"));
    EXPECT_EQ(fresh.state(), S::notAsked);
    EXPECT_EQ(buttonText(fresh.primaryButton()), "Allow Pointer control…");
    EXPECT_EQ(buttonText(fresh.skipButton()), "Skip");
    EXPECT_EQ(std::string(fresh.statusLabel()->get_text()), "The phone's buttons still work; the trackpad does not.");
    EXPECT_TRUE(shows(fresh, "Optional"));
    EXPECT_EQ(fresh.arc(), nullptr);
    EXPECT_FALSE(ticker_.running());
    // A key press on the button clicks it after its pressed look.
    fresh.skipButton()->activate();
    ASSERT_TRUE(test::waitFor([&] { return skips_ == 1; }));

    // Waiting: the request ran, the card stands, the arc turns, the link shows.
    fresh.primaryButton()->activate();
    ASSERT_TRUE(test::waitFor([&] { return requests_ == 1; }));
    EXPECT_EQ(requests_, 1);
    // One entry and no more: a single press opens the pane once.
    EXPECT_EQ(opened_, std::vector<std::string>{std::string(Pane::accessibility)});
    EXPECT_EQ(fresh.state(), S::waiting);
    EXPECT_EQ(buttonText(fresh.primaryButton()), "Checking access…");
    ASSERT_NE(fresh.arc(), nullptr);
    EXPECT_EQ(fresh.spokenLabel(), "Checking access for Pointer control. Press to ask for the password again.");
    EXPECT_EQ(std::string(fresh.statusLabel()->get_text()),
              "Type your password in the prompt that just opened. " + std::string(QXDragCompanionRules::plusLineText) +
                  " This screen moves on by itself. Still waiting after a minute? Quit and Reopen.");
    EXPECT_NE(markup(fresh).find("href=\"qx-wizard://quit-and-reopen\""), std::string::npos);
    EXPECT_TRUE(ticker_.running());
    EXPECT_TRUE(companion_->isShowing());
    EXPECT_EQ(companion_->permissionID(), "accessibility");

    // The grant arrives: the companion confirms its card, the screen says so.
    granted_ = true;
    // Changing granted_ does not by itself reach this screen; the new inputs do. From them the
    // screen both changes its line and tells the companion.
    fresh.update(inputs(permission(), true));
    // The companion forgets the id at once while the helper is still showing its confirmation, so
    // an empty id does not mean that the card is gone.
    EXPECT_EQ(companion_->permissionID(), std::nullopt);
    EXPECT_TRUE(helper_->confirming());
    EXPECT_EQ(std::string(fresh.statusLabel()->get_text()), "Pointer control is on.");
}

TEST_F(PermissionScreenTest, NeedsRelaunchRunsTheFixFirstThenAsks) {
    auto& r = route("exit 0");
    // Not granted but ticked dead: the entry is switched on and still gives no access, so the
    // screen opens in needsRelaunch and not in notAsked.
    auto& s = make(inputs(permission(), false, true));
    EXPECT_EQ(s.state(), S::needsRelaunch);
    EXPECT_EQ(buttonText(s.primaryButton()), "Fix");
    EXPECT_TRUE(shows(s, Rules::repairTitle));
    EXPECT_TRUE(showsPart(s, "press Fix and type your password once more"));
    EXPECT_TRUE(ticker_.running()) << "the waiting line shows while ticked dead";
    ticker_.seconds(5);
    EXPECT_EQ(s.waitedSeconds(), 0) << "ticks are not counted before the person asked";

    s.primaryAction();
    EXPECT_TRUE(r.running()) << "the fix runs the helper";
    EXPECT_EQ(requests_, 0) << "and asks nothing yet";
    // The mark is stored under the permission's id. It is what takes the screen from needsRelaunch
    // to repair, so the fix is offered once and not again after the next start.
    EXPECT_TRUE(defaults_.boolOr("QXPermWizard.relaunchTried.accessibility", false));
    // Pressed while the first run is going. It must neither start a second run nor fall through to
    // the request, although the mark above is already set.
    s.primaryAction();
    ASSERT_TRUE(test::waitFor([&] { return !r.running(); }));
    EXPECT_EQ(pkexec_->starts(), 1) << "a press while the helper runs starts nothing";
    // The stub keeps its arguments one to a line, so this checks that the verb directly follows
    // the family's name.
    EXPECT_TRUE(pkexec_->args().find("pointer-access\ninstall") != std::string::npos) << pkexec_->args();
    EXPECT_EQ(requests_, 0);

    // Fix tried: the repair steps, and the button asks.
    EXPECT_EQ(s.state(), S::repair);
    EXPECT_TRUE(shows(s, "Use the computer's own screen (remote desktops get no device access)."));
    EXPECT_EQ(buttonText(s.primaryButton()), "Allow Pointer control…");
    // This press asks: the request is counted and starts the helper itself, which makes the second
    // start checked below. The state stays repair, since being ticked dead outweighs having asked.
    s.primaryAction();
    EXPECT_EQ(requests_, 1);
    EXPECT_EQ(s.state(), S::repair);
    EXPECT_NE(markup(s).find("quit-and-reopen"), std::string::npos) << "repair offers the link";
    ASSERT_TRUE(test::waitFor([&] { return !r.running(); }));
    EXPECT_EQ(pkexec_->starts(), 2);
    // Lets work posted when the run ended reach the screen before its line is read.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(std::string(s.statusLabel()->get_text()), "The rule is installed, but this session has no access.")
        << "the rule went in, yet this session still reads no access";
}

TEST_F(PermissionScreenTest, AFailedHelperRunSaysWhyAndADoublePressStartsOneRun) {
    struct Case {
        const char* body;
        State state;
    };
    // pkexec uses 126 for a dismissed prompt and 127 for a refusal or an error of its own, so the
    // two 127 cases differ only in the text on standard error: with the missing-agent message the
    // state is noAgent, without it notAuthorised. The 3 is passed on from the helper and becomes
    // noUinput.
    for (const auto& c : std::vector<Case>{{"exit 126", State::dismissed},
                                           {"echo 'Error: No authentication agent found.' >&2; exit 127", State::noAgent},
                                           {"exit 127", State::notAuthorised},
                                           {"exit 3", State::noUinput}}) {
        SCOPED_TRACE(c.body);
        auto& r = route(c.body);
        auto& s = make(inputs(permission()));
        s.primaryAction();
        ASSERT_TRUE(test::waitFor([&] { return !r.running(); }));
        EXPECT_EQ(r.state.get(), c.state);
        ASSERT_TRUE(test::drainPosted());
        // The expected text comes from the route's own function, so rewording a sentence does not
        // break this test; showing the wrong one does.
        EXPECT_EQ(std::string(s.statusLabel()->get_text()), GrantRoute::sentence(c.state, r.exitCode()));
        EXPECT_FALSE(shows(s, "Granted"));
        EXPECT_NE(s.state(), S::granted);
        EXPECT_EQ(buttonText(s.primaryButton()), "Allow Pointer control…") << "nothing is on its way";
        EXPECT_EQ(s.arc(), nullptr);
        // The next round's route() destroys the route this screen has been using, so the screen
        // has to go first.
        screen_.reset();
    }

    // The prompt stays open until the test lets the helper end.
    requests_ = 0;
    // A fresh folder makes sure the file is not there yet; the stub looks for it every 0.02 s and
    // ends when it appears. That keeps the run in flight for exactly as long as the test needs,
    // without relying on timing.
    const fs::path go = test::freshFolder("permission-screen-go") / "go";
    auto& r = route("while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done; exit 0");
    auto& s = make(inputs(permission()));
    s.primaryAction();
    s.primaryAction();
    s.primaryAction();
    EXPECT_TRUE(s.runInFlight());
    // Waits for the first start, so that the count of exactly one below is not read while it is
    // still zero.
    ASSERT_TRUE(test::pollFor([&] { return pkexec_->starts() >= 1; }));
    EXPECT_EQ(requests_, 1) << "presses while the helper runs are ignored";
    EXPECT_EQ(pkexec_->starts(), 1);
    EXPECT_EQ(std::string(s.statusLabel()->get_text()).find("Type your password"), 0u);
    // Set before the file appears. The route reads the access around the helper's end, so in the
    // other order it could still find none and report a rule without access.
    granted_ = true;
    std::ofstream(go) << "";
    ASSERT_TRUE(test::waitFor([&] { return !r.running(); }));
    EXPECT_EQ(r.state.get(), State::granted);
    EXPECT_EQ(pkexec_->starts(), 1);
}

TEST_F(PermissionScreenTest, FreshChecksBackOffAndOneInFlightDelaysTheNext) {
    auto& s = make(inputs(permission()));
    s.primaryAction();
    // Every question answered at once with no grant.
    for (int i = 0; i < 700; ++i) {
        // One tick at a time with its question answered straight away, so no check is ever held
        // back by an earlier one and the list shows the bare schedule.
        ticker_.seconds(1);
        while (!pending_.empty()) answer(QXFreshCopy::Readings{{"accessibility", false}});
    }
    EXPECT_EQ(s.waitedSeconds(), 700);
    // The gaps double at first, 3, 6, 12, 24, and then stay at 30: the loop adds 54, 84 and so on
    // up to 594. The next would be 624, past the limit of 600, and the 700 ticks run far enough to
    // show that it is not asked.
    std::vector<int> expected{3, 6, 12, 24};
    for (int at = 54; at <= 600; at += 30) expected.push_back(at);
    EXPECT_EQ(freshAt_, expected) << "none at 1, 2, 4, 5 and none after ten minutes";
    EXPECT_TRUE(restartsAsked_.empty());
    EXPECT_NE(markup(s).find("quit-and-reopen"), std::string::npos) << "the link stays";

    // One still running at 6 delays the next until it has answered.
    freshAt_.clear();
    auto& again = make(inputs(permission()));
    again.primaryAction();
    ticker_.seconds(3);
    EXPECT_EQ(freshAt_, std::vector<int>{3});
    // This brings the count to 7. The check due at 6 falls into these ticks and is held, because
    // the one from 3 has no answer yet.
    ticker_.seconds(4);
    EXPECT_EQ(freshAt_, std::vector<int>{3}) << "never two at a time";
    EXPECT_TRUE(again.freshInFlight());
    // An empty answer, a check that gave no readings, still ends the flight; otherwise one failed
    // copy would stop all later checks.
    answer(std::nullopt);
    EXPECT_FALSE(again.freshInFlight());
    ticker_.seconds(1);
    // The held check goes out on the first tick after the answer, at 8 and not at 6. The delay
    // does not move the schedule: the next one comes at 12 as usual, not at 14.
    EXPECT_EQ(freshAt_, (std::vector<int>{3, 8}));
    answer(QXFreshCopy::Readings{});
    ticker_.seconds(4);
    EXPECT_EQ(freshAt_, (std::vector<int>{3, 8, 12}));

    // Under the window-shot override seconds count but nothing is asked.
    freshAt_.clear();
    auto forced = inputs(permission());
    // The override puts the screen into waiting without a press. Sixty ticks pass the checks due
    // at 3, 6, 12, 24 and 54 and the hint due at 45, and none of them may happen.
    forced.forcedDidAsk = true;
    auto& shot = make(std::move(forced));
    ticker_.seconds(60);
    EXPECT_EQ(shot.waitedSeconds(), 60);
    EXPECT_TRUE(freshAt_.empty());
    EXPECT_FALSE(shot.showsStaleRowHint());
}

TEST_F(PermissionScreenTest, AFreshCopyHoldingTheGrantRestartsQuietlyOrKeepsWaiting) {
    auto& s = make(inputs(permission()));
    s.primaryAction();
    ticker_.seconds(3);
    // The fresh copy has the grant but the restart is turned down. The screen must go on counting,
    // which the next question, three ticks later at 6, relies on.
    restartStarts_ = false;
    answer(QXFreshCopy::Readings{{"accessibility", true}});
    ASSERT_EQ(restartsAsked_.size(), 1u);
    EXPECT_EQ(restartsAsked_[0], std::vector<std::string>{"accessibility"});
    EXPECT_FALSE(s.restarting()) << "a declined restart keeps waiting";
    EXPECT_EQ(s.state(), S::waiting);

    ticker_.seconds(3);
    restartStarts_ = true;
    answer(QXFreshCopy::Readings{{"accessibility", true}});
    EXPECT_TRUE(s.restarting());
    EXPECT_EQ(s.state(), S::restarting);
    EXPECT_EQ(std::string(s.statusLabel()->get_text()),
              "A fresh copy of Orlen Player has access. Restarting Orlen Player so it can see that.");
    EXPECT_EQ(markup(s).find("quit-and-reopen"), std::string::npos) << "no link while restarting";
    EXPECT_EQ(buttonText(s.primaryButton()), "Checking access…");
    // Enough ticks to pass the checks due at 12, 24 and 54 and the hint at 45, had the screen
    // still been waiting.
    ticker_.seconds(60);
    EXPECT_FALSE(s.showsStaleRowHint()) << "no hint while restarting";
    EXPECT_TRUE(pending_.empty()) << "no check while restarting";

    // Readings that leave this permission out, or an empty answer, change nothing.
    auto& other = make(inputs(permission()));
    other.primaryAction();
    ticker_.seconds(3);
    // restartStarts_ is still true here, so a restart asked for by mistake would go through and
    // show. The count stays at the two entries from the first screen.
    answer(QXFreshCopy::Readings{{"input-monitoring", true}});
    ticker_.seconds(3);
    answer(QXFreshCopy::Readings{});
    EXPECT_EQ(restartsAsked_.size(), 2u);
    EXPECT_FALSE(other.restarting());
}

TEST_F(PermissionScreenTest, TheStaleRowHintShowsFromTheFortyFifthCountedSecond) {
    auto& s = make(inputs(permission()));
    s.primaryAction();
    ticker_.seconds(44);
    // Drops the question asked at 3 without answering it; the hint depends on the counted seconds
    // and needs no answer.
    pending_.clear();
    EXPECT_FALSE(s.showsStaleRowHint());
    EXPECT_FALSE(shows(s, Rules::staleRowHintText));
    ticker_.seconds(1);
    EXPECT_TRUE(s.showsStaleRowHint());
    EXPECT_TRUE(shows(s, Rules::staleRowHintText));

    // Ticked dead after the fix: the repair, never the hint.
    defaults_.set("QXPermWizard.relaunchTried.accessibility", true);
    auto& dead = make(inputs(permission(), false, true));
    dead.primaryAction();
    // More than the 45 that bring up the hint in the waiting state, so the hint's absence comes
    // from the state and not from too few ticks.
    ticker_.seconds(50);
    EXPECT_EQ(dead.state(), S::repair);
    EXPECT_FALSE(shows(dead, Rules::staleRowHintText));
}

TEST_F(PermissionScreenTest, AnotherPermissionStartsAfresh) {
    auto& s = make(inputs(permission()));
    s.primaryAction();
    ticker_.seconds(3);
    // Left unanswered on purpose: this is the late answer that comes in at the end of the test.
    ASSERT_EQ(pending_.size(), 1u);
    ticker_.seconds(47);
    EXPECT_TRUE(s.showsStaleRowHint());
    EXPECT_TRUE(companion_->isShowing());

    auto next = inputs(permission("input-monitoring", Pane::inputMonitoring, "Remote buttons"));
    next.index = 1;
    // The same screen object is given another id. What belongs to the first permission, that is
    // the asked state, the seconds, the flight, the hint and the card, must not carry over.
    s.update(std::move(next));
    EXPECT_EQ(s.state(), S::notAsked) << "the next permission opens not yet asked";
    EXPECT_EQ(s.waitedSeconds(), 0);
    EXPECT_FALSE(s.restarting());
    // False although the first question's function still sits in pending_: the screen has let go
    // of it.
    EXPECT_FALSE(s.freshInFlight());
    EXPECT_FALSE(s.showsStaleRowHint());
    EXPECT_TRUE(shows(s, "Step 2 of 2"));
    EXPECT_EQ(buttonText(s.primaryButton()), "Allow Remote buttons…");
    EXPECT_FALSE(companion_->isShowing()) << "the first permission's card went with it";
    EXPECT_FALSE(ticker_.running());

    // The first permission's late answer is dropped.
    restartStarts_ = true;
    // It reports both ids as granted and a restart would be accepted, so the lists stay empty only
    // if the screen tells that the answer belongs to a question from before the switch.
    answer(QXFreshCopy::Readings{{"accessibility", true}, {"input-monitoring", true}});
    EXPECT_TRUE(restartsAsked_.empty());
    EXPECT_FALSE(s.restarting());
}

TEST_F(PermissionScreenTest, TheLinkTheButtonsSizeAndTheScopeNote) {
    auto in = inputs(permission());
    in.scopeNote = "On this system the pointer access lets every program you run use the virtual input device.";
    auto& s = make(std::move(in));
    EXPECT_TRUE(shows(s, "On this system the pointer access lets every program you run use the virtual input device."));
    // The return value says whether the screen took the link. A foreign address is refused and
    // causes no relaunch.
    EXPECT_FALSE(s.openLink("https://example.invalid/"));
    EXPECT_TRUE(relaunches_.empty());
    EXPECT_TRUE(s.openLink("qx-wizard://quit-and-reopen"));
    // One relaunch, with background false.
    EXPECT_EQ(relaunches_, std::vector<bool>{false});

    const double widest = PermissionScreen::widestLabelWidth("Pointer control");
    // The widest of the button's three titles is rounded up first and the 26 added afterwards:
    // 150.2 would give 151 + 26 = 177. Each title is measured at the size and weight given here,
    // so a change of the button's font has to be made in both places.
    EXPECT_EQ(widest, std::ceil(std::max({wizardTextWidth("Allow Pointer control…", 13.5, Pango::Weight::SEMIBOLD),
                                          wizardTextWidth("Checking access…", 13.5, Pango::Weight::SEMIBOLD),
                                          wizardTextWidth("Continue", 13.5, Pango::Weight::SEMIBOLD)})) +
                          26);
    EXPECT_GT(PermissionScreen::widestLabelWidth("A much longer permission title"), widest);
    // Measured with both titles, before and after asking. The row keeps room for the widest title,
    // so the button does not change its width when "Allow" turns into "Checking access…".
    for (bool asked : {false, true}) {
        if (asked) s.primaryAction();
        // The new title has to be laid out before the widths are read, or the old ones would be
        // measured.
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window_->gobj())));
        EXPECT_GE(s.primaryButton()->get_width(), PermissionScreen::buttonMinWidth);
        EXPECT_GE(s.primaryButton()->get_height(), PermissionScreen::buttonMinHeight);
        EXPECT_GE(s.labelRow()->get_width(), static_cast<int>(widest));
    }
}

TEST_F(PermissionScreenTest, TheOldCopiesNoticeAndTheCommandGuide) {
    // Built directly because the fixture's permission has no note about its row and is not one
    // granted by hand. Its probe and its request are empty, so this test reads texts and presses
    // nothing.
    auto p = QXPermission("accessibility", "Pointer control", "So it can work.", {"a", "b", "c"}, "Only this.",
                          std::string(Pane::accessibility), {}, {}, {}, true, std::nullopt, {"Orlen Player"},
                          "Look for the row with the icon.", true, std::nullopt, {}, true, true);
    auto& plain = make(inputs(p));
    EXPECT_TRUE(shows(plain, "Look for the row with the icon.")) << "the note alone makes the rows block";
    EXPECT_FALSE(shows(plain, "Turn on this entry:")) << "rows that are only the product's name list nothing";
    EXPECT_TRUE(showsPart(plain, "Copy the command for Orlen Player")) << "granted by hand: the command guide";
    EXPECT_FALSE(showsPart(plain, "Old copies of"));

    auto in = inputs(p);
    in.forcedLegacyNotice = true;
    // The two names play different parts in the sentence below: the old copies go by the product's
    // name, the entry to turn on by the display name.
    in.displayName = "Orlen";
    auto& legacy = make(std::move(in));
    EXPECT_TRUE(legacy.legacyAffected());
    EXPECT_TRUE(shows(legacy, "Old copies of Orlen Player were holding this permission; they are cleared. Turn on "
                              "Orlen once more. " + std::string(QXDragCompanionRules::plusLineText)));
    EXPECT_FALSE(shows(legacy, "Look for the row with the icon.")) << "no note while legacy-affected";

    // Cleared grants bring up the notice only when they belong to this permission's service:
    // "ListenEvent" leaves an Accessibility permission alone, "Accessibility" affects it.
    auto cleared = inputs(p);
    cleared.clearedServices = {"ListenEvent"};
    EXPECT_FALSE(make(std::move(cleared)).legacyAffected()) << "another service's grants were cleared";
    auto ours = inputs(p);
    ours.clearedServices = {"Accessibility"};
    EXPECT_TRUE(make(std::move(ours)).legacyAffected());

    auto dead = inputs(p, false, true);
    EXPECT_FALSE(showsPart(make(std::move(dead)), "Copy the command for Orlen Player")) << "no guide while ticked dead";
}

TEST_F(PermissionScreenTest, TheCompanionKeepsItsCardAndActsOnlyForItsOwnID) {
    auto& c = *companion_;
    // The fixture's permission takes its pane from the argument, so the one id "x" serves for all
    // six panes and only the pane decides.
    for (auto pane : {Pane::accessibility, Pane::screenRecording, Pane::inputMonitoring, Pane::fullDisk})
        EXPECT_TRUE(c.isDragCapable(permission("x", pane))) << pane;
    for (auto pane : {Pane::microphone, Pane::loginItems})
        EXPECT_FALSE(c.isDragCapable(permission("x", pane))) << pane;
    EXPECT_EQ(c.plusLine(permission("x", Pane::microphone)), std::nullopt);

    c.show(product, testBrand(), permission("a"), QXDragCompanion::Mode::manualAdd);
    ASSERT_TRUE(c.isShowing());
    // The model's address stands for the card: if it is the same after the second show, the card
    // was kept and not built anew, though the id it belongs to has changed to "b".
    auto* model = helper_->model();
    c.show(product, testBrand(), permission("b"), QXDragCompanion::Mode::manualAdd);
    EXPECT_EQ(helper_->model(), model) << "the same pane keeps its card";
    EXPECT_EQ(c.permissionID(), "b");
    EXPECT_EQ(c.lastShownID(), "b");
    // Hiding and confirming with an id act only when it is the current one. A screen that goes
    // late can therefore not take away the card of the one that followed it.
    c.hide("a");
    EXPECT_TRUE(c.isShowing()) << "hide(ifFor:) of another id";
    EXPECT_EQ(c.permissionID(), "b");
    c.confirm("a");
    EXPECT_FALSE(helper_->confirming());
    c.confirm("b");
    // Confirming forgets the current id but not the last shown one, and leaves the card up.
    EXPECT_EQ(c.permissionID(), std::nullopt) << "cleared at once";
    EXPECT_EQ(c.lastShownID(), "b");
    EXPECT_TRUE(helper_->confirming());
    EXPECT_TRUE(c.isShowing()) << "the card shows its confirmation and goes by itself";
    // With no current id left, "b" no longer matches; the hide() without an id below removes the
    // card whatever its id.
    c.hide("b");
    EXPECT_TRUE(c.isShowing()) << "the id was already forgotten";
    c.hide();
    EXPECT_FALSE(c.isShowing());

    // A pane no card stands for changes nothing; neither does a wizard without a brand.
    c.show(product, testBrand(), permission("m", Pane::microphone), QXDragCompanion::Mode::manualAdd);
    EXPECT_FALSE(c.isShowing());
    // A refused show leaves no trace: the last shown id is still the one from before.
    EXPECT_EQ(c.lastShownID(), "b");
    c.showDragCompanion(std::nullopt, product, permission("a"), QXDragCompanion::Mode::manualAdd);
    EXPECT_FALSE(c.isShowing());
    c.showDragCompanion(testBrand(), product, permission("a"), QXDragCompanion::Mode::manualAdd);
    EXPECT_TRUE(c.isShowing());
    c.hide("a");
    EXPECT_FALSE(c.isShowing());

    // Listen access denied while Accessibility is trusted: the card stands for Input Monitoring.
    bool denied = true, trusted = true;
    // A second companion on the same helper. Its two readings refer to the local flags, so
    // changing trusted below changes what the next show finds.
    QXDragCompanion swapped(*helper_, {[&] { return denied; }, [&] { return trusted; }});
    swapped.show(product, testBrand(), permission("a"), QXDragCompanion::Mode::manualAdd);
    // The permission itself still names Accessibility; only the card's pane is swapped, and only
    // while both readings are true.
    EXPECT_EQ(helper_->pane(), QXDragPane::inputMonitoring);
    EXPECT_TRUE(swapped.isDragCapable(permission("a")));
    swapped.hide();
    trusted = false;
    swapped.show(product, testBrand(), permission("a"), QXDragCompanion::Mode::manualAdd);
    EXPECT_EQ(helper_->pane(), QXDragPane::accessibility);
    swapped.hide();

    // The adapter's self-test: one line, and the drag helper's verdict counts.
    std::ostringstream out;
    EXPECT_TRUE(QXDragCompanionSelftest::selftest(out, true));
    EXPECT_EQ(out.str(), "drag-companion adapter selftest OK (2 capable, 2 decoys)\n");
    std::ostringstream failed;
    // The drag helper's verdict is handed in as false: the printed line stays the same as before
    // and just the returned value changes.
    EXPECT_FALSE(QXDragCompanionSelftest::selftest(failed, false));
    EXPECT_EQ(failed.str(), "drag-companion adapter selftest OK (2 capable, 2 decoys)\n");
    std::ostringstream both;
    // This form takes the helper's path and prints the drag helper's line ahead of the adapter's,
    // hence two lines. The result must be true exactly when neither says FAILED.
    const bool passed = QXDragCompanionSelftest::selftest(both, install_.helper);
    const std::string lines = both.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_TRUE(lines.ends_with("\ndrag-companion adapter selftest OK (2 capable, 2 decoys)\n")) << lines;
    EXPECT_EQ(passed, lines.find("FAILED") == std::string::npos) << lines;

    // The screen hides its own card when it goes.
    auto& s = make(inputs(permission()));
    s.primaryAction();
    EXPECT_TRUE(c.isShowing());
    // The companion belongs to the fixture and outlives the screen, so it can still be asked
    // afterwards.
    screen_.reset();
    EXPECT_FALSE(c.isShowing());
}

TEST_F(PermissionScreenTest, PicturesInLightAndDark) {
    const fs::path dir = test::binaryDir() / "permission-screen-shots";
    fs::create_directories(dir);
    // Each look reaches its state through inputs and overrides alone, with no press: repair, for
    // example, is ticked dead plus forcedRelaunched.
    struct Look {
        const char* name;
        bool granted, tickedDead, forcedDidAsk, forcedRelaunched;
    };
    // Two grounds times four looks, eight pictures, with names such as "permission-waiting-dark".
    for (bool dark : {false, true})
        for (const auto& look : std::vector<Look>{{"not-asked", false, false, false, false},
                                                  {"waiting", false, false, true, false},
                                                  {"repair", false, true, false, true},
                                                  {"granted", true, false, false, false}}) {
            SCOPED_TRACE(look.name);
            auto in = inputs(permission(), look.granted, look.tickedDead, dark);
            in.forcedDidAsk = look.forcedDidAsk;
            in.forcedRelaunched = look.forcedRelaunched;
            in.flattenForCapture = true;
            // The granted picture goes without the note about the reach of the access.
            if (!look.granted) in.scopeNote = "On this system the pointer access lets every program you run use the "
                                              "virtual input device, not only Orlen Player. You can take it back in "
                                              "Settings.";
            // Goes with its ground once the picture is taken.
            auto* view = Gtk::make_managed<PermissionScreen>(services(), std::move(in));
            // The screen is set on a square-cornered shape in the brand's ground colour for light
            // or dark, so the picture has the wizard's ground behind it without a window.
            QXShapeLook ground;
            ground.radius = 0;
            ground.fill = *QXResolvedBrand(testBrand(), dark).ground;
            auto* grounded = Gtk::make_managed<QXShape>(ground, view);
            // The width is that of the test window, 620. Zero means the picture was written.
            EXPECT_EQ(orlen::OffscreenShot::write(*grounded, 620, dark, dir,
                                                  std::string("permission-") + look.name + (dark ? "-dark" : "-light"),
                                                  0.4),
                      0);
        }
}
