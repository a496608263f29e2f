// The wizard window and its root view over a real wizard and record: one
// window however often it is presented, nothing before configuration, the
// close writing the record once, the window's sizes, the refresh on its
// tickers writing only changes, the stepper's screens and footer, and the
// checklist's row action with the grant card.
#include <gtest/gtest.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <tuple>
#include <gtkmm/settings.h>
#include <gtkmm/widgetpaintable.h>
#include <memory>
#include <string>
#include <vector>

#include "OrlenApp/Permissions/ChecklistScreen.hpp"
#include "OrlenApp/Permissions/QXPermissionWizardWindow.hpp"
#include "OrlenApp/Permissions/SummaryScreen.hpp"
#include "WizardRig.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/WizardTestBrand.hpp"

using namespace qx;
namespace fs = std::filesystem;
namespace test = orlen::test;
using Pane = QXPermissionProbes::Pane;

ORLEN_TEST_FILE_DRAWS();

namespace {

struct ManualTicker final : QXWaitTicker {
    std::function<void()> fn;
    int starts = 0;
    void start(std::function<void()> tick) override {
        if (!fn) {
            fn = std::move(tick);
            ++starts;
        }
    }
    void stop() override { fn = nullptr; }
    bool running() const override { return static_cast<bool>(fn); }
    void fire(int n = 1) {
        for (int i = 0; i < n && fn; ++i) fn();
    }
};

// Counts the record file's replacements.
struct RecordWatch {
    int fd = -1;
    std::string name;
    int writes = 0;
    explicit RecordWatch(const fs::path& file) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name(file.filename()) {
        fs::create_directories(file.parent_path());
        inotify_add_watch(fd, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~RecordWatch() { close(fd); }
    int count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len && name == e->name) ++writes;
                p += sizeof(inotify_event) + e->len;
            }
        return writes;
    }
};

// A picture of the window's content through its own snapshot, as a PNG.
bool picture(QXPermissionWizardWindow& window, const fs::path& file, bool withFlights = false) {
    auto* view = window.view();
    if (!view) return false;
    Glib::RefPtr<Gdk::Paintable> paintable =
        withFlights ? Glib::RefPtr<Gdk::Paintable>(Gtk::WidgetPaintable::create(*window.cardSlot()))
                    : window.snapshot(Gdk::Rectangle(0, 0, view->get_width(), view->get_height()));
    if (!paintable) return false;
    GtkSnapshot* snap = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable->gobj(), GDK_SNAPSHOT(snap), view->get_width(), view->get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(snap);
    if (!node) return false;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.window()->gobj()));
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(view->get_width()),
                                                        static_cast<float>(view->get_height()));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    const bool ok = gdk_texture_save_to_png(texture, file.c_str());
    g_object_unref(texture);
    gsk_render_node_unref(node);
    return ok;
}

// The toolkit's animation switch (reduced motion when off), put back as it was.
struct Animations {
    gboolean was = TRUE;
    explicit Animations(bool on) {
        g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &was, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on ? TRUE : FALSE, nullptr);
    }
    ~Animations() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", was, nullptr); }
};

struct Host final : QXGrantCardHost {
    QXPermissionWizardWindow* window = nullptr;
    Gtk::Overlay* cardSlot() override { return window ? window->cardSlot() : nullptr; }
};

class WizardWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        QXPermissionDragHelper::Setup setup{host_, defaults_};
        setup.openPane = [](QXDragPane) {};
        setup.appName = "Orlen Player";
        setup.pointerRoute = nullptr;
        helper_ = std::make_unique<QXPermissionDragHelper>(std::move(setup));
        companion_ = std::make_unique<QXDragCompanion>(*helper_, QXDragCompanion::Readings{});
        flight_ = std::make_unique<QXChecklistFlight>([this] { return window_ ? window_->cardSlot() : nullptr; },
                                                      *helper_, *companion_);
    }
    void TearDown() override {
        flight_.reset();
        window_.reset();
        companion_.reset();
        helper_.reset();
        test::drainMainLoop();
    }

    QXPermission permission(const std::string& id, std::string_view pane) {
        return QXPermission(id, id == "accessibility" ? "Pointer control" : "Remote buttons",
                            "So the phone can move the pointer across the room.", {"a", "b", "c"},
                            "Orlen never reads what you type.", std::string(pane),
                            [this, id] {
                                ++probes_[id];
                                return readings_[id];
                            },
                            {}, [this, id] { ++requests_[id]; }, true, std::string("Something stops working."),
                            {"Orlen Player"}, std::nullopt, true, std::nullopt, {}, false, false);
    }

    void configure(int count = 2) {
        std::vector<QXPermission> perms;
        if (count >= 1) perms.push_back(permission("accessibility", Pane::accessibility));
        if (count >= 2) perms.push_back(permission("input-monitoring", Pane::inputMonitoring));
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
            then();
        };
        s.style = [this] { return style_; };
        s.monitorHeight = [this](Gtk::Window&) { return monitor_; };
        s.flight = flight_.get();
        window_ = std::make_unique<QXPermissionWizardWindow>(std::move(s));
        host_.window = window_.get();
        return *window_;
    }

    QXPermissionWizardView& shown() {
        auto& w = window();
        EXPECT_TRUE(test::waitFor([&] { return w.view() && w.view()->get_mapped() && w.view()->get_width() > 1; }));
        return *w.view();
    }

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
    std::map<std::string, bool> readings_;
    std::map<std::string, int> probes_, requests_;
    std::vector<std::string> opened_;
};

}  // namespace

TEST_F(WizardWindowTest, NothingOpensBeforeConfiguration) {
    window().present(true);
    EXPECT_EQ(window().window(), nullptr);
    EXPECT_EQ(window().windowsMade(), 0);
    const auto lines = rig_.decisionLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), QXPermissionWizardWindow::notConfiguredLine), lines.end());
}

TEST_F(WizardWindowTest, OneWindowAndTheCloseWritesOnce) {
    configure();
    RecordWatch watch(rig_.state.fileURL());
    window().present(false);
    ASSERT_NE(window().window(), nullptr) << "presenting without focus still makes the window";
    shown();
    window().present(true);
    EXPECT_EQ(window().windowsMade(), 1);
    EXPECT_EQ(window().window()->get_title(), "Orlen Player Permissions");
    EXPECT_FALSE(window().window()->get_resizable());
    EXPECT_TRUE(test::waitFor([&] { return watch.count() >= 1; })) << "the first refresh writes";
    const int before = watch.count();
    ticker_.fire(3);
    test::drainMainLoop();
    EXPECT_EQ(watch.count(), before) << "refreshes that change nothing write nothing";

    window().window()->close();  // the title bar's close button
    EXPECT_TRUE(test::waitFor([&] { return window().window() == nullptr; }));
    EXPECT_TRUE(test::waitFor([&] { return watch.count() == before + 1; }));
    window().close();
    test::drainMainLoop();
    EXPECT_EQ(watch.count(), before + 1) << "a later close only hides the card";
    EXPECT_FALSE(companion_->isShowing());
    window().present(true);
    EXPECT_EQ(window().windowsMade(), 2) << "a closed window is made afresh";
}

TEST_F(WizardWindowTest, SizesFollowTheMonitorAndTheStep) {
    configure();
    const std::pair<std::optional<double>, int> stepper[] = {{700, 676}, {500, 560}, {std::nullopt, 676}};
    for (const auto& [monitor, height] : stepper) {
        monitor_ = monitor;
        window().present(true);
        shown();
        int w = 0, h = 0;
        window().window()->get_default_size(w, h);
        EXPECT_EQ(w, 660);
        EXPECT_EQ(h, height);
        window().close();
    }
    style_ = QXWizardStyle::checklist;
    monitor_ = 1080;
    window().present(true);
    auto& view = shown();
    int w = 0, h = 0;
    window().window()->get_default_size(w, h);
    EXPECT_EQ(w, 580);
    EXPECT_EQ(h, static_cast<int>(std::ceil(view.checklistHeight())));
    view.setStep(0);
    window().window()->get_default_size(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(660, 700)) << "into a permission screen";
    view.back();
    window().window()->get_default_size(w, h);
    EXPECT_EQ(w, 580) << "back on the checklist";
}

TEST_F(WizardWindowTest, CadenceProbesOnTheTickersOnly) {
    configure();
    style_ = QXWizardStyle::checklist;
    window().present(true);
    auto& view = shown();
    const int first = probes_["accessibility"];
    EXPECT_GE(first, 1);
    ticker_.fire(2);
    EXPECT_EQ(probes_["accessibility"], first + 2) << "once a tick";
    EXPECT_FALSE(loop_.running()) << "no row in progress: no quick loop";
    view.checklistAct("accessibility");
    EXPECT_TRUE(loop_.running());
    loop_.fire(4);
    EXPECT_EQ(probes_["accessibility"], first + 6);
    readings_["accessibility"] = true;
    loop_.fire();
    EXPECT_FALSE(view.inSettingsID()) << "the row is back home once it reads granted";
    EXPECT_FALSE(loop_.running());
}

TEST_F(WizardWindowTest, StepperFooterAndWayThrough) {
    configure(1);
    window().present(true);
    auto& one = shown();
    EXPECT_EQ(one.screen(), QXWizardScreen::summary);
    EXPECT_FALSE(one.footerShown());
    one.setStep(0);
    EXPECT_FALSE(one.footerShown()) << "one permission: no footer on its screen";
    one.advance();
    EXPECT_EQ(one.screen(), QXWizardScreen::done);
    EXPECT_TRUE(one.footerShown());
    EXPECT_TRUE(one.backShown());
    EXPECT_EQ(one.backButton()->get_opacity(), 1);
    window().close();

    configure(2);
    readings_["accessibility"] = true;
    window().present(true);
    auto& two = shown();
    const fs::path dir = test::binaryDir() / "wizard-window-shots";
    fs::create_directories(dir);
    test::drainMainLoop();
    EXPECT_TRUE(picture(window(), dir / "stepper-summary.png"));
    auto* summary = dynamic_cast<SummaryScreen*>(two.screenWidget());
    ASSERT_NE(summary, nullptr);
    summary->pressStart();
    EXPECT_EQ(two.step(), 1) << "Get Started with the first granted opens the second";
    test::drainMainLoop();
    EXPECT_TRUE(picture(window(), dir / "stepper-second-permission.png"));
    two.setStep(0);
    EXPECT_TRUE(two.footerShown());
    EXPECT_EQ(two.backButton()->get_opacity(), 0);
    EXPECT_FALSE(two.backButton()->get_can_target()) << "hidden Back takes no clicks";
    window().close();

    configure(0);
    window().present(true);
    auto& none = shown();
    dynamic_cast<SummaryScreen*>(none.screenWidget())->pressStart();
    EXPECT_EQ(none.screen(), QXWizardScreen::done) << "an empty list goes to done";
}

TEST_F(WizardWindowTest, ChecklistRowRequestsOnceAndGrantedRowsOpenTheirScreen) {
    configure();
    style_ = QXWizardStyle::checklist;
    window().present(true);
    auto& view = shown();
    view.checklistAct("input-monitoring");
    view.checklistAct("input-monitoring");
    EXPECT_EQ(requests_["input-monitoring"], 1) << "the same row asks once";
    EXPECT_EQ(opened_.size(), 2u) << "and opens its pane each time";
    EXPECT_EQ(view.inSettingsID(), "input-monitoring");
    readings_["accessibility"] = true;
    view.refresh();
    view.checklistAct("accessibility");
    EXPECT_EQ(view.step(), 0) << "a granted row opens its screen";
    EXPECT_FALSE(view.inSettingsID()) << "and clears the pending row";
    view.demoAct("nonsense");
    EXPECT_EQ(view.step(), 0);

    const fs::path dir = test::binaryDir() / "wizard-window-shots";
    fs::create_directories(dir);
    view.back();
    view.checklistAct("input-monitoring");
    EXPECT_TRUE(test::waitFor([&] { return view.get_width() == 580; }));
    test::drainMainLoop();
    EXPECT_TRUE(picture(window(), dir / "checklist-in-progress.png"));
    EXPECT_FALSE(window().snapshot(Gdk::Rectangle(5000, 5000, 10, 10))) << "nothing outside the content";
}

TEST(ChecklistFlightCurve, EaseAndInterpolation) {
    EXPECT_DOUBLE_EQ(QXChecklistFlight::ease(0), 0);
    EXPECT_NEAR(QXChecklistFlight::ease(1), 1, 1e-9);
    EXPECT_GT(QXChecklistFlight::ease(0.25), 0.6) << "fast out of the row, slow into place";
    double last = 0;
    for (int i = 1; i <= 20; ++i) {
        const double y = QXChecklistFlight::ease(i / 20.0);
        EXPECT_GE(y, last);
        last = y;
    }
    const auto mid = QXChecklistFlight::between({0, 0, 100, 40}, {100, 200, 300, 80}, 0.5);
    EXPECT_EQ(std::make_tuple(mid.x, mid.y, mid.width, mid.height), std::make_tuple(50.0, 100.0, 200.0, 60.0));
}

TEST_F(WizardWindowTest, FlightsAreNumberedAndEndOnTheirOwn) {
    configure();
    style_ = QXWizardStyle::checklist;
    window().present(true);
    shown();
    test::drainMainLoop();
    auto picture = window().snapshot(Gdk::Rectangle(0, 0, 200, 60));
    ASSERT_TRUE(picture);
    {
        Animations on(true);
        const int n = flight_->lastID();
        int done = 0;
        flight_->fly({0, 0, 200, 60}, {300, 400, 240, 80}, picture, picture, QXChecklistFlight::outSeconds, false,
                     [&] { ++done; });
        flight_->fly({0, 100, 200, 60}, {300, 400, 240, 80}, picture, {}, QXChecklistFlight::homeSeconds, true,
                     [&] { ++done; });
        EXPECT_TRUE(flight_->isLive(n + 1));
        EXPECT_TRUE(flight_->isLive(n + 2));
        ASSERT_NE(flight_->flightWidget(n + 1), nullptr);
        EXPECT_EQ(flight_->flightWidget(n + 1)->get_parent(), window().cardSlot()) << "drawn inside the window";
        EXPECT_TRUE(test::waitFor([&] { return flight_->flightWidget(n + 1)->get_margin_top() > 100; }));
        const fs::path dir = test::binaryDir() / "wizard-window-shots";
        fs::create_directories(dir);
        EXPECT_TRUE(::picture(window(), dir / "flight-midway.png", true));
        EXPECT_TRUE(test::waitFor([&] { return done == 2 && flight_->liveCount() == 0; }));
    }
    {
        Animations off(false);
        const int n = flight_->lastID();
        flight_->flyOut(picture, QXRect{0, 0, 200, 60}, picture, {300, 400, 240, 80});
        EXPECT_EQ(flight_->lastID(), n) << "reduced motion: the card shows with no flight";
        Animations on(true);
        flight_->flyOut(picture, std::nullopt, picture, {300, 400, 240, 80});
        EXPECT_EQ(flight_->lastID(), n) << "no row frame: no flight";
        flight_->returnHome(std::nullopt, "accessibility");
        EXPECT_EQ(flight_->lastID(), n) << "nowhere to go home to";
    }
}

TEST_F(WizardWindowTest, ComingBackClearsTheRowOnlyAfterItsCardHasGone) {
    configure();
    style_ = QXWizardStyle::checklist;
    window().present(true);
    auto& view = shown();
    view.checklistAct("input-monitoring");
    ASSERT_EQ(view.inSettingsID(), "input-monitoring");
    const bool cardShown = companion_->isShowing();
    view.activated();
    test::drainMainLoop();
    if (cardShown) {
        EXPECT_FALSE(test::waitFor([&] { return !view.inSettingsID(); }, 0.6))
            << "coming back while the card shows keeps the row";
        companion_->hide();
        EXPECT_EQ(companion_->lastShownID(), "input-monitoring");
        view.activated();
        EXPECT_EQ(view.inSettingsID(), "input-monitoring") << "not at once";
        EXPECT_TRUE(test::waitFor([&] { return !view.inSettingsID(); })) << "0.3 s later the row clears";
    } else {
        ADD_FAILURE() << "the remote's pane has a grant card, so it should show";
    }
}
