// The rules of the update screens that need no display: the main button's
// legibility rule, the secondary ink, the five switches over a real
// preference file, the submenu's model and its insertion into application
// menus, the menu controller's actions and Help targets, and a store that
// takes another process's write of its file.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../UpdaterService/ServiceRig.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "UpdateExperience/QXMenuController.hpp"
#include "UpdateExperience/QXStandard.hpp"
#include "UpdateExperience/QXUpdateInk.hpp"
#include "UpdateExperience/QXUpdatePrimaryButtonStyle.hpp"
#include "UpdateExperience/QXUpdateSwitches.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

#include <giomm/init.h>
#include <giomm/simpleactiongroup.h>

namespace {

using namespace qx;
using Style = QXUpdatePrimaryButtonStyle;
using S = QXUpdateSwitch;
namespace fs = std::filesystem;
namespace test = orlen::test;

// Each step multiplies the channels by 0.96 until white text on the colour reaches the target
// contrast. White needs 20 steps and ends near 0.442; the gold's red goes from about 0.784 to
// 0.521 in 10. Colours that are dark enough take no step and come back exactly as given.
TEST(UpdatePrimaryButton, LegibleDarkensInFourPercentStepsUntilWhiteReads) {
    struct Case {
        const char* name;
        QXColor in;
        int steps;
        double channel;  // of red after the steps; < 0: the input unchanged
    };
    const Case cases[] = {
        {"white", {1, 1, 1, 1}, 20, std::pow(0.96, 20)},
        {"ember gold", {200 / 255.0, 168 / 255.0, 114 / 255.0, 1}, 10, 200 / 255.0 * std::pow(0.96, 10)},
        {"black", {0, 0, 0, 1}, 0, -1},
        {"a dark accent", {0.1, 0.2, 0.5, 1}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Style::darken(c.in);
        EXPECT_EQ(d.steps, c.steps);
        if (c.channel < 0) {
            EXPECT_EQ(d.color, c.in);
        } else {
            // Repeated multiplication and std::pow round differently, so the channel is compared
            // within a tiny margin and not for equality.
            EXPECT_NEAR(d.color.r, c.channel, 1e-9);
        }
        EXPECT_GE(d.contrast, Style::targetContrast);
        EXPECT_EQ(Style::legible(c.in), d.color);
        // One step fewer would not have been enough.
        if (c.steps > 0) {
            // Dividing by 0.96 undoes the last step. The contrast there must still be below the
            // target, which proves that the count is the smallest that works and not just one that
            // works.
            QXColor before{d.color.r / 0.96, d.color.g / 0.96, d.color.b / 0.96, 1};
            EXPECT_LT(Style::whiteContrast(before), Style::targetContrast);
        }
    }
    // White: a grey of about 0.442 at a contrast of about 4.9.
    auto white = Style::darken({1, 1, 1, 1});
    // One factor applies to the three channels alike, so a neutral colour stays neutral; red was
    // compared in the loop above, green and blue are here.
    EXPECT_NEAR(white.color.g, 0.442, 0.001);
    EXPECT_NEAR(white.color.b, 0.442, 0.001);
    EXPECT_NEAR(white.contrast, 4.9, 0.05);
}

TEST(UpdatePrimaryButton, ColoursOutsideSRGBComeBackUnchanged) {
    // One value above the range, one below and one that is not a number. A NaN would make every
    // contrast comparison false, so it has to be caught before the stepping starts.
    for (QXColor odd : {QXColor{1.2, 0.5, 0.5, 1}, QXColor{-0.1, 0.5, 0.5, 1}, QXColor{NAN, 0.5, 0.5, 1}}) {
        auto d = Style::darken(odd);
        EXPECT_EQ(d.steps, 0);
        // Red is left out on purpose: in the third case it is NaN, which is not equal even to
        // itself.
        EXPECT_EQ(d.color.g, odd.g);
        EXPECT_EQ(d.color.b, odd.b);
    }
    // The style sheet fills with the legible colour and keeps the label white.
    const std::string css = Style{{1, 1, 1, 1}}.css();
    // White darkened to 0.442 gives 0.442 × 255, about 112.7, rounded to 113. In hexadecimal that
    // is 71, hence the 717171 in the class name below, with ff for full opacity.
    EXPECT_NE(css.find("rgba(113, 113, 113, 1.000)"), std::string::npos) << css;
    // The class name carries the fill colour, so buttons with different fills get different
    // classes and their style rules do not override each other.
    EXPECT_EQ((Style{{1, 1, 1, 1}}.fillClass()), "qx-update-primary-717171ff");
    EXPECT_NE(css.find("color: white"), std::string::npos);
    EXPECT_NE(css.find("padding: 7px 18px"), std::string::npos);
    EXPECT_NE(css.find(":active { opacity: 0.8"), std::string::npos);
}

// True stands for the dark scheme and gives translucent white; false gives translucent black at a
// slightly lower opacity.
TEST(UpdateInk, SecondaryFollowsTheScheme) {
    EXPECT_EQ(QXUpdateInk::secondary(true), (QXColor{1, 1, 1, 0.68}));
    EXPECT_EQ(QXUpdateInk::secondary(false), (QXColor{0, 0, 0, 0.66}));
}

// A real preference file and the switches over it.
struct SwitchesTest : ::testing::Test {
    // Declared before the store, whose initialiser opens a file in this folder.
    fs::path folder = test::freshFolder("update-switches");
    std::unique_ptr<orlen::Defaults> store =
        std::make_unique<orlen::Defaults>("com.marivone.orlen", folder, orlen::Defaults::Mode::File);
    // The results follow the order of QXUpdateSwitches::all, which the expected lists rely on:
    // master, check, download, install, silent.
    std::vector<bool> values() const {
        std::vector<bool> out;
        for (auto which : QXUpdateSwitches::all) out.push_back(QXUpdateSwitches::value(*store, which));
        return out;
    }
    // What a launch after this one reads.
    void relaunch() {
        store->synchronize();
        store = std::make_unique<orlen::Defaults>("com.marivone.orlen", folder, orlen::Defaults::Mode::File);
    }
};

TEST_F(SwitchesTest, FreshInstallThenCheckOffThenMasterOnAgain) {
    // Fresh install: the master and the three on, silent off.
    EXPECT_EQ(values(), (std::vector<bool>{true, true, true, true, false}));
    // Silent is set away from its default first, so the checks after the master has been switched
    // can tell "left alone" from "reset".
    QXUpdateSwitches::set(*store, S::silent, true);
    QXUpdateSwitches::toggle(*store, S::check);
    relaunch();
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::autoCheck.key()), false);
    // The master mirrors the other three: with check stored off it reads off, although nothing was
    // written for the master.
    EXPECT_FALSE(QXUpdateSwitches::value(*store, S::master));
    // The master on again turns the three on and leaves silent as it was.
    QXUpdateSwitches::toggle(*store, S::master);
    relaunch();
    EXPECT_EQ(values(), (std::vector<bool>{true, true, true, true, true}));
    // The values are now stored as true and do not merely read so by default; the reopened store
    // shows that they reached the file.
    for (const char* key : {orlen::UpdaterServiceSettings::autoCheck.key(), orlen::UpdaterServiceSettings::autoDownload.key(), orlen::UpdaterServiceSettings::autoInstall.key()})
        EXPECT_EQ(store->boolean(key), true) << key;
    // Turning the master off writes all three off and, as when turning it on, leaves silent alone.
    QXUpdateSwitches::toggle(*store, S::master);
    EXPECT_EQ(values(), (std::vector<bool>{false, false, false, false, true}));
}

TEST_F(SwitchesTest, AnUnsetSwitchToggledStoresOff) {
    for (auto which : {S::check, S::download, S::install}) {
        SCOPED_TRACE(QXUpdateSwitches::setting(which)->key());
        EXPECT_FALSE(store->has(QXUpdateSwitches::setting(which)->key()));
        // An unset switch of these three reads as on, so its first toggle has to store false.
        // Toggling from a missing value taken as off would store true, and the user's click would
        // seem to do nothing.
        QXUpdateSwitches::toggle(*store, which);
        EXPECT_EQ(store->boolean(QXUpdateSwitches::setting(which)->key()), false);
        QXUpdateSwitches::toggle(*store, which);
        EXPECT_EQ(store->boolean(QXUpdateSwitches::setting(which)->key()), true);
    }
    // A value of another type counts as unset.
    store->set(orlen::UpdaterServiceSettings::autoInstall.key(), "yes");
    // The text "yes" is not a boolean, so the switch falls back to its default of on, and the
    // toggle replaces the text with false.
    QXUpdateSwitches::toggle(*store, S::install);
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::autoInstall.key()), false);
    // Silent: unset reads off, so its first toggle stores on.
    QXUpdateSwitches::toggle(*store, S::silent);
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::silentWhenActive.key()), true);
}

// Each switch depends on those before it: download needs check, install needs check and download,
// silent needs all three. With check on, download off and install on, install is greyed out
// although its stored value is on. The master and check stay enabled in each of the cases.
TEST_F(SwitchesTest, EnablingFollowsTheChain) {
    struct Case {
        bool check, download, install;
        bool downloadOn, installOn, silentOn;
    };
    const Case cases[] = {
        {true, true, true, true, true, true},     {true, true, false, true, true, false},
        {true, false, true, true, false, false},  {false, true, true, false, false, false},
        {false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        store->set(orlen::UpdaterServiceSettings::autoCheck.key(), c.check);
        store->set(orlen::UpdaterServiceSettings::autoDownload.key(), c.download);
        store->set(orlen::UpdaterServiceSettings::autoInstall.key(), c.install);
        SCOPED_TRACE(std::to_string(c.check) + std::to_string(c.download) + std::to_string(c.install));
        EXPECT_TRUE(QXUpdateSwitches::enabled(*store, S::master));
        EXPECT_TRUE(QXUpdateSwitches::enabled(*store, S::check));
        EXPECT_EQ(QXUpdateSwitches::enabled(*store, S::download), c.downloadOn);
        EXPECT_EQ(QXUpdateSwitches::enabled(*store, S::install), c.installOn);
        EXPECT_EQ(QXUpdateSwitches::enabled(*store, S::silent), c.silentOn);
    }
}

// Reads the labels of one level of a menu, in order, without going into submenus or sections. The
// cast is there because the item count is not a const method in giomm.
std::vector<std::string> labels(const Gio::MenuModel& menu) {
    std::vector<std::string> out;
    for (int i = 0; i < const_cast<Gio::MenuModel&>(menu).get_n_items(); ++i) out.push_back(QXStandard::label(menu, i));
    return out;
}

// Builds a menu of plain items with no working action, since the insertion rules tested below go
// by the labels.
Glib::RefPtr<Gio::Menu> probe(const std::vector<std::string>& items) {
    auto menu = Gio::Menu::create();
    for (const auto& item : items) menu->append(item, "");
    return menu;
}

TEST(UpdateSubmenu, TheModelHoldsTheFiveSwitchesWithALineAfterTheMaster) {
    // These tests create no application object, which would otherwise set up the giomm types, so
    // it is done by hand before the first menu is made.
    Gio::init();
    auto item = QXStandard::updateSubmenu("Orlen Player");
    EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(
                  item->get_attribute_value("label", Glib::VariantType("s")))
                  .get(),
              "Software Update");
    auto menu = QXStandard::updateMenu("Orlen Player");
    // Two items, each a section. GTK draws the dividing line between sections, so the line after
    // the master needs no item of its own.
    ASSERT_EQ(menu->get_n_items(), 2);
    auto master = menu->get_item_link(0, Gio::MenuModel::Link::SECTION);
    auto rest = menu->get_item_link(1, Gio::MenuModel::Link::SECTION);
    ASSERT_TRUE(master && rest);
    EXPECT_EQ(labels(*master), (std::vector<std::string>{"Automatically keep Orlen Player up to date"}));
    EXPECT_EQ(labels(*rest), (std::vector<std::string>{"Automatically check for updates", "Automatically download updates",
                                                       "Automatically install updates",
                                                       "Install updates silently, even while I'm using Orlen Player"}));
    // Index 3 is the silent switch. The menu names its action with the "app." prefix, which a menu
    // uses to find it in the application's group; inside the group the name has no prefix.
    auto action = rest->get_item_attribute(3, Gio::MenuModel::Attribute::ACTION, Glib::VariantType("s"));
    EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get(), "app.update-silent");
}

TEST(UpdateSubmenu, EnsureMenuOnThreeProbeMenusAndTwice) {
    Gio::init();
    struct Case {
        const char* name;
        std::vector<std::string> before, after;
    };
    const std::string check = "Check for Updates\u2026";
    // The place depends on what is there: after an existing check item, which is then not doubled;
    // else after About, together with a new check item; else both at the top. A menu that already
    // has a "Software Update" item is left as it is.
    const Case cases[] = {
        {"a Check for Update item", {"About Probe", "Check for Updates Now", "Quit"},
         {"About Probe", "Check for Updates Now", "Software Update", "Quit"}},
        {"only About", {"Settings", "About Probe", "Quit"}, {"Settings", "About Probe", check, "Software Update", "Quit"}},
        {"neither", {"Settings", "Quit"}, {check, "Software Update", "Settings", "Quit"}},
        {"already there", {"About Probe", "Software Update"}, {"About Probe", "Software Update"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = probe(c.before);
        QXStandard::ensureMenu(*menu, "Probe");
        // The item is recognised by its label, so the call can be repeated freely. In the last
        // case even the first call finds it and adds nothing.
        EXPECT_FALSE(QXStandard::ensureMenu(*menu, "Probe")) << "a second call adds nothing";
        EXPECT_EQ(labels(*menu), c.after);
    }
    // The inserted submenu names the app in its titles and opens the switches.
    auto menu = probe({"About Probe"});
    QXStandard::ensureMenu(*menu, "Probe");
    // About is at 0 and the new check item at 1, so the submenu is at 2.
    auto sub = menu->get_item_link(2, Gio::MenuModel::Link::SUBMENU);
    ASSERT_TRUE(sub);
    auto master = sub->get_item_link(0, Gio::MenuModel::Link::SECTION);
    EXPECT_EQ(labels(*master), (std::vector<std::string>{"Automatically keep Probe up to date"}));
}

// The controller over a real service: the rig's preference file, its
// recording flow and status line.
struct ControllerTest : ::testing::Test {
    updaterservicetest::Rig rig;
    std::unique_ptr<orlen::Defaults> store = rig.openStore();
    std::unique_ptr<QXUpdateService> service = rig.make(*store);
    std::vector<std::string> opened;
    // The controller gets these through a callback, so a test can change the fields after the
    // controller is built and the next call sees the new values.
    QXMenuController::HelpTargets targets;
    std::unique_ptr<QXMenuController> controller = std::make_unique<QXMenuController>(QXMenuController::Parts{
        *service, [this](const std::string& uri) { opened.push_back(uri); }, [this] { return targets; }});
    Glib::RefPtr<Gio::SimpleActionGroup> actions = Gio::SimpleActionGroup::create();

    // This runs before the first fixture object is built. SetUp would be too late, because the
    // members include a giomm action group.
    static void SetUpTestSuite() { Gio::init(); }
    bool state(S which) {
        // Reads the mark as a menu would see it, from the action's state and not from the store. A
        // controller that wrote the store but forgot to update its actions would fail here.
        auto v = actions->get_action_state_variant(QXUpdateSwitches::actionName(which));
        return Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(v).get();
    }
    std::vector<bool> states() {
        std::vector<bool> out;
        for (auto which : QXUpdateSwitches::all) out.push_back(state(which));
        return out;
    }
    void TearDown() override {
        // The controller goes before the drain, so callbacks still queued run after it has gone
        // but while the service and the store are alive.
        controller.reset();
        test::drainMainLoop();
    }
};

TEST_F(ControllerTest, TheSwitchActionsWriteTheStoreAndShowWhatItHolds) {
    controller->installActions(actions);
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true, false}));
    actions->activate_action(QXUpdateSwitches::actionName(S::check));
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::autoCheck.key()), false);
    // One click changes two marks: check goes off, and the master with it. Download and install
    // keep their stored values even though they are greyed out.
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true, true, false}));
    actions->activate_action(QXUpdateSwitches::actionName(S::master));
    EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true, false}));
    // A state asked for is written as asked.
    actions->change_action_state(QXUpdateSwitches::actionName(S::download), Glib::Variant<bool>::create(false));
    // Changing the state passes the wanted value, where activating the action flips the present
    // one. Both have to end in the store.
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::autoDownload.key()), false);
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false, true, false}));
    actions->change_action_state(QXUpdateSwitches::actionName(S::download), Glib::Variant<bool>::create(true));
    // A write from elsewhere in the process shows on the next turn of the main loop.
    store->set(orlen::UpdaterServiceSettings::silentWhenActive.key(), true);
    // The write did not come through an action, so the controller learns of it by observing the
    // store, and the mark may lag a turn behind.
    ASSERT_TRUE(test::waitFor([&] { return state(S::silent); }));
    // "Check for Updates…" asks for an interactive check.
    actions->activate_action(QXStandard::checkNowAction);
    ASSERT_TRUE(test::waitFor([&] { return rig.events.count("check: true") == 1; }));
}

// A build with no update feed: the submenu opens with the line that says so
// (an item with no action) and every switch is disabled, whatever it holds;
// with a feed the same menu has no such line and the switches answer.
TEST(UpdateSubmenu, WithoutAFeedTheSwitchesAreDisabledUnderOneLine) {
    Gio::init();
    updaterservicetest::Rig rig;
    // Cleared before the service is made, so that the service is built without a feed.
    rig.feedBase = "";
    auto store = rig.openStore();
    auto service = rig.make(*store);
    QXMenuController controller({*service, [](const std::string&) {}, {}});
    auto actions = Gio::SimpleActionGroup::create();
    controller.installActions(actions);
    EXPECT_FALSE(controller.hasFeed());
    for (auto which : QXUpdateSwitches::all)
        EXPECT_FALSE(actions->get_action_enabled(QXUpdateSwitches::actionName(which))) << QXUpdateSwitches::actionName(which);
    EXPECT_TRUE(actions->get_action_enabled(QXStandard::checkNowAction)) << "Check for Updates… still answers";
    // Activating a disabled action does nothing. The store still having no value afterwards shows
    // that not even the default was written.
    actions->activate_action(QXUpdateSwitches::actionName(S::check));
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::autoCheck.key()), std::nullopt) << "a disabled switch writes nothing";

    auto menu = QXStandard::updateMenu("Probe", controller.hasFeed());
    // The note is a section of its own in front of the usual two, which makes 3; with a feed the
    // count is 2 again.
    ASSERT_EQ(menu->get_n_items(), 3);
    auto note = menu->get_item_link(0, Gio::MenuModel::Link::SECTION);
    EXPECT_EQ(labels(*note), (std::vector<std::string>{QXStandard::noFeedLine}));
    EXPECT_FALSE(note->get_item_attribute(0, Gio::MenuModel::Attribute::ACTION, Glib::VariantType("s")));
    EXPECT_EQ(QXStandard::updateMenu("Probe", true)->get_n_items(), 2);
    test::drainMainLoop();
}

TEST_F(ControllerTest, TheMarksFollowAnotherProcessWritingTheStore) {
    controller->installActions(actions);
    // Puts the store's own changes on disk first. A write still waiting would keep the other
    // process's file from being taken up.
    store->synchronize();
    ASSERT_TRUE(state(S::install));
    // Another process's store writes the file by an atomic replace.
    const fs::path file = store->file();
    // The text goes to a temporary file beside the real one and is then moved over it. A rename
    // within one folder is atomic, so the watching store meets the old file or the new one and not
    // half of it.
    const std::string script = "printf '%s' '{\"QXUpdateAutoInstall\": false, \"QXUpdateSilentWhenActive\": true}' > '" +
                               file.string() + ".tmp' && mv '" + file.string() + ".tmp' '" + file.string() + "'";
    auto r = test::run({"/bin/sh", "-c", script}, {}, 20);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(test::waitFor([&] { return !state(S::install) && state(S::silent); }));
    // The master was not in the file that was written; it goes off because install did.
    EXPECT_FALSE(state(S::master));
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::autoInstall.key()), false);
}

TEST_F(ControllerTest, HelpTargetsAndTheSupportMail) {
    // No targets, no address: nothing opens.
    controller->openHelp();
    controller->openWebsite();
    controller->openReleaseNotes();
    controller->contactSupport();
    EXPECT_TRUE(opened.empty());
    targets.website = "https://orlen.example/";
    targets.releaseNotes = "not a link";
    controller->openHelp();
    controller->openWebsite();
    controller->openReleaseNotes();
    // Two entries from three calls: with just the web site set, openHelp falls back to it and
    // openWebsite opens it. The release notes add nothing because their text is not a link.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://orlen.example/", "https://orlen.example/"}));
    opened.clear();
    // The rig's install folder is version 1.3.9, build 139.
    targets.appName = "Orlen Player";
    targets.supportEmail = "help@orlen.example";
    controller->contactSupport();
    // The subject carries the version and the build number from the install folder. Spaces become
    // %20, while the brackets stay readable.
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "mailto:help@orlen.example?subject=Orlen%20Player%20support%20(v1.3.9%20(139))"}));
    EXPECT_EQ(QXMenuController::supportSubject("Orlen Player", "2.4", 57), "Orlen Player support (v2.4 (57))");
    // The encoder leaves "&", "=" and "/" as they are. A letter outside ASCII is encoded byte by
    // byte, so "é" becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(QXMenuController::queryEncoded("a b&c=d/é"), "a%20b&c=d/%C3%A9");
}

TEST_F(ControllerTest, TheStatusLineRetitlesAnAttachedItemAfterTheHookBefore) {
    auto menu = Gio::Menu::create();
    menu->append("Updates", "");
    menu->append("Other", "");
    controller->attachStatusItem(menu, 0);
    service->status("Up to date (checked 3:07pm)");
    // The new title is set on a turn of the main loop after the status call has returned, so the
    // test waits for the label to change.
    ASSERT_TRUE(test::waitFor([&] { return QXStandard::label(*menu, 0) != "Updates"; }));
    // The title joins the item's own name, the master switch's state and the line from the
    // service. The neighbour at index 1 must keep its label, which shows that the right index was
    // replaced.
    EXPECT_EQ(QXStandard::label(*menu, 0), "Updates: on \u00b7 Up to date (checked 3:07pm)");
    EXPECT_EQ(QXStandard::label(*menu, 1), "Other");
    // The rig's own hook, made before the controller, heard the line first.
    EXPECT_EQ(rig.events.count("status: Up to date"), 1);
    // A menu gone: nothing to retitle, nothing fails.
    menu.reset();
    service->status("Checking\u2026");
    ASSERT_TRUE(test::waitFor([&] { return rig.events.count("status: Checking") == 1; }));
    test::drainMainLoop();
}

TEST(DefaultsFileChanges, AnotherProcessWriteIsTakenAndAnnouncedUnlessAWriteIsPending) {
    const fs::path folder = test::freshFolder("defaults-file-changes");
    orlen::Defaults store("com.example.follow", folder, orlen::Defaults::Mode::File);
    store.set("a", 1);
    store.set("b", 2);
    store.synchronize();
    std::vector<std::string> heard;
    // The returned token is kept in a variable for the whole test, so the observation lasts until
    // the end.
    auto token = store.observe("", [&](const std::string& key, const auto&) { heard.push_back(key); });
    {
        // The block closes the second store before the first one looks at the file, so its writes
        // are on disk by then.
        orlen::Defaults other("com.example.follow", folder, orlen::Defaults::Mode::File);
        other.set("b", 3);
        other.set("c", true);
        other.remove("a");
    }
    // Changed, added and removed keys each count once: b goes from 2 to 3, c is new and a is gone,
    // which makes 3.
    EXPECT_EQ(store.takeFileChanges(), 3);
    // The order in which the keys are announced is not part of the rule, so they are sorted before
    // the comparison.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(store.has("a"));
    EXPECT_EQ(store.integer("b"), 3);
    EXPECT_EQ(store.takeFileChanges(), 0) << "nothing new";
    // A file that is not a JSON object changes nothing.
    test::writeFile(store.file(), "[1, 2");
    // The text is cut off in the middle of an array. It must not be taken for an empty file, which
    // would remove b and c; the values in memory stay.
    EXPECT_EQ(store.takeFileChanges(), 0);
    EXPECT_EQ(store.integer("b"), 3);
}

}  // namespace

namespace {

TEST(UpdateSurfacesPictureTest, TheProgramDrawsEverySurfaceInBothSchemes) {
    const auto pictures = test::freshFolder("update-surfaces-pictures");
    auto env = test::instanceEnv(test::freshFolder("update-surfaces-instance"));
    // Keeps GTK from using Vulkan, so the pictures do not depend on a Vulkan driver being present
    // where the test runs.
    env["GDK_DEBUG"] = "vulkan-disable";
    auto r = test::run({test::playerBinary().string(), "--snapshot-update-surfaces", pictures.string()}, env, 120);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* surface : {"card-plain", "card-critical", "card-notes", "toast", "menu", "controls"})
        for (const char* scheme : {"light", "dark"}) {
            // Six surfaces in two schemes give twelve files, with names such as
            // "update-card-plain-light.png".
            const auto file = pictures / ("update-" + std::string(surface) + "-" + scheme + ".png");
            EXPECT_TRUE(fs::exists(file)) << file;
            // The size is asked for after the existence check because file_size throws on a
            // missing file, which would end the test before the remaining pictures were looked at.
            if (fs::exists(file)) { EXPECT_GT(fs::file_size(file), 2000u) << file; }
        }
    // Nothing was stored: the updater of the pictures keeps its preferences in memory.
    EXPECT_FALSE(fs::exists(pictures / "com.marivone.orlen.update-snapshot.json"));
}

}  // namespace
