// The wizard window and its root view over a real wizard and record: one
// window however often it is presented, nothing before configuration, the
// close writing the record once, the window's sizes, the refresh on its
// tickers writing only changes, the stepper's screens and footer, the
// checklist's row action with the grant card (the demo's act, a switch-only
// row), the wait to be brought forward, and the whole way of a row from an
// XTEST click on "Allow" through a pkexec of the test's own and back home.
#include <algorithm>
#include <atomic>
#include <thread>
#include <pango/pangocairo.h>
#include <pangomm/context.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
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
#include "OrlenApp/Permissions/QXWizardFaceWarmup.hpp"
#include "WizardWindowFixture.hpp"
#include "support/GrantRouteFixtures.hpp"
#include "support/LoopWaits.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/ToolkitAnimations.hpp"
#include "support/Waits.hpp"
#include "support/WizardTestBrand.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace {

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
using Animations = orlen::test::ToolkitAnimations;

// The first button under `widget`, depth first.
Gtk::Button* firstButton(Gtk::Widget& widget) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) return button;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = firstButton(*child)) return found;
    return nullptr;
}

TEST_F(WizardWindowTest, NothingOpensBeforeConfiguration) {
    window().present(true);
    EXPECT_EQ(window().window(), nullptr);
    EXPECT_EQ(window().windowsMade(), 0);
    const auto lines = rig_.decisionLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), QXPermissionWizardWindow::notConfiguredLine), lines.end());
}

TEST(WizardFaceWarmup, LoadsEveryFaceInOrderAndHandsOverOneMap) {
    std::vector<double> sizes;
    QXWizardFaceWarmup unstarted;
    EXPECT_EQ(unstarted.take(), nullptr) << "nothing started, nothing to hand over";

    QXWizardFaceWarmup warmup([&](PangoContext* context, const QXWizardFace& face) {
        ASSERT_NE(context, nullptr);
        sizes.push_back(face.size);
    });
    warmup.start();
    warmup.start();
    ASSERT_TRUE(test::waitFor([&] { return warmup.laid() == QXWizardFaceWarmup::checklistFaces().size(); }));
    auto map = warmup.take();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(warmup.take(), map) << "the same map every time";
    std::vector<double> expected;
    for (const auto& face : QXWizardFaceWarmup::checklistFaces()) expected.push_back(face.size);
    EXPECT_EQ(sizes, expected) << "each face once, in the order the first frame uses them, one worker";
}

TEST(WizardFaceWarmup, TakingStopsAfterTheFaceTheWorkerIsOn) {
    std::atomic<bool> onSecond = false;
    std::atomic<int> laidOut = 0;
    QXWizardFaceWarmup* self = nullptr;
    QXWizardFaceWarmup warmup([&](PangoContext*, const QXWizardFace&) {
        if (++laidOut == 2) {
            onSecond = true;
            while (!self->stopping()) std::this_thread::yield();
        }
    });
    self = &warmup;
    warmup.start();
    ASSERT_TRUE(test::waitFor([&] { return onSecond.load(); }));
    EXPECT_NE(warmup.take(), nullptr);
    EXPECT_EQ(laidOut.load(), 2) << "the worker stops once the face it was on is done";
    EXPECT_EQ(warmup.laid(), 2u);
}

TEST(WizardFaceWarmup, TheDefaultLayOutLoadsFacesIntoTheMap) {
    QXWizardFaceWarmup warmup;
    warmup.start();
    ASSERT_TRUE(test::waitFor([&] { return warmup.laid() == QXWizardFaceWarmup::checklistFaces().size(); }));
    auto map = warmup.take();
    ASSERT_NE(map, nullptr);
    // A face it loaded answers from the map, in its weight's cut.
    auto context = map->create_context();
    Pango::FontDescription wanted("Sans");
    wanted.set_absolute_size(24 * PANGO_SCALE);
    wanted.set_weight(Pango::Weight::SEMIBOLD);
    auto font = map->load_font(context, wanted);
    ASSERT_TRUE(font);
    EXPECT_GE(static_cast<int>(font->describe().get_weight()), static_cast<int>(Pango::Weight::SEMIBOLD));
}

TEST_F(WizardWindowTest, TheChecklistWindowTakesTheFacesLoadedAheadOfIt) {
    window().warmFaces();
    EXPECT_FALSE(window().faceWarmup().started()) << "nothing to warm before configuration";
    configure();
    style_ = QXWizardStyle::stepper;
    window().warmFaces();
    EXPECT_FALSE(window().faceWarmup().started()) << "the stepper sets other faces";
    style_ = QXWizardStyle::checklist;
    window().warmFaces();
    EXPECT_TRUE(window().faceWarmup().started());
    window().present(true);
    shown();
    ASSERT_NE(window().window(), nullptr);
    auto map = window().window()->get_font_map();
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map, Glib::wrap(pango_cairo_font_map_get_default(), true)) << "the warmed map, not the default";
    auto* label = dynamic_cast<Gtk::Widget*>(window().view());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->get_pango_context()->get_font_map(), map) << "the window's text is set from it";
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
    window().close();
    window_.reset();

    realMonitor_ = true;
    style_ = QXWizardStyle::stepper;
    window().present(true);
    shown();
    window().fitWindow(false);
    window().window()->get_default_size(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(660, 700)) << "the display's own monitor: 1080 - 24 leaves 700";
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
        // The first flight takes longer than a real one, so that a loaded
        // machine still draws frames of it midway before it ends.
        flight_->fly({0, 0, 200, 60}, {300, 400, 240, 80}, picture, picture, 10 * QXChecklistFlight::outSeconds,
                     false, [&] { ++done; });
        flight_->fly({0, 100, 200, 60}, {300, 400, 240, 80}, picture, {}, QXChecklistFlight::homeSeconds, true,
                     [&] { ++done; });
        EXPECT_TRUE(flight_->isLive(n + 1));
        EXPECT_TRUE(flight_->isLive(n + 2));
        ASSERT_NE(flight_->flightWidget(n + 1), nullptr);
        EXPECT_EQ(flight_->flightWidget(n + 1)->get_parent(), window().cardSlot()) << "drawn inside the window";
        // Each frame drawn while it lives moves it toward its end; a machine
        // too loaded to draw frames of it before it ends shows nothing midway.
        auto clock = flight_->flightWidget(n + 1)->get_frame_clock();
        const gint64 firstFrame = clock ? clock->get_frame_counter() : 0;
        int farthest = 0;
        EXPECT_TRUE(test::waitFor([&] {
            auto* widget = flight_->flightWidget(n + 1);
            if (!widget) return true;
            farthest = std::max(farthest, widget->get_margin_top());
            return farthest > 100;
        }));
        const gint64 frames = clock ? clock->get_frame_counter() - firstFrame : 0;
        if (frames >= 2) { EXPECT_GT(farthest, 0) << frames << " frames drawn while it flew"; }
        if (farthest > 100) {
            const fs::path dir = test::binaryDir() / "wizard-window-shots";
            fs::create_directories(dir);
            // The card slot's picture is of its last drawn frame: none until one is drawn.
            EXPECT_TRUE(test::waitFor([&] { return ::picture(window(), dir / "flight-midway.png", true); }));
        }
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
    {
        Animations on(true);
        int done = 0;
        flight_->fly({0, 0, 200, 60}, {300, 400, 240, 80}, picture, picture, QXChecklistFlight::outSeconds, false,
                     [&] { ++done; });
        window().close();
        EXPECT_EQ(flight_->liveCount(), 1) << "a flight cut short by the close still ends on time";
        EXPECT_TRUE(test::waitFor([&] { return done == 1 && flight_->liveCount() == 0; }));
        window().present(true);
        shown();
        flight_->fly({0, 0, 200, 60}, {300, 400, 240, 80}, picture, {}, QXChecklistFlight::homeSeconds, true, [] {});
        window().close();
        flight_.reset();  // with its widget gone before it
    }
}

TEST_F(WizardWindowTest, ComingBackClearsTheRowOnlyAfterItsCardHasGone) {
    auto& view = checklistWithRemoteRowInProgress();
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

TEST_F(WizardWindowTest, TheDemoActsOnKnownRowsOfTheChecklistOnly) {
    orlen::NotificationCenter notices;
    notifications_ = &notices;
    configure();
    for (auto style : {QXWizardStyle::stepper, QXWizardStyle::checklist}) {
        style_ = style;
        window().present(true);
        auto& view = shown();
        requests_.clear();
        // No object, an unknown id, then a known one.
        for (const std::string object : {"", "nonsense", "input-monitoring"})
            notices.post(QXPermissionWizardView::demoActName, nlohmann::json::object(), object);
        test::drainMainLoop();
        if (style == QXWizardStyle::stepper) {
            EXPECT_EQ(requests_["input-monitoring"], 0) << "the stepper ignores the demo";
            EXPECT_FALSE(view.inSettingsID());
        } else {
            EXPECT_EQ(requests_["input-monitoring"], 1) << "the known row is acted on";
            EXPECT_EQ(view.inSettingsID(), "input-monitoring");
        }
        window().close();
    }
    notices.post(QXPermissionWizardView::demoActName, nlohmann::json::object(), "accessibility");
    test::drainMainLoop();
    EXPECT_EQ(requests_["accessibility"], 0) << "a closed window's view no longer listens";
}

TEST_F(WizardWindowTest, ASwitchOnlyRowOpensItsScreenAndPaneWithoutACard) {
    extra_ = permission("start-at-login", Pane::loginItems);
    auto& view = checklistWithRemoteRowInProgress();
    ASSERT_EQ(view.inSettingsID(), "input-monitoring");
    opened_.clear();
    view.checklistAct("start-at-login");
    EXPECT_EQ(view.step(), 2) << "its own permission screen";
    EXPECT_FALSE(view.inSettingsID()) << "the pending row is left";
    EXPECT_EQ(requests_["start-at-login"], 1);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], Pane::loginItems);
    EXPECT_FALSE(companion_->isShowing()) << "no card stands for a switch";
    EXPECT_EQ(companion_->permissionID(), std::nullopt);
}

TEST_F(WizardWindowTest, PresentWhenBroughtForwardWaitsForTheNextActivation) {
    configure();
    Gtk::Window first, second;
    // One at a time, so the focus has settled on the second before the wait begins.
    for (auto* w : {&first, &second}) {
        w->set_default_size(200, 100);
        w->present();
        ASSERT_TRUE(test::waitFor([&] { return w->property_is_active().get_value(); }));
        test::drainMainLoop();
    }
    ASSERT_TRUE(second.property_is_active().get_value());
    ASSERT_FALSE(first.property_is_active().get_value());
    window().presentWhenBroughtForward();
    window().presentWhenBroughtForward();
    EXPECT_TRUE(window().waitsToBeBroughtForward());
    test::drainMainLoop();
    EXPECT_EQ(window().windowsMade(), 0) << "nothing until the application comes forward";
    first.present();
    EXPECT_TRUE(test::waitFor([&] { return window().windowsMade() > 0; }));
    EXPECT_FALSE(window().waitsToBeBroughtForward());
    second.present();
    test::drainMainLoop();
    EXPECT_EQ(window().windowsMade(), 1) << "one wait, however often it was asked for";
    window().close();
    first.destroy();
    second.destroy();
}

TEST_F(WizardWindowTest, EndToEndAllowFliesIntoTheCardAndTheGrantFliesHome) {
    Animations on(true);
    const test::HelperInstall install;
    const test::StubPkexec pkexec("exit 0");
    GrantRoute route(GrantRoute::Family::pointer(), GrantRoute::Paths{pkexec.program, install.helper},
                     [this] { return readings_["accessibility"]; }, GrantRoute::Options{});
    cardParts(&route);
    onRequest_ = [&](const std::string& id) {
        if (id == "accessibility") route.start(GrantRoute::Verb::install);
    };
    configure();
    style_ = QXWizardStyle::checklist;
    RecordWatch watch(rig_.state.fileURL());
    window().present(true);
    auto& view = shown();
    test::drainMainLoop();
    ASSERT_TRUE(test::waitFor([&] { return watch.count() >= 1; }));
    const int before = watch.count();
    auto* list = dynamic_cast<ChecklistScreen*>(view.screenWidget());
    ASSERT_NE(list, nullptr);
    Gtk::Button* allow = list->row("accessibility") ? firstButton(*list->row("accessibility")) : nullptr;
    ASSERT_NE(allow, nullptr);
    const int flights = flight_->lastID();

    test::pointTo(*window().window(), *allow, "click 1");
    ASSERT_TRUE(test::waitFor([&] { return view.inSettingsID() == std::optional<std::string>("accessibility"); }));
    EXPECT_TRUE(list->row("accessibility")->showsPlaceholder()) << "the row gives its place to the placeholder";
    EXPECT_TRUE(test::waitFor([&] { return pkexec.starts() == 1; })) << "the grant runs behind the password prompt";
    EXPECT_TRUE(test::waitFor([&] { return companion_->isShowing(); }));
    ASSERT_TRUE(test::waitFor([&] { return flight_->lastID() > flights; })) << "the row flies into the card";
    const int out = flight_->lastID();
    const fs::path dir = test::binaryDir() / "wizard-window-shots";
    fs::create_directories(dir);
    EXPECT_TRUE(test::waitFor([&] { return picture(window(), dir / "end-to-end-flying.png", true); }));

    ASSERT_TRUE(test::waitFor([&] { return flight_->liveCount() == 0; })) << "landed: the card shows";
    ASSERT_TRUE(test::waitFor([&] { return helper_->departure().has_value(); })) << "the card is revealed";
    readings_["accessibility"] = true;
    readings_["input-monitoring"] = true;
    loop_.fire();
    EXPECT_FALSE(view.inSettingsID()) << "back home once the grant reads true";
    EXPECT_EQ(flight_->lastID(), out + 1) << "and it flew there";
    EXPECT_TRUE(test::waitFor([&] { return list->showsDone(); })) << "every row done: Done shows";
    EXPECT_TRUE(test::waitFor([&] { return watch.count() == before + 1; }));
    ticker_.fire(2);
    test::drainMainLoop();
    EXPECT_EQ(watch.count(), before + 1) << "the record changed once";
    EXPECT_TRUE(test::waitFor([&] { return flight_->liveCount() == 0; }));
    test::drainMainLoop();
    EXPECT_TRUE(picture(window(), dir / "end-to-end-done.png"));
    window().close();
    EXPECT_TRUE(test::waitFor([&] { return !route.running(); }));
    // The card lets go of the route before it goes.
    window_.reset();
    host_.window = nullptr;
    cardParts(nullptr);
}

}  // namespace
