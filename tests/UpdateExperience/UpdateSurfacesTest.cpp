// The card, the toast and the switch panel on a display of the program's own
// (openbox on Xvfb), the pointer and the keys through XTEST, over an updater
// service with a real preference file, and the just-updated notification on
// a session bus of the program's own with a notification service of the
// tests' own.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "../UpdaterService/ServiceRig.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Timeline.hpp"
#include "UpdateExperience/QXUpdateCardView.hpp"
#include "UpdateExperience/QXUpdateCardWindow.hpp"
#include "UpdateExperience/QXUpdateControls.hpp"
#include "UpdateExperience/QXUpdateToastPanel.hpp"
#include "UpdateExperience/QXUpdateToastView.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"
#include "support/FakeNotifications.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();
[[maybe_unused]] static const bool ownBus = orlen::test::WmDisplay::withOwnSessionBus();

namespace {

using namespace qx;
namespace test = orlen::test;
constexpr QXColor accent{200 / 255.0, 168 / 255.0, 114 / 255.0, 1};

// A service over the rig's preference file, with a staged update as the
// feed describes it.
struct UpdateScreensTest : ::testing::Test {
    updaterservicetest::Rig rig;
    std::unique_ptr<orlen::Defaults> store = rig.openStore();
    std::unique_ptr<QXUpdateService> service = rig.make(*store);
    std::vector<std::string> opened;
    std::vector<std::unique_ptr<Gtk::Window>> windows;

    void stage(std::optional<std::string> notes, std::optional<std::string> notesURL, bool critical) {
        Appcast feed;
        feed.version = "1.4.0";
        feed.notes = std::move(notes);
        feed.notesURL = std::move(notesURL);
        feed.critical = critical;
        service->hold((rig.folder / "staged").string(), feed);
    }
    std::function<void(const std::string&)> opener() {
        return [this](const std::string& uri) { opened.push_back(uri); };
    }
    Gtk::Window& window(int w = 900, int h = 600) {
        windows.push_back(std::make_unique<Gtk::Window>());
        auto& win = *windows.back();
        win.set_default_size(w, h);
        win.set_child(*Gtk::make_managed<Gtk::Label>("content"));
        win.present();
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(win.gobj())));
        return win;
    }
    void TearDown() override {
        for (auto& w : windows) w->destroy();
        windows.clear();
        test::drainMainLoop();
    }
};

struct CardTest : UpdateScreensTest {
    int laters = 0, updates = 0;
    std::unique_ptr<QXUpdateCardView> card(std::optional<std::string> experiencePage = std::nullopt) {
        return std::make_unique<QXUpdateCardView>(QXUpdateCardView::Services{*service, experiencePage, opener()},
                                                  "Orlen Player", "1.4.0", accent, nullptr, [this] { ++laters; },
                                                  [this] { ++updates; });
    }
    // The card in its window over a host, with the keys.
    std::unique_ptr<QXUpdateCardWindow> shown(QXUpdateCardView& view, Gtk::Window& host) {
        auto win = std::make_unique<QXUpdateCardWindow>(view, &host);
        win->present();
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(win->gobj())));
        EXPECT_TRUE(test::waitFor([&] { return win->is_active(); }));
        return win;
    }
    void key(const std::string& name, Gtk::Window& win) {
        EXPECT_EQ(test::WmDisplay::shared().xdotool("key " + name).status, 0);
        EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(win.gobj())));
    }
};

TEST_F(CardTest, ACriticalUpdateHasNoLaterAndEscapeDoesNothing) {
    stage(std::nullopt, std::nullopt, true);
    auto view = card();
    EXPECT_EQ(view->laterButton(), nullptr);
    EXPECT_EQ(view->titleLabel().get_text(), "Orlen Player 1.4.0 is ready");
    auto& host = window();
    auto win = shown(*view, host);
    EXPECT_TRUE(win->get_modal());
    EXPECT_EQ(win->get_transient_for(), &host);
    EXPECT_FALSE(win->get_decorated());
    EXPECT_FALSE(win->get_resizable());
    EXPECT_FALSE(win->get_deletable());
    key("Escape", *win);
    EXPECT_EQ(laters, 0);
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(win->get_visible());
    // Return is "Update Now".
    key("Return", *win);
    EXPECT_TRUE(test::waitFor([&] { return updates == 1; }));
    win->destroy();
}

TEST_F(CardTest, TickingTheBoxThenLaterLeavesSilentOn) {
    stage(std::string("Faster channel switching."), std::string("https://orlen.example/notes/1.4.0"), false);
    auto view = card();
    EXPECT_FALSE(store->has(orlen::UpdaterServiceSettings::silentWhenActive.key())) << "showing writes nothing";
    EXPECT_FALSE(view->silentFromNowOn());
    EXPECT_EQ(view->bodyLabel().get_text(), "Faster channel switching.");
    ASSERT_NE(view->laterButton(), nullptr);
    auto& host = window();
    auto win = shown(*view, host);
    test::pointTo(*win, view->silentBox(), "click 1");
    ASSERT_TRUE(test::waitFor([&] { return view->silentFromNowOn(); }));
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::silentWhenActive.key()), true) << "written at once";
    key("Escape", *win);
    EXPECT_TRUE(test::waitFor([&] { return laters == 1; }));
    EXPECT_EQ(updates, 0);
    store->synchronize();
    EXPECT_EQ(rig.openStore()->boolean(orlen::UpdaterServiceSettings::silentWhenActive.key()), true);
    // The update's own page.
    ASSERT_NE(view->link(), nullptr);
    test::pointTo(*win, *view->link(), "click 1");
    ASSERT_TRUE(test::waitFor([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], "https://orlen.example/notes/1.4.0");
    win->destroy();
}

TEST_F(CardTest, BodyAndLinkFallBack) {
    struct Case {
        const char* name;
        std::optional<std::string> notes, updatePage, experiencePage;
        std::string body;
        std::optional<std::string> link;
    };
    const std::string fixed = QXUpdateCardView::fixedBody;
    const Case cases[] = {
        {"nothing anywhere", std::nullopt, std::nullopt, std::nullopt, fixed, std::nullopt},
        {"empty notes", std::string(""), std::nullopt, std::nullopt, fixed, std::nullopt},
        {"the experience's page", std::nullopt, std::nullopt, std::string("https://orlen.example/new"), fixed,
         std::string("https://orlen.example/new")},
        {"the update's page wins", std::string("Notes"), std::string("https://orlen.example/1.4.0"),
         std::string("https://orlen.example/new"), "Notes", std::string("https://orlen.example/1.4.0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage(c.notes, c.updatePage, false);
        auto view = card(c.experiencePage);
        EXPECT_EQ(std::string(view->bodyLabel().get_text()), c.body);
        EXPECT_EQ(view->link() != nullptr, c.link.has_value());
        EXPECT_EQ(view->linkTarget(), c.link);
    }
}

TEST_F(CardTest, TheCardIsExactlyItsWidthAndShowsEveryLineOfLongNotes) {
    std::string notes;
    for (int i = 0; i < 12; ++i) notes += "A longer line of release notes that has to wrap. ";
    stage(notes, std::nullopt, false);
    auto view = card();
    auto& host = window();
    auto win = shown(*view, host);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(view->gobj()), GTK_WIDGET(win->gobj()), &bounds));
    EXPECT_FLOAT_EQ(bounds.size.width, QXUpdateCardView::width);
    EXPECT_FLOAT_EQ(win->get_width(), QXUpdateCardView::width);
    EXPECT_EQ(view->bodyLabel().get_layout()->is_ellipsized(), false);
    EXPECT_GT(view->bodyLabel().get_layout()->get_line_count(), 5);
    int minimum = 0, natural = 0, b1 = 0, b2 = 0;
    view->bodyLabel().measure(Gtk::Orientation::VERTICAL, view->bodyLabel().get_width(), minimum, natural, b1, b2);
    EXPECT_GE(view->bodyLabel().get_height(), natural) << "never cut";
    win->destroy();
}

struct ToastTest : UpdateScreensTest {
    orlen::ManualTimeline clock;
    Gtk::Window* main = nullptr;
    Glib::RefPtr<Gtk::Application> app;
    std::unique_ptr<QXUpdateToastPanel> panel;

    void make(Glib::RefPtr<Gtk::Application> application = {}) {
        panel = std::make_unique<QXUpdateToastPanel>(
            QXUpdateToastPanel::Services{application, [this] { return main; }, clock, opener(), nullptr});
    }
    void showAndWait(const std::optional<std::string>& page) {
        panel->show("Orlen Player", "1.4.0", page);
        test::drainMainLoop();
    }
    void TearDown() override {
        panel.reset();
        UpdateScreensTest::TearDown();
    }
};

TEST_F(ToastTest, GoneFourSecondsAfterShowingAndTwoShowsGiveOne) {
    main = &window();
    make();
    panel->show("Orlen Player", "1.4.0", std::string("https://orlen.example/new"));
    EXPECT_FALSE(panel->up()) << "the work waits for the main loop";
    // From another thread, while the first is on its way: dropped.
    std::thread([&] { panel->show("Orlen Player", "1.4.1", std::nullopt); }).join();
    test::drainMainLoop();
    ASSERT_TRUE(panel->up());
    ASSERT_NE(panel->view(), nullptr);
    EXPECT_EQ(panel->view()->lineLabel().get_text(), "Orlen Player updated to 1.4.0");
    ASSERT_NE(panel->view()->dotLabel(), nullptr);
    EXPECT_EQ(panel->view()->dotLabel()->get_text(), "\u00b7");
    EXPECT_EQ(panel->window(), main);
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(main->gobj())));
    // The bottom-right corner, 24 px in.
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(panel->view()->gobj()), GTK_WIDGET(main->gobj()), &bounds));
    EXPECT_NEAR(main->get_width() - (bounds.origin.x + bounds.size.width), 24, 1);
    EXPECT_NEAR(main->get_height() - (bounds.origin.y + bounds.size.height), 24, 1);
    EXPECT_FALSE(panel->view()->has_focus());
    clock.advance(3.9);
    EXPECT_TRUE(panel->up());
    clock.advance(0.2);
    EXPECT_FALSE(panel->up());
    EXPECT_EQ(panel->view(), nullptr);
    // A new one is taken once the first is gone.
    showAndWait(std::nullopt);
    ASSERT_TRUE(panel->up());
    EXPECT_EQ(panel->view()->dotLabel(), nullptr);
    EXPECT_EQ(panel->view()->link(), nullptr);
    // Its close button takes it away at once.
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(main->gobj())));
    test::pointTo(*main, panel->view()->closeButton(), "click 1");
    EXPECT_TRUE(test::waitFor([&] { return !panel->up(); }));
}

TEST_F(ToastTest, ThePointerRestingOnItKeepsItUntilFourSecondsAfterItLeaves) {
    main = &window();
    make();
    test::WmDisplay::shared().xdotool("mousemove 1 1");
    showAndWait(std::string("https://orlen.example/new"));
    ASSERT_TRUE(panel->up());
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(main->gobj())));
    test::pointTo(*main, panel->view()->lineLabel());
    ASSERT_TRUE(test::waitFor([&] { return !panel->timerActive(); })) << "hovering stops the timer";
    clock.advance(60);
    EXPECT_TRUE(panel->up());
    // The pointer moves off.
    double x = 0, y = 0, tx = 0, ty = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(main->gobj()), &tx, &ty);
    const auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(main->gobj())));
    (void)x, (void)y;
    EXPECT_EQ(test::WmDisplay::shared().xdotool("mousemove --window " + std::to_string(xid) + " 40 40").status, 0);
    ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(main->gobj())));
    ASSERT_TRUE(test::waitFor([&] { return panel->timerActive(); }));
    clock.advance(3.9);
    EXPECT_TRUE(panel->up());
    clock.advance(0.2);
    EXPECT_FALSE(panel->up());
    // Its link opened nothing meanwhile.
    EXPECT_TRUE(opened.empty());
}

TEST_F(ToastTest, WithNoWindowOneNotification) {
    test::FakeNotifications notifications;
    app = Gtk::Application::create("com.marivone.orlen.updatetoasttest.p" + std::to_string(getpid()),
                                   Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(app->register_application());
    make(app);
    showAndWait(std::string("https://orlen.example/new"));
    showAndWait(std::string("https://orlen.example/new"));
    ASSERT_TRUE(test::waitFor([&] { return notifications.shown == 1; }));
    ASSERT_TRUE(notifications.settle(app->get_dbus_connection()->gobj()));
    EXPECT_EQ(notifications.shown, 1);
    EXPECT_EQ(notifications.summary, "Orlen Player updated to 1.4.0");
    EXPECT_EQ(panel->view(), nullptr);
    auto link = std::find(notifications.actions.begin(), notifications.actions.end(), "See what's new");
    ASSERT_NE(link, notifications.actions.end());
    ASSERT_NE(link, notifications.actions.begin());
    // Its button opens the page.
    notifications.press(*std::prev(link));
    ASSERT_TRUE(test::waitFor([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], "https://orlen.example/new");
    // A hidden window counts as none; without a page, no button.
    clock.advance(4.1);
    main = &window();
    main->set_visible(false);
    showAndWait(std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return notifications.shown == 2; }));
    ASSERT_TRUE(notifications.settle(app->get_dbus_connection()->gobj()));
    EXPECT_EQ(std::count(notifications.actions.begin(), notifications.actions.end(), "See what's new"), 0);
    panel.reset();
}

struct ControlsTest : UpdateScreensTest {};

TEST_F(ControlsTest, WithDownloadOffInstallAndSilentAreGreyedButShowTheirValues) {
    store->set(orlen::UpdaterServiceSettings::autoDownload.key(), false);
    store->set(orlen::UpdaterServiceSettings::silentWhenActive.key(), true);
    QXUpdateControls controls(*service, "Orlen Player");
    EXPECT_FALSE(controls.master().get_active());
    EXPECT_TRUE(controls.check().get_active());
    EXPECT_FALSE(controls.download().get_active());
    EXPECT_TRUE(controls.install().get_active()) << "unset reads on";
    EXPECT_TRUE(controls.silent().get_active());
    EXPECT_TRUE(controls.master().get_sensitive());
    EXPECT_TRUE(controls.check().get_sensitive());
    EXPECT_TRUE(controls.download().get_sensitive());
    EXPECT_FALSE(controls.install().get_sensitive());
    EXPECT_FALSE(controls.silent().get_sensitive());
    EXPECT_EQ(controls.status().get_text(), "v1.3.9 (139)");
    // The master on writes the three and frees the chain.
    controls.master().set_active(true);
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::autoDownload.key()), true);
    EXPECT_TRUE(controls.install().get_sensitive());
    EXPECT_TRUE(controls.silent().get_sensitive());
    EXPECT_TRUE(controls.silent().get_active()) << "the master leaves silent alone";
    // Any other switch writes all four keys from the switches.
    controls.check().set_active(false);
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::autoCheck.key()), false);
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::autoInstall.key()), true);
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::silentWhenActive.key()), true);
    EXPECT_FALSE(controls.master().get_active());
    EXPECT_FALSE(controls.download().get_sensitive());
    // A change of the store elsewhere shows.
    store->set(orlen::UpdaterServiceSettings::autoCheck.key(), true);
    ASSERT_TRUE(test::waitFor([&] { return controls.check().get_active(); }));
    EXPECT_TRUE(controls.master().get_active());
    controls.checkNow();
    ASSERT_TRUE(test::waitFor([&] { return rig.events.count("check: true") == 1; }));
}

}  // namespace
