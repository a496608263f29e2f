// The loss notice on the desktop, against a notification service of the
// test's own on the test's session bus (GLib's freedesktop backend): two
// losses give one notice with the product's title and the click text; its
// default action presents the wizard once; another id opens nothing; the
// last mark cleared withdraws it, one of two does not; no desktop entry sends
// nothing; an action already installed is never replaced.
#include <gtest/gtest.h>

#include <giomm/application.h>
#include <giomm/init.h>
#include <giomm/simpleaction.h>

#include "../PermissionKit/WizardRig.hpp"
#include "OrlenApp/Permissions/QXLossNoticeDesktop.hpp"
#include "Platform/MainQueue.hpp"
#include "support/EnvScope.hpp"
#include "support/FakeNotifications.hpp"
#include "support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;
using qx::QXLossNotice;
using qx::QXLossNoticeDesktop;

struct Presenter final : qx::QXWizardPort {
    std::vector<bool> presented;
    void configure(const qx::QXWizardProduct&, const qx::QXWizardBrand&, const std::vector<qx::QXPermission>&,
                   bool) override {}
    void enableFreshProcessCheck() override {}
    void present(bool activate) override { presented.push_back(activate); }
};

// Whatever the main queue held before has run.
bool drained() {
    bool done = false;
    orlen::MainQueue::post([&] { done = true; });
    return orlen::MainQueue::runUntil([&] { return done; }, 30);
}

struct DesktopRig {
    orlen::test::EnvScope backend{"GNOTIFICATION_BACKEND", "freedesktop"};
    orlen::test::FakeNotifications service;
    Glib::RefPtr<Gio::Application> application;
    wizardrig::Rig rig;
    std::map<std::string, bool> readings;
    Presenter presenter;

    // A plain GApplication, registered and never run: GLib takes its name off
    // the bus only as run() returns or as it goes, and a C++ class of the
    // wrapper's own would hook an unregistration that never comes (GLib
    // warns at its destruction).
    explicit DesktopRig(const std::string& hint)
        : application(Glib::wrap(g_application_new("org.orlen.LossNoticeTest", G_APPLICATION_NON_UNIQUE))),
          rig(orlen::test::freshFolder(hint), {}) {
        application->register_application();
        rig.configure(&readings, false);
    }
    bool waitShown(int n) {
        return orlen::MainQueue::runUntil([&] { return service.shown >= n; }, 30);
    }
};

TEST(LossNoticeDesktop, OneNoticeAClickPresentsAndTheLastMarkWithdraws) {
    Gio::init();
    DesktopRig d("loss-desktop");
    QXLossNoticeDesktop desktop(d.application, d.presenter, true);
    desktop.installClickHandlerIfNone();
    QXLossNotice notice(d.rig.wizard, d.rig.store, desktop);
    notice.surface({"accessibility", "input-monitoring"});
    ASSERT_TRUE(d.waitShown(1));
    EXPECT_EQ(d.service.summary, "Orlen Player lost Pointer control and Remote buttons");
    EXPECT_NE(std::find(d.service.actions.begin(), d.service.actions.end(), "default"), d.service.actions.end());
    notice.surface({"accessibility", "input-monitoring"});
    ASSERT_TRUE(d.service.settle(d.application->get_dbus_connection()->gobj()));
    EXPECT_EQ(d.service.shown, 1) << "mark only";

    notice.clear({"accessibility"});
    ASSERT_TRUE(d.service.settle(d.application->get_dbus_connection()->gobj()));
    EXPECT_EQ(d.service.closed, 0) << "one of two marks left";
    notice.clear({"input-monitoring"});
    EXPECT_TRUE(orlen::MainQueue::runUntil([&] { return d.service.closed == 1; }, 30));
    // A new episode is told again, and a click on it brings the wizard forward.
    notice.surface({"accessibility"});
    ASSERT_TRUE(d.waitShown(2));
    EXPECT_EQ(d.service.summary, "Orlen Player lost Pointer control");
    d.service.press("default");
    ASSERT_TRUE(orlen::MainQueue::runUntil([&] { return !d.presenter.presented.empty(); }, 30));
    EXPECT_EQ(d.presenter.presented, std::vector<bool>{true});
    // A click on any other notice opens nothing.
    EXPECT_FALSE(desktop.handle("qx-something-else"));
    d.application->activate_action(QXLossNoticeDesktop::actionName, Glib::Variant<Glib::ustring>::create("other"));
    ASSERT_TRUE(drained());
    EXPECT_EQ(d.presenter.presented.size(), 1u);

}

TEST(LossNoticeDesktop, NoDesktopEntrySendsNothingAndAnInstalledActionStays) {
    Gio::init();
    {
        DesktopRig d("loss-desktop-unbundled");
        QXLossNoticeDesktop desktop(d.application, d.presenter, false);
        desktop.installClickHandlerIfNone();
        EXPECT_FALSE(d.application->lookup_action(QXLossNoticeDesktop::actionName));
        QXLossNotice notice(d.rig.wizard, d.rig.store, desktop);
        notice.surface({"accessibility"});
        notice.clear({"accessibility"});
        ASSERT_TRUE(d.service.settle(d.application->get_dbus_connection()->gobj()));
        EXPECT_EQ(d.service.shown, 0);
        EXPECT_EQ(d.service.closed, 0);
    }
    {
        DesktopRig d("loss-desktop-installed");
        auto mine = Gio::SimpleAction::create(QXLossNoticeDesktop::actionName, Glib::VARIANT_TYPE_STRING);
        int mineRan = 0;
        mine->signal_activate().connect([&](const Glib::VariantBase&) { ++mineRan; });
        d.application->add_action(mine);
        QXLossNoticeDesktop desktop(d.application, d.presenter, true);
        desktop.installClickHandlerIfNone();
        d.application->activate_action(QXLossNoticeDesktop::actionName,
                                       Glib::Variant<Glib::ustring>::create(QXLossNotice::noticeID));
        ASSERT_TRUE(drained());
        EXPECT_EQ(mineRan, 1);
        EXPECT_TRUE(d.presenter.presented.empty());
    }
}

}  // namespace
