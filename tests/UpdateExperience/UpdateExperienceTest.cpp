// The update experience over an updater service with real preference files
// and a manual time line, on a display of the program's own (openbox on
// Xvfb): the adopt, the card's hold rules and its host, the in-use reading,
// the previews and the self-test; and the Help targets with What's New.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "../UpdaterService/ServiceRig.hpp"
#include "Platform/Defaults.hpp"
#include "UpdateExperience/OrlenHelp.hpp"
#include "UpdateExperience/QXMenuController.hpp"
#include "UpdateExperience/QXStandard.hpp"
#include "UpdateExperience/QXUpdateCardView.hpp"
#include "UpdateExperience/QXUpdateCardWindow.hpp"
#include "UpdateExperience/QXUpdateExperience.hpp"
#include "UpdateExperience/UpdateExperienceSettings.hpp"
#include "UpdateExperienceSelftest/HelpAddressesSelftest.hpp"
#include "UpdateExperienceSelftest/QXUpdateExperienceSelftest.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"
#include "support/FakeService.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestApplication.hpp"
#include "support/Waits.hpp"

// Drives the update experience through its calls and hooks and checks what comes out: the card on
// screen, the shown version in the standard store, the install counters and the in-use snapshot.
// Most tests start from a fixture that joins an updater service, two preference stores and a
// hand-moved clock; a test adopts first, then stages a version, then asks for its card. Work
// handed to the main loop needs a wait or a drain before it is checked. Later tests start child
// processes or answer a feed on loopback, where the preference folder or the feed address carries
// the state across.
ORLEN_TEST_FILE_DRAWS();
// (The file beside it gives the program its own session bus.)

namespace {

using namespace qx;
namespace test = orlen::test;
namespace fs = std::filesystem;
// A button's click as its handler sees it (activate() clicks only after
// the toolkit's press animation).
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
// Channels are fractions from 0 to 1, so a red of 200 becomes about 0.784; the last value is full
// opacity.
constexpr QXColor gold{200 / 255.0, 168 / 255.0, 114 / 255.0, 1};

// Members are built in the order written and destroyed in reverse, and the order matters: the
// service needs the open store, standardFolder needs the rig's folder, and openStandard() reads
// standardFolder. A member moved above what it uses would read something not yet built.
struct ExperienceTest : ::testing::Test {
    updaterservicetest::Rig rig;
    std::unique_ptr<orlen::Defaults> store = rig.openStore();
    std::unique_ptr<QXUpdateService> service = rig.make(*store);
    fs::path standardFolder = rig.folder / "standard";
    std::unique_ptr<orlen::Defaults> standard = openStandard();
    // The process id keeps the application id distinct. An application is unique per id on a
    // session bus, so a test process started by another one would otherwise join the first
    // instance instead of being primary itself.
    test::TestApplication app{"org.orlen.test.experience" + std::to_string(::getpid())};
    int installsNow = 0, installsOnQuit = 0;
    bool liveWork = false;
    std::vector<std::unique_ptr<Gtk::Window>> windows;
    // Declared last so that it is destroyed before the service, the store and the counters that
    // its callbacks reach through the fixture.
    std::unique_ptr<QXUpdateExperience> experience;

    void SetUp() override {
        // Registering runs the application's startup without entering its main loop. It comes
        // before make(), and the tests add windows to the application afterwards.
        ASSERT_TRUE(app->register_application());
        // The closure reads liveWork at each call, so a test turns live work on or off by setting
        // the field, with no second connect.
        service->connect("orlen-player", [this] { return liveWork; });
        experience = make();
    }
    void TearDown() override {
        // The experience goes first, while the windows its card may be attached to still exist.
        // The drain at the end then runs leftover callbacks while the fixture's members are still
        // alive.
        experience.reset();
        for (auto& w : windows) w->destroy();
        windows.clear();
        test::drainMainLoop();
    }
    // Each call builds a separate store object over the files in standardFolder. That lets a test
    // stand in for a later launch, and lets a derived fixture point at another folder before it
    // opens the store again.
    std::unique_ptr<orlen::Defaults> openStandard() const {
        return std::make_unique<orlen::Defaults>("org.orlen.player", standardFolder, orlen::Defaults::Mode::File);
    }
    // An empty application means the fixture's own, so a caller that wants none has to pass
    // withApp as false: make({}, false) hands over a null application. In "experience = make()"
    // the new object is built before the old one is destroyed, so for a moment both exist over the
    // same service.
    std::unique_ptr<QXUpdateExperience> make(Glib::RefPtr<Gtk::Application> application = {}, bool withApp = true) {
        return std::make_unique<QXUpdateExperience>(QXUpdateExperience::Parts{
            .updater = *service,
            .installPendingNow = [this] { ++installsNow; },
            .installPendingOnQuitIfAny = [this] { ++installsOnQuit; },
            .standard = *standard,
            .application = withApp ? (application ? application : app.get()) : Glib::RefPtr<Gtk::Application>{},
            .toast = nullptr,
            .isPanel = [](Gtk::Window& w) { return w.has_css_class("panel"); },
            .openURI = {},
            .clock = rig.clock,
            .environment = rig.environment,
            .bundlePath = rig.bundle.string(),
            .icon = {},
        });
    }
    // Adopts with a name and an accent but no notes address, no extra in-use test and no menu of
    // its own. The tests that need one of those call adopt themselves.
    void adoptAsLaunch(QXUpdateExperience& e) { e.adopt("Orlen Player", std::nullopt, gold, {}, false); }
    // Makes the service hold a pending version, which a card that is not a preview needs. Just the
    // path of the staged folder is handed over; nothing is created there. Staging the same version
    // again with another critical flag changes which kind of card comes next.
    void stage(const std::string& version, bool critical) {
        Appcast feed;
        feed.version = version;
        feed.critical = critical;
        service->hold((rig.folder / "staged").string(), feed);
    }
    // The fixture owns the window and hands out a reference, which stays valid when more windows
    // are added because the vector moves the pointers and not the windows. It returns after the
    // first frames, so a test can ask about focus or minimise the window at once.
    Gtk::Window& window(bool decorated = true) {
        windows.push_back(std::make_unique<Gtk::Window>());
        auto& win = *windows.back();
        win.set_default_size(500, 400);
        win.set_decorated(decorated);
        win.set_child(*Gtk::make_managed<Gtk::Label>("content"));
        app->add_window(win);
        win.present();
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(win.gobj())));
        return win;
    }
    // Asks for the card; one that comes up is let draw its first frames
    // (as any card does before the user can answer it).
    void present(const std::string& version, bool devPreview) {
        // A refused request is no failure here: the card stays null and the caller checks for it.
        // If an earlier card is still up, the wait is for that one.
        experience->presentCard(version, devPreview);
        if (auto* win = experience->cardWindow()) { EXPECT_TRUE(test::waitFrames(GTK_WIDGET(win->gobj()))); }
    }
    std::string cardTitle() const {
        return experience->card() ? std::string(experience->card()->titleLabel().get_text()) : std::string("(none)");
    }
};

TEST_F(ExperienceTest, ASecondAdoptChangesNothing) {
    std::vector<std::string> order;
    // This hook is in place before the experience adopts, so the experience has an earlier one to
    // chain to. Adopting in the other order would test nothing about chaining.
    service->adopt(nullptr, [&](const std::string& v) { order.push_back("previous " + v); }, nullptr);
    experience->adopt("Orlen Player", std::nullopt, gold, {}, false);
    // Each argument differs from the first call's, so one that got through would show in the
    // checks below. With both calls honoured the name would be "Other" and the accent green.
    experience->adopt("Other", std::string("https://example.test/notes"), QXColor::hex(0x00ff00),
                      [] { return true; }, true);
    EXPECT_EQ(experience->appName(), "Orlen Player");
    EXPECT_EQ(experience->notesURL(), std::nullopt);
    EXPECT_EQ(experience->accent(), gold);
    EXPECT_FALSE(experience->addMenu());
    // No window at all: the first extra test would have said in use.
    experience->takeInUseReading();
    EXPECT_FALSE(experience->inUseSnapshot());
    EXPECT_FALSE(service->shouldDeferInstall());

    // The pending-update hook calls the one before it first, and the card
    // comes on a later turn of the main loop.
    stage("1.4.0", false);
    service->hooks()->onPendingUpdate("1.4.0");
    EXPECT_EQ(order, std::vector<std::string>{"previous 1.4.0"});
    // Checked before the main loop gets a turn; any wait above this line would hide a card put up
    // inside the hook itself.
    EXPECT_EQ(experience->card(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return experience->card() != nullptr; }));
    EXPECT_EQ(cardTitle(), "Orlen Player 1.4.0 is ready");
}

// The name in the bundle's JSON wins when it is a non-empty text. An empty name, a number such as
// 7, broken JSON and a missing file all fall back to the folder's name, from which a ".app" ending
// is dropped: "orlen-player.app" gives "orlen-player".
TEST_F(ExperienceTest, BundleNameFallsBackToTheFolderName) {
    struct Case {
        const char* folder;
        std::optional<std::string> json;
        const char* expected;
    } cases[] = {
        {"Orlen Player", std::string(R"({"identifier":"a","name":"Orlen Beta","version":"1"})"), "Orlen Beta"},
        {"Orlen Nightly", std::string(R"({"identifier":"a","name":"","version":"1"})"), "Orlen Nightly"},
        {"Orlen Nightly", std::string(R"({"identifier":"a","name":7})"), "Orlen Nightly"},
        {"Orlen Old", std::string("not json"), "Orlen Old"},
        {"orlen-player.app", std::nullopt, "orlen-player"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        auto bundle = test::freshFolder("bundle-name") / c.folder;
        fs::create_directories(bundle);
        if (c.json) test::writeFile(bundle / BundleIdentity::kRelativePath, *c.json);
        EXPECT_EQ(QXUpdateExperience::bundleName(bundle.string()), c.expected);
        // A trailing slash makes the last component of a filesystem path empty, so the fallback
        // has to cope with it or the name would come out blank.
        EXPECT_EQ(QXUpdateExperience::bundleName(bundle.string() + "/"), c.expected);
    }
    // Adopted without a name: the install folder's bundle.json.
    experience->adopt(std::nullopt, std::nullopt, std::nullopt, {}, false);
    EXPECT_EQ(experience->appName(), "Orlen Player");
}

TEST_F(ExperienceTest, ACardShowsOnceAcrossRestartsButACriticalOneEveryTime) {
    adoptAsLaunch(*experience);
    // Nothing pending: no card.
    present("1.4.0", false);
    EXPECT_EQ(experience->card(), nullptr);
    // A request that put up no card must leave the key unset; otherwise the real card for 1.4.0
    // just below would count as already seen.
    EXPECT_FALSE(standard->has(orlen::UpdateExperienceSettings::cardShownVersion.key()));

    stage("1.4.0", false);
    present("1.4.0", false);
    ASSERT_NE(experience->card(), nullptr);
    // The version is stored when the card comes up, before any button is pressed. Quitting with
    // the card open therefore counts as having seen it.
    EXPECT_EQ(standard->string(orlen::UpdateExperienceSettings::cardShownVersion.key()), "1.4.0");
    ASSERT_NE(experience->card()->laterButton(), nullptr);
    // Later closes the card without installing, and the held version stays held. It is the stored
    // version, not the missing update, that refuses the next request.
    click(*experience->card()->laterButton());
    EXPECT_EQ(experience->card(), nullptr);
    EXPECT_EQ(installsNow, 0);
    present("1.4.0", false);
    EXPECT_EQ(experience->card(), nullptr) << "the same version's card shows once";

    // A restart: another process's store over the same file.
    standard->synchronize();
    standard = openStandard();
    // The new experience starts with no memory of the card, so a refusal after this can come from
    // nowhere but the reopened store.
    experience = make();
    adoptAsLaunch(*experience);
    present("1.4.0", false);
    EXPECT_EQ(experience->card(), nullptr) << "not again after a restart";
    // The version compared with the stored one is the argument: 1.4.1 gets its card although the
    // service still holds 1.4.0.
    present("1.4.1", false);
    EXPECT_NE(experience->card(), nullptr) << "a newer version's card shows";
    experience->dismissCard();

    stage("1.4.0", true);
    // The second pass is the telling one, since it asks again for the version whose card has just
    // been up. The install counter runs 1, 2, which shows that each click installs once.
    for (int i = 0; i < 2; ++i) {
        present("1.4.0", false);
        ASSERT_NE(experience->card(), nullptr) << "a critical card shows every time (" << i << ")";
        EXPECT_EQ(experience->card()->laterButton(), nullptr);
        click(experience->card()->updateNowButton());
        EXPECT_EQ(experience->card(), nullptr);
        EXPECT_EQ(installsNow, i + 1);
    }
}

// The child of the two-process test below: one launch over the shared
// standard store that asks for the 1.4.0 card and says whether it came.
struct ExperienceLaunch : ExperienceTest {
    // The parent test sets this variable for its children. Without it the launch test skips
    // itself, so an ordinary run of the whole program does not fail on it.
    static constexpr const char* kSharedStore = "ORLEN_TEST_SHARED_STANDARD_STORE";
    void SetUp() override {
        const char* shared = std::getenv(kSharedStore);
        // A skip here leaves the base SetUp unrun and the experience null. TearDown still runs
        // after a skip and copes, because it resets an empty pointer and walks an empty list.
        if (!shared) GTEST_SKIP() << "a launch of TheCardShownInOneProcessStaysShownInTheNext";
        standardFolder = shared;
        // The member initialiser has already opened a store in the rig's folder. It has to be
        // replaced before the base SetUp, which builds the experience over whatever store is open
        // by then.
        standard = openStandard();
        ExperienceTest::SetUp();
    }
};

TEST_F(ExperienceLaunch, AsksForThePendingCard) {
    adoptAsLaunch(*experience);
    stage("1.4.0", false);
    present("1.4.0", false);
    // The parent process searches for this line in the output, so its wording is shared between
    // the two tests. Flushing it at once keeps it even if the process fails later.
    std::cout << "card: " << (experience->card() ? "shown" : "none") << std::endl;
    experience->dismissCard();
    // Writes the shown version to the file before the process ends, for the next launch to read.
    standard->synchronize();
}

TEST(ExperienceProcesses, TheCardShownInOneProcessStaysShownInTheNext) {
    const fs::path shared = test::freshFolder("shared-standard-store");
    auto launch = [&] {
        // Runs this same test program again with the one test selected, so each launch has its own
        // memory and shares just the folder named in the variable.
        return test::run({"/proc/self/exe", "--gtest_filter=ExperienceLaunch.AsksForThePendingCard"},
                         {{ExperienceLaunch::kSharedStore, shared.string()}}, 120);
    };
    const auto first = launch();
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    // The exit status alone is not enough, as a skipped test also ends with 0. The printed line
    // proves that the child took the shared folder and got as far as the card.
    EXPECT_NE(first.out.find("card: shown"), std::string::npos) << first.out;
    const auto second = launch();
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("card: none"), std::string::npos) << "not again after a restart\n" << second.out;
    // Opened after both children have ended, so it reads what they left in the file.
    orlen::Defaults written("org.orlen.player", shared, orlen::Defaults::Mode::File);
    EXPECT_EQ(written.string(orlen::UpdateExperienceSettings::cardShownVersion.key()), "1.4.0");
}

TEST_F(ExperienceTest, WhileACardIsUpEveryRequestIsRefusedPreviewsIncluded) {
    adoptAsLaunch(*experience);
    stage("1.4.0", false);
    present("1.4.0", false);
    ASSERT_NE(experience->card(), nullptr);
    // One preview and one ordinary request, both for other versions than the card on screen. The
    // title shows that neither replaced it, and the stored version shows that the refused 1.5.0
    // was not recorded.
    present("9.9.9", true);
    present("1.5.0", false);
    EXPECT_EQ(cardTitle(), "Orlen Player 1.4.0 is ready");
    EXPECT_EQ(standard->string(orlen::UpdateExperienceSettings::cardShownVersion.key()), "1.4.0");
    experience->dismissCard();
    experience->dismissCard();  // none up: nothing
    // The preview reads and writes no shown version and only closes.
    present("9.9.9", true);
    ASSERT_NE(experience->card(), nullptr);
    // The service still holds 1.4.0 at this point, so an install would be possible. The counter
    // staying at 0 shows that the preview's button is not connected to it.
    click(experience->card()->updateNowButton());
    EXPECT_EQ(experience->card(), nullptr);
    EXPECT_EQ(installsNow, 0);
    EXPECT_EQ(standard->string(orlen::UpdateExperienceSettings::cardShownVersion.key()), "1.4.0");
}

// The only button of a critical card installs: while live work holds the
// install (a film on the television) no card is put up, and the next
// request once it is over shows it.
TEST_F(ExperienceTest, NoCardWhileLiveWorkHoldsTheInstall) {
    adoptAsLaunch(*experience);
    stage("1.4.0", true);
    liveWork = true;
    present("1.4.0", false);
    EXPECT_EQ(experience->card(), nullptr);
    // Were the held card recorded, a version that is not critical would lose its one showing
    // without the user having seen it.
    EXPECT_FALSE(standard->has(orlen::UpdateExperienceSettings::cardShownVersion.key())) << "a held card is not counted as shown";
    liveWork = false;
    present("1.4.0", false);
    EXPECT_NE(experience->card(), nullptr);
}

TEST_F(ExperienceTest, AWindowCarryingAModalIsPassedOverAsTheHost) {
    adoptAsLaunch(*experience);
    auto& first = window();
    auto& second = window();
    // Built by hand and not with window(), which presents at once: this one must be modal and tied
    // to the first window before it appears.
    windows.push_back(std::make_unique<Gtk::Window>());
    auto& dialog = *windows.back();
    dialog.set_transient_for(first);
    dialog.set_modal(true);
    dialog.set_child(*Gtk::make_managed<Gtk::Label>("a dialog"));
    app->add_window(dialog);
    dialog.present();
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(dialog.gobj())));

    stage("1.4.0", false);
    present("1.4.0", false);
    ASSERT_NE(experience->cardWindow(), nullptr);
    // The list runs newest first: the dialog, then the second window, then the first.
    EXPECT_EQ(experience->cardHost(), &second) << "the first carries a modal, the dialog is one";
    // The window's parent has to be the reported host, and being modal over it makes the user
    // answer the card before going back to that window.
    EXPECT_EQ(experience->cardWindow()->get_transient_for(), experience->cardHost());
    EXPECT_TRUE(experience->cardWindow()->get_modal());
    experience->dismissCard();

    // With the dialog gone and only the first window left, it hosts again.
    dialog.destroy();
    second.destroy();
    // Lets the toolkit finish with the closed windows, so that the list of candidates holds the
    // first window alone.
    test::drainMainLoop();
    // A preview serves here because it needs no version that is still unseen: the 1.4.0 card has
    // been shown and would be refused. The host is chosen for it in the same way.
    present("9.9.9", true);
    EXPECT_EQ(experience->cardHost(), &first);
    experience->dismissCard();
    // No eligible window: a free window.
    first.destroy();
    test::drainMainLoop();
    present("9.9.9", true);
    ASSERT_NE(experience->cardWindow(), nullptr);
    EXPECT_EQ(experience->cardHost(), nullptr);
    EXPECT_EQ(experience->cardWindow()->get_transient_for(), nullptr);
}

TEST_F(ExperienceTest, InUseFollowsTheFocusAndTheWindowsOnScreen) {
    bool extra = false;
    experience->adopt("Orlen Player", std::nullopt, gold, [&] { return extra; }, false);
    EXPECT_FALSE(experience->inUseSnapshot()) << "adopt took a reading: no window";
    auto& win = window();
    ASSERT_TRUE(test::waitFor([&] { return win.is_active(); }));
    // No reading is asked for here: the snapshot has to follow the focus change by itself. The
    // deferral checked next is answered from that snapshot.
    ASSERT_TRUE(test::waitFor([&] { return experience->inUseSnapshot(); })) << "active: in use";
    EXPECT_TRUE(service->shouldDeferInstall());

    // Minimised, so inactive: only the extra test can say in use.
    win.minimize();
    ASSERT_TRUE(test::waitFor([&] { return !win.is_active(); }));
    // The snapshot is waited for separately because it may change a turn after the window has lost
    // its focus.
    ASSERT_TRUE(test::waitFor([&] { return !experience->inUseSnapshot(); }));
    // readInUse() gives the answer of this moment, while inUseSnapshot() gives the stored one.
    // Changing extra shows in the first at once and in the second when the refresh comes round.
    EXPECT_FALSE(experience->readInUse());
    extra = true;
    EXPECT_TRUE(experience->readInUse());
    // The 30 s refresh reads it.
    rig.clock.advance(QXUpdateExperience::refreshEvery);
    EXPECT_TRUE(experience->inUseSnapshot());
    extra = false;
    rig.clock.advance(QXUpdateExperience::refreshEvery);
    EXPECT_FALSE(experience->inUseSnapshot()) << "the refresh repeats";

    // Panels and undecorated windows never count; the reading without an
    // application stores nothing.
    auto& panel = window();
    panel.add_css_class("panel");
    panel.minimize();
    auto& bare = window(false);
    bare.minimize();
    auto none = make({}, false);
    // Starting from true makes an unwanted store visible, since a reading that found no window
    // would have put false here.
    none->setInUseSnapshot(true);
    none->takeInUseReading();
    EXPECT_TRUE(none->inUseSnapshot());
}

TEST_F(ExperienceTest, WillTerminateInstallsThePendingUpdate) {
    adoptAsLaunch(*experience);
    // Nothing is staged, yet the callback runs once: the experience calls it in any case and
    // leaves the question of whether there is something to install to the callback.
    experience->willTerminate();
    EXPECT_EQ(installsOnQuit, 1);
}

// A check whose answer comes in the quit's last turns puts up no card on an
// application past its shutdown, and the version is not counted as shown:
// the next launch shows it.
TEST_F(ExperienceTest, NoCardOnceTheQuitHasBegun) {
    adoptAsLaunch(*experience);
    stage("1.4.0", false);
    experience->willTerminate();
    service->hooks()->onPendingUpdate("1.4.0");
    // Makes sure that the turn posted by the hook has really run. Without it the missing card
    // below could just mean that the answer was still waiting.
    ASSERT_TRUE(test::drainPosted()) << "the answer's turn never came";
    EXPECT_EQ(experience->card(), nullptr);
    // The hook's path was tried above; this one asks directly, and it has to be refused as well.
    present("1.4.0", false);
    EXPECT_EQ(experience->cardWindow(), nullptr);
    EXPECT_TRUE(app->get_windows().empty());
    EXPECT_FALSE(standard->has(orlen::UpdateExperienceSettings::cardShownVersion.key()));
}

TEST_F(ExperienceTest, PreviewsComeFromTheEnvironmentOnlyForExactlyOne) {
    struct Case {
        const char* value;
        bool shows;
    } cases[] = {{"1", true}, {"true", false}, {"1 ", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        rig.environment[QXUpdateExperience::kPreviewCard] = c.value;
        // A new experience for each value, because the request for a preview is taken up at launch
        // and not watched afterwards.
        experience = make();
        adoptAsLaunch(*experience);
        // Two steps on the manual clock bracket the delay: nothing at 0.7 seconds, the card by
        // 0.8. No real time passes, so a slow machine cannot upset the result.
        rig.clock.advance(0.7);
        EXPECT_EQ(experience->card(), nullptr);
        rig.clock.advance(0.1);
        EXPECT_EQ(experience->card() != nullptr, c.shows);
        if (c.shows) {
            EXPECT_EQ(cardTitle(), "Orlen Player 9.9.9 is ready");
            EXPECT_TRUE(test::waitFrames(GTK_WIDGET(experience->cardWindow()->gobj())));
        }
        experience->dismissCard();
    }
    rig.environment.erase(QXUpdateExperience::kPreviewCard);
    EXPECT_FALSE(standard->has(orlen::UpdateExperienceSettings::cardShownVersion.key()));
}

TEST_F(ExperienceTest, TheSelftestPassesAndRestoresWhatItChanged) {
    adoptAsLaunch(*experience);
    // The setting and the snapshot get known values that differ from each other, so a self-test
    // that left either changed would be noticed. An empty list of lines means that it passed.
    store->set(orlen::UpdaterServiceSettings::silentWhenActive.key(), true);
    experience->setInUseSnapshot(false);
    EXPECT_EQ(QXUpdateExperienceSelftest::selftest(*experience), std::vector<std::string>{});
    EXPECT_EQ(store->boolean(orlen::UpdaterServiceSettings::silentWhenActive.key()), true);
    EXPECT_FALSE(experience->inUseSnapshot());
    EXPECT_EQ(app->get_menubar(), nullptr) << "the probe menu was taken away";

    // Unset stays unset.
    store->remove(orlen::UpdaterServiceSettings::silentWhenActive.key());
    EXPECT_EQ(QXUpdateExperienceSelftest::selftest(*experience), std::vector<std::string>{});
    // Reading the value would not do here, because a self-test that put back a stored false would
    // look the same as unset. The key itself must be absent.
    EXPECT_FALSE(store->has(orlen::UpdaterServiceSettings::silentWhenActive.key()));

    // The deferral hook replaced behind the experience's back.
    service->adopt([] { return false; }, nullptr, nullptr);
    auto lines = QXUpdateExperienceSelftest::selftest(*experience);
    ASSERT_GE(lines.size(), 1u);
    // The problems come as plain lines in the order of the checks, so this one is looked for
    // first, and later lines may follow from the same broken hook.
    EXPECT_EQ(lines[0], "in use, but shouldDeferInstall reads false (hook not wired to the snapshot)");

    // Never adopted, and no application object.
    auto bare = make({}, false);
    auto bareLines = QXUpdateExperienceSelftest::selftest(*bare);
    ASSERT_FALSE(bareLines.empty());
    // Just the first and the last line are compared, which leaves the checks between them free to
    // grow.
    EXPECT_EQ(bareLines.front(), "adopt() was never called, so none of the hooks below are wired");
    EXPECT_EQ(bareLines.back(), "the application object does not exist yet; create it before the selftest");
}

TEST_F(ExperienceTest, EnsureMenuTouchesTheApplicationMenuOnlyWithAddMenu) {
    auto bar = Gio::Menu::create();
    auto appMenu = Gio::Menu::create();
    appMenu->append("About Orlen Player");
    bar->append_submenu("Orlen Player", appMenu);
    app->set_menubar(bar);
    experience->adopt("Orlen Player", std::nullopt, gold, {}, true);
    // The menu may be filled after adopt has returned, hence the wait. One item of its own and two
    // added make 3, and the two further calls below must leave it at 3.
    ASSERT_TRUE(test::waitFor([&] { return appMenu->get_n_items() == 3; }));
    experience->ensureMenu();
    experience->didFinishLaunching();
    EXPECT_EQ(appMenu->get_n_items(), 3);
    EXPECT_EQ(QXStandard::label(*appMenu, 1), "Check for Updates\u2026");
    EXPECT_EQ(QXStandard::label(*appMenu, 2), "Software Update");

    // As the application adopts it: its own bar is left alone.
    auto other = Gio::Menu::create();
    auto plain = Gio::Menu::create();
    plain->append("About Orlen Player");
    other->append_submenu("Orlen Player", plain);
    app->set_menubar(other);
    experience = make();
    adoptAsLaunch(*experience);
    // Gives a late insertion its chance to happen before the items are counted; otherwise a count
    // of 1 could be a check made too early.
    test::drainMainLoop();
    experience->didFinishLaunching();
    EXPECT_EQ(plain->get_n_items(), 1);
    app->set_menubar({});
}

// ------------------------------------------------------------- Help

struct HelpTest : ::testing::Test {
    fs::path folder = test::freshFolder("help");
    orlen::Defaults settings{"org.orlen.player", folder, orlen::Defaults::Mode::File};
    // Builds the help targets with no updater, no HTTP client and no notice callback. The tests
    // that use it ask for addresses, which come from the site and address given here or from the
    // settings.
    OrlenHelp help(std::string site = "", std::string address = "") {
        return OrlenHelp({settings, nullptr, nullptr, {}, site, address});
    }
};

// Contact Support opens the support page, else a mail draft; a build that
// names neither says so in a notice instead of doing nothing.
TEST_F(HelpTest, ContactSupportIsNeverSilent) {
    std::vector<std::string> notices;
    auto notice = [&](const std::string& title, const std::string&) { notices.push_back(title); };
    OrlenHelp none({settings, nullptr, nullptr, notice, "", ""});
    // Asking for the target is itself what raises the notice, so the call both returns nothing and
    // adds a title to the list.
    EXPECT_EQ(none.contactTarget(), std::nullopt);
    EXPECT_EQ(notices, std::vector<std::string>{OrlenHelp::noSupportTitle});
    OrlenHelp mailOnly({settings, nullptr, nullptr, notice, "", "help@orlen.example"});
    EXPECT_EQ(mailOnly.contactTarget(), "mailto:help@orlen.example?subject=Orlen%20Player");
    OrlenHelp both({settings, nullptr, nullptr, notice, "https://orlen.example", "help@orlen.example"});
    EXPECT_EQ(both.contactTarget(), "https://orlen.example/support");
    // The count is still 1 after the two later calls: a target that was found raises no notice.
    EXPECT_EQ(notices.size(), 1u);
    // Without an updater at all, What's New says there is no feed too.
    EXPECT_FALSE(none.whatsNew());
    EXPECT_EQ(notices.back(), OrlenHelp::noFeedTitle);
}

TEST_F(HelpTest, TheTargetsFollowTheBuildAndTheSettings) {
    {
        auto none = help();
        EXPECT_EQ(none.website(), std::nullopt);
        EXPECT_EQ(none.supportPage(), std::nullopt);
        EXPECT_EQ(none.feedbackDraft(), std::nullopt);
        EXPECT_EQ(OrlenHelpSelftest::selftest(none), std::vector<std::string>{});
    }
    auto built = help("https://orlen.example", "help@orlen.example");
    EXPECT_EQ(built.website(), "https://orlen.example");
    EXPECT_EQ(built.supportPage(), "https://orlen.example/support");
    EXPECT_EQ(built.feedbackDraft(), "mailto:help@orlen.example?subject=Orlen%20Player");
    EXPECT_EQ(OrlenHelpSelftest::selftest(built), std::vector<std::string>{});
    // The object is not rebuilt after these writes, so the targets below show that the settings
    // are read at each call and win over the values it was built with.
    settings.set("orlen.help.website", "https://other.example");
    settings.set("orlen.help.supportEmail", "care@other.example");
    EXPECT_EQ(built.supportPage(), "https://other.example/support");
    EXPECT_EQ(built.feedbackDraft(), "mailto:care@other.example?subject=Orlen%20Player");
    EXPECT_EQ(OrlenHelpSelftest::selftest(built), std::vector<std::string>{});
}

TEST(HelpText, WhatsNewSaysWhatTheFeedSays) {
    const std::string install = OrlenHelp::installSentence;
    struct Case {
        const char* name;
        std::string installed;
        std::optional<std::string> body;
        std::string title, text;
    } cases[] = {
        {"newer", "0.33.8", R"({"version":"0.33.10","notes":"  Faster.\n"})", "What's New in Orlen Player 0.33.10",
         "Faster." + install},
        {"older", "0.33.10", R"({"version":"0.33.8","notes":"Faster."})", "What's New in Orlen Player 0.33.8",
         "Faster."},
        {"same", "0.33.8", R"({"version":"0.33.8","notes":"Faster."})", "What's New in Orlen Player 0.33.8", "Faster."},
        {"blank notes", "0.33.8", "{\"version\":\"0.33.8\",\"notes\":\" \\n\\t \"}",
         "What's New in Orlen Player 0.33.8", OrlenHelp::versionOnlyBody},
        {"no notes", "0.33.8", R"({"version":"0.33.8","notes":5})", "What's New in Orlen Player 0.33.8",
         OrlenHelp::versionOnlyBody},
        {"no installed version", "", R"({"version":"0.33.10","notes":"Faster."})",
         "What's New in Orlen Player 0.33.10", "Faster."},
        {"array", "0.33.8", R"([{"version":"0.33.10"}])", OrlenHelp::offlineTitle, OrlenHelp::offlineBody},
        {"captive portal", "0.33.8", "<html><body>Sign in</body></html>", OrlenHelp::offlineTitle,
         OrlenHelp::offlineBody},
        {"no version", "0.33.8", R"({"notes":"Faster."})", OrlenHelp::offlineTitle, OrlenHelp::offlineBody},
        {"no reply", "0.33.8", std::nullopt, OrlenHelp::offlineTitle, OrlenHelp::offlineBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The install sentence is added when the feed's version is the greater one by number:
        // 0.33.10 over 0.33.8 gets it, while an equal, an older or an unknown installed version
        // does not. Notes are trimmed first, so blank ones count as none. A reply that is not an
        // object with a version gives the offline notice.
        auto [title, body] = OrlenHelp::noticeFor(c.installed, c.body);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(body, c.text);
    }
}

// The comparison is strict, so equal versions give false both ways. Runs of digits count as whole
// numbers: "1.010" beats "1.9" because 10 is more than 9, and "1.00" equals "1.0". Where one is
// the start of the other, the longer wins.
TEST(HelpText, DigitRunsCompareAsNumbers) {
    struct Case {
        const char *a, *b;
        bool greater;
    } cases[] = {
        {"0.33.10", "0.33.8", true}, {"0.33.8", "0.33.10", false}, {"1.0", "1.0", false},
        {"1.0.1", "1.0", true},      {"1.0", "1.0.1", false},      {"1.010", "1.9", true},
        {"2.0b2", "2.0b10", false},  {"10", "9", true},            {"1.00", "1.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " > " + c.b);
        EXPECT_EQ(HelpAddresses::numericallyGreater(c.a, c.b), c.greater);
    }
}

}  // namespace

namespace {

// The two command-line self-tests as the user runs them: the update
// experience with the application object (no window), the Help targets
// without a toolkit; with a web site set, the targets follow it.
TEST(ExperienceSelftests, TheCommandLineRowsPass) {
    auto env = orlen::test::instanceEnv(orlen::test::freshFolder("experience-cli"));
    auto ran = orlen::test::run({orlen::test::playerBinary().string(), "--selftest-update-experience"}, env, 60);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    // Standard output is compared whole, newline included, so one stray line printed there fails
    // the test. Messages on the error stream are allowed and shown on failure.
    EXPECT_EQ(ran.out, std::string(qx::QXUpdateExperience::passLine) + "\n") << ran.err;

    auto noDisplay = env;
    noDisplay["DISPLAY"] = std::nullopt;
    noDisplay["WAYLAND_DISPLAY"] = std::nullopt;
    auto help = orlen::test::run({orlen::test::playerBinary().string(), "--selftest-help"}, noDisplay, 60);
    EXPECT_EQ(help.status, 0) << help.out << help.err;
    EXPECT_EQ(help.out, "help: PASS (0 failures)\n") << help.err;
}

}  // namespace

namespace {

// What's New against a feed over TLS on loopback: one fresh GET of the app
// key's feed, the notice on the main loop; a server error page and a feed
// that cannot be reached give the offline notice; no feed, no request.
TEST(WhatsNew, TheNoticeSaysWhatTheLoopbackFeedSays) {
    namespace test = orlen::test;
    auto ca = test::TestCA::make(test::freshFolder("whats-new-ca"));
    test::FakeService feed(&ca);
    // The replies are served in order, one per request: the first click gets the notes, the second
    // an HTML page with status 500.
    feed.script("/orlen-player/appcast.json",
                {test::FakeReply::json(R"({"version":"1.4.0","notes":"Faster channels."})"),
                 test::FakeReply::json("<html>Sign in to the hotel wifi</html>", 500)});
    updaterservicetest::Rig rig;
    orlen::HttpClient::Options options;
    // The feed's certificate comes from an authority made for this test, so the client has to be
    // told to accept it or the TLS handshake would fail.
    options.extraCAFile = ca.certificate();
    // The client and the feed address are put into the rig before rig.make(), so that the service
    // is built with them.
    rig.http = std::make_unique<orlen::HttpClient>(options);
    rig.feedBase = feed.origin();
    auto store = rig.openStore();
    auto service = rig.make(*store);
    orlen::Defaults settings("org.orlen.player", rig.folder / "standard", orlen::Defaults::Mode::File);
    std::vector<std::pair<std::string, std::string>> notices;
    qx::OrlenHelp help({settings, service.get(), rig.http.get(),
                        [&](const std::string& t, const std::string& b) { notices.emplace_back(t, b); }});
    ASSERT_TRUE(help.whatsNew());
    // True from whatsNew() means that a request is on its way. The notice arrives through the main
    // loop, which this wait keeps turning.
    ASSERT_TRUE(test::waitFor([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices[0].first, "What's New in Orlen Player 1.4.0");
    EXPECT_EQ(notices[0].second, std::string("Faster channels.") + qx::OrlenHelp::installSentence)
        << "installed 1.3.9";
    EXPECT_EQ(feed.requests().at(0).header("cache-control"), "no-cache");
    // The first good answer is not used again: a second click sends a second request and reports
    // what that one brings.
    ASSERT_TRUE(help.whatsNew());
    ASSERT_TRUE(test::waitFor([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[1].first, qx::OrlenHelp::offlineTitle);

    // No feed named: no request, and the notice says there is no feed.
    rig.feedBase = "";
    auto offStore = rig.openStore();
    auto off = rig.make(*offStore);
    qx::OrlenHelp none({settings, off.get(), rig.http.get(), [&](const std::string& t, const std::string& b) {
                            notices.emplace_back(t, b);
                        }});
    EXPECT_FALSE(none.whatsNew());
    // Still the two requests from before, so without a feed nothing reached the server. The notice
    // came inside the call, which is why the count below needs no wait.
    EXPECT_EQ(feed.requests().size(), 2u);
    ASSERT_EQ(notices.size(), 3u) << "What's New is never silent";
    EXPECT_EQ(notices[2], std::make_pair(std::string(qx::OrlenHelp::noFeedTitle), std::string(qx::OrlenHelp::noFeedBody)));
}

}  // namespace
