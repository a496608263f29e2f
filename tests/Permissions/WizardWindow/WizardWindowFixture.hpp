/*
 * Puts one wizard window under a test's control, with its clocks, permission readings and outside
 * actions replaced by members the test sets or reads. A test sets those members, calls configure
 * to load the rows, then window or shown; the window is built on first use and reused afterwards.
 * Its probes and requests come back through lambdas that count calls by id, and the panes it opens
 * are recorded. The card helper, companion, flight and window refer to one another, so the order
 * in which they are built and released matters.
 */
#pragma once
// The wizard window over a real wizard and record as its tests make it: the
// grant card's parts, manual tickers, the window's services and a wizard of
// the test's own configured with the pointer's and the remote's rows.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/overlay.h>

#include "OrlenApp/Permissions/ChecklistScreen.hpp"
#include "OrlenApp/Permissions/QXPermissionWizardWindow.hpp"
#include "WizardRig.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "support/WizardTestBrand.hpp"
#include "support/WmDisplay.hpp"

using namespace qx;
namespace fs = std::filesystem;
namespace test = orlen::test;
using Pane = QXPermissionProbes::Pane;

namespace {

struct ManualTicker final : QXWaitTicker {
    std::function<void()> fn;
    int starts = 0;
    void start(std::function<void()> tick) override {
        // A start while already running is ignored: the first callback stays, and starts counts
        // just the starts that took effect.
        if (!fn) {
            fn = std::move(tick);
            ++starts;
        }
    }
    void stop() override { fn = nullptr; }
    bool running() const override { return static_cast<bool>(fn); }
    void fire(int n = 1) {
        // Looks at fn before each tick, so fire(5) ends early if a tick stops the ticker.
        for (int i = 0; i < n && fn; ++i) fn();
    }
};

struct Host final : QXGrantCardHost {
    QXPermissionWizardWindow* window = nullptr;
    // The helper is built before the window, so until then there is no slot to give.
    Gtk::Overlay* cardSlot() override { return window ? window->cardSlot() : nullptr; }
};

class WizardWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        // The default is no grant route. A test that wants one calls cardParts again before
        // window(), which takes the flight's raw pointer and the companion's reference when it
        // builds.
        cardParts(nullptr);
    }
    // The card, its companion and the flights, over the pointer's grant route (or none).
    void cardParts(GrantRoute* pointerRoute) {
        // Released from the user to the used: the flight refers to the helper and companion, and
        // the companion to the helper.
        flight_.reset();
        companion_.reset();
        helper_.reset();
        QXPermissionDragHelper::Setup setup{host_, defaults_};
        setup.openPane = [](QXDragPane) {};
        setup.appName = "Orlen Player";
        setup.pointerRoute = pointerRoute;
        helper_ = std::make_unique<QXPermissionDragHelper>(std::move(setup));
        companion_ = std::make_unique<QXDragCompanion>(*helper_, QXDragCompanion::Readings{});
        // Looks window_ up at each call, because the window does not exist yet when the flight is
        // made.
        flight_ = std::make_unique<QXChecklistFlight>([this] { return window_ ? window_->cardSlot() : nullptr; },
                                                      *helper_, *companion_);
    }
    void TearDown() override {
        flight_.reset();
        window_.reset();
        companion_.reset();
        helper_.reset();
        // Lets work already posted run while the fixture's members are still alive.
        test::drainMainLoop();
    }

    QXPermission permission(const std::string& id, std::string_view pane) {
        return QXPermission(id, id == "accessibility" ? "Pointer control" : "Remote buttons",
                            "So the phone can move the pointer across the room.", {"a", "b", "c"},
                            "Orlen never reads what you type.", std::string(pane),
                            [this, id] {
                                ++probes_[id];
                                // An id with no entry is inserted as false, so a permission reads
                                // as not granted until the test sets it.
                                return readings_[id];
                            },
                            {},
                            [this, id] {
                                ++requests_[id];
                                // Lets a test answer a request on the spot, for instance by
                                // setting readings_[id] to true.
                                if (onRequest_) onRequest_(id);
                            },
                            true, std::string("Something stops working."),
                            {"Orlen Player"}, std::nullopt, true, std::nullopt, {}, false, false);
    }

    void configure(int count = 2) {
        std::vector<QXPermission> perms;
        if (count >= 1) perms.push_back(permission("accessibility", Pane::accessibility));
        if (count >= 2) perms.push_back(permission("input-monitoring", Pane::inputMonitoring));
        // Added whatever the count, so configure(0) with extra_ set gives that single row.
        if (extra_) perms.push_back(*extra_);
        rig_.wizard.configure({"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}},
                              test::wizardTestBrand(), perms, false);
    }

    QXPermissionWizardWindow& window() {
        if (window_) return *window_;
        PermissionScreen::Services screen{defaults_, *companion_, screenTicker_};
        QXPermissionWizardWindow::Services s{rig_.wizard, rig_.state,     *companion_, ticker_,
                                             loop_,       checklistFit_, screen};
        s.openPane = [this](const std::string& pane, std::function<void()> then) {
            opened_.push_back(pane);
            // Continues at once, as if the pane had opened, so no wait is needed.
            then();
        };
        // Style and monitor height are read through the fixture at each call, so a later change
        // reaches an existing window; flight and notifications are fixed when it is built.
        s.style = [this] { return style_; };
        if (!realMonitor_) s.monitorHeight = [this](Gtk::Window&) { return monitor_; };
        s.flight = flight_.get();
        s.notifications = notifications_;
        window_ = std::make_unique<QXPermissionWizardWindow>(std::move(s));
        host_.window = window_.get();
        return *window_;
    }

    // Waits for the view but does not present the window, so the test calls present first.
    QXPermissionWizardView& shown() {
        auto& w = window();
        EXPECT_TRUE(test::waitFor([&] { return w.view() && w.view()->get_mapped() && w.view()->get_width() > 1; }));
        return *w.view();
    }

    // The checklist with the remote's row acted on.
    QXPermissionWizardView& checklistWithRemoteRowInProgress() {
        configure();
        style_ = QXWizardStyle::checklist;
        window().present(true);
        auto& view = shown();
        view.checklistAct("input-monitoring");
        return view;
    }

    // Members are built in declaration order, and rig_ needs this folder.
    fs::path home_ = test::freshFolder("wizard-window");
    wizardrig::Rig rig_{home_, {}};
    orlen::Defaults defaults_{"org.orlenplayer.Player", test::freshFolder("prefs"), orlen::Defaults::Mode::Memory};
    Host host_;
    std::unique_ptr<QXPermissionDragHelper> helper_;
    std::unique_ptr<QXDragCompanion> companion_;
    std::unique_ptr<QXPermissionWizardWindow> window_;
    std::unique_ptr<QXChecklistFlight> flight_;
    ManualTicker ticker_, loop_, screenTicker_;
    QXChecklistFit checklistFit_;
    QXWizardStyle style_ = QXWizardStyle::stepper;
    std::optional<double> monitor_ = 1080;
    // The window reads its own monitor (the display's 1920 x 1080 screen).
    bool realMonitor_ = false;
    std::map<std::string, bool> readings_;
    std::map<std::string, int> probes_, requests_;
    std::vector<std::string> opened_;
    std::optional<QXPermission> extra_;
    std::function<void(const std::string& id)> onRequest_;
    orlen::NotificationCenter* notifications_ = nullptr;
};

}  // namespace
