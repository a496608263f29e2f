// Every screen taken down and made again, several times over, its controls
// touched in between: a container that keeps a child past its disposal, a
// handler left on a longer-lived object's signal after its widget went, or a
// widget the toolkit finalizes with children left shows here as a toolkit
// warning (which fails the test through the test support's log writer) or a
// crash. The Settings window shows each pane in turn (the Remote pane over
// its real host, pointer control and Apple TV remote listener, the Film
// matching pane over a keyring of its own, the Watching pane over real Up
// Next, arrivals and ledger stores, the Folders pane over the window's
// coordinator and the real Dropbox sign-in, source and music library on a
// keyring of their own and refused addresses, the Sign-ins pane over the
// program's account binding and cloud sync flows on the ledger's signed-out
// account and a keyring of their own), then the steps of the pointer-speed
// crash: Remote, another pane, Remote again and its slider.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/range.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include "../ComingSoonScreen/ComingSoonViewFixture.hpp"
#include "../UpNext/UpNextFixture.hpp"
#include "../UpdaterService/ServiceRig.hpp"
#include "App/AccountBinding.hpp"
#include "App/CloudSyncBinding.hpp"
#include "App/DropboxBinding.hpp"
#include "ChannelSignIns/StreamLoginRows.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Platform/KeychainItems.hpp"
#include "SettingsWindow/SignInsSettingsCompact.hpp"
#include "SignInData/StreamLogins.hpp"
#include "SignInSync/SignInProvenance.hpp"
#include "support/AppObjects.hpp"
#include "support/QuietPool.hpp"
#include "Dropbox/DropboxAuth.hpp"
#include "Dropbox/DropboxSource.hpp"
#include "DropboxCore/DropboxSession.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Music/DropboxMusic.hpp"
#include "Music/MusicFixture.hpp"
#include "Platform/HttpClient.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/SettingsRun.hpp"
#include "SettingsWindow/FolderSettingsCompact.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "Watching/ShowsSettings.hpp"
#include "../Permissions/WizardWindow/WizardWindowFixture.hpp"
#include "../SettingsWindow/RemotePaneRig.hpp"
#include "../SettingsWindow/SettingsFixture.hpp"
#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "Feedback/FeedbackComposerWindow.hpp"
#include "Feedback/FeedbackView.hpp"
#include "Library/LibraryWindow.hpp"
#include "MediaShell/ShellState.hpp"
#include "MusicViews/AlbumPage.hpp"
#include "MusicViews/ArtistList.hpp"
#include "MusicViews/MusicHome.hpp"
#include "MusicViews/MusicTransport.hpp"
#include "MusicViewsSnapshot/MusicViewsSnapshot.hpp"
#include "OrlenDiagnostics/FeedbackClient.hpp"
#include "MediaMetadata/TMDBKeySource.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/SerialQueue.hpp"
#include "RemoteHost/PointerPermissionSection.hpp"
#include "SettingsWindow/MarkSettingsCompact.hpp"
#include "SettingsWindow/SettingsWindowPanes.hpp"
#include "Shortcuts/KeyRouter.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Support/AppPaths.hpp"
#include "support/KeySteps.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RecordedShellActions.hpp"
#include "support/RefusedAddress.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

constexpr int rounds = 3;

// The `index`th control on screen under `root` (depth first) that touch()
// works: a switch, a check box, a slider or scroll bar, or a text field; null
// past the last.
Gtk::Widget* control(Gtk::Widget& root, int& index) {
    if (!root.get_mapped()) return nullptr;
    if (dynamic_cast<Gtk::Switch*>(&root) || dynamic_cast<Gtk::CheckButton*>(&root) ||
        dynamic_cast<Gtk::Range*>(&root) || dynamic_cast<Gtk::Entry*>(&root)) {
        if (index-- == 0) return &root;
    }
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = control(*child, index)) return found;
    return nullptr;
}

// Each control on screen under `root` used and put back as a user would: a
// switch or check box turned and turned back, a slider moved a step and back
// (a scroll bar scrolled), a field typed into and restored. The tree is
// walked again after each, since a control may rebuild what is around it.
// Returns how many were touched.
int touch(Gtk::Widget& root) {
    int touched = 0;
    for (int i = 0; i < 200; ++i) {
        int index = i;
        Gtk::Widget* w = control(root, index);
        if (!w) break;
        ++touched;
        if (auto* s = dynamic_cast<Gtk::Switch*>(w)) {
            s->set_active(!s->get_active());
            test::drainMainLoop();
            s->set_active(!s->get_active());
        } else if (auto* c = dynamic_cast<Gtk::CheckButton*>(w)) {
            c->set_active(!c->get_active());
            test::drainMainLoop();
            c->set_active(!c->get_active());
        } else if (auto* r = dynamic_cast<Gtk::Range*>(w)) {
            auto adjustment = r->get_adjustment();
            const double was = r->get_value();
            const double step = std::max(adjustment->get_step_increment(),
                                         (adjustment->get_upper() - adjustment->get_lower()) / 10);
            // As drawn: a list scrolled before its first frame since it was
            // filled has no rows placed to scroll to.
            if (auto* top = dynamic_cast<Gtk::Widget*>(r->get_root())) {
                EXPECT_TRUE(test::waitFrames(top->gobj(), 2));
            }
            r->set_value(was + step <= adjustment->get_upper() ? was + step : was - step);
            test::drainMainLoop();
            r->set_value(was);
        } else if (auto* e = dynamic_cast<Gtk::Entry*>(w)) {
            const std::string was = e->get_text();
            e->set_text("taken down");
            test::drainMainLoop();
            e->set_text(was);
        }
        test::drainMainLoop();
    }
    return touched;
}

// ----- the Settings window

struct QuietBrand final : MarkSettingsCompact::Brand {
    int asked = 0;
    void applyLook() override { ++asked; }
    void applyMarkChoice() override { ++asked; }
    void pushPlayColor(const std::string&) override { ++asked; }
};

class SettingsTeardown : public upnexttest::UpNextFixture, protected test::RemotePaneRig {
protected:
    SettingsTeardown() {
        std::filesystem::create_directories(folder / "proc" / "net");
        std::ofstream(folder / "proc" / "net" / "route");
        std::ofstream(folder / "proc" / "net" / "arp");
        scene.made = &panes;
    }
    // The Watching pane's stores: Up Next over the ledger, and the arrivals
    // with Streaming Availability on a refused address.
    void SetUp() override {
        madeWithoutOlderFiles();
        upNext = makeStore();
        ArrivalsStore::Services services;
        services.support = support;
        services.transport = StreamingAvailability::over();
        services.setup.base = refused;
        services.setup.keychain = std::make_shared<MemoryKeychain>();
        services.log = [](std::string_view) {};
        arrivals = std::make_unique<ArrivalsStore>(time, std::move(services));
        cloudSync = std::make_unique<CloudSyncBinding>(CloudSyncBinding::Parts{
            account, defaults, channelObjects, pool, *ledger, provenance, folder / "staging", codeItems, dialogs,
            [] { return static_cast<UsageCounting*>(nullptr); }, Clock::system(), time});
        ASSERT_TRUE(test::drainMainLoop());
    }
    Gtk::Widget* signInsPane(const SettingsContext& context) {
        return Gtk::make_managed<SignInsSettingsCompact>(
            context, SignInsSettingsCompact::Services{
                         accountBinding, *cloudSync, codeItems, render, "en_US",
                         [this](const SettingsContext& rows) -> Gtk::Widget* {
                             return Gtk::make_managed<StreamLoginRows>(rows, streamLogins);
                         }});
    }
    void TearDown() override {
        if (scene.window) close();
        dropboxSource.reset();
        EXPECT_TRUE(test::drainPosted());
    }
    Gtk::Widget* watchingPane(const SettingsContext& context) {
        return Gtk::make_managed<ShowsSettings>(
            context, ShowsSettings::Services{*upNext, *arrivals, *ledger, scene.requests, watchingSearches,
                                             [this] {
                                                 auto client = std::make_unique<TMDB>(
                                                     "teardown-key", TMDB::Endpoints{refused, refused}, cooldown,
                                                     Clock::system());
                                                 client->setPause([](double) {});
                                                 return client;
                                             },
                                             artwork, "en_US", [this] { return time->wall(); }, std::nullopt,
                                             [] { return std::vector<Channel>{}; },
                                             [] { return std::string("teardown.local"); }, render});
    }
    FolderSettingsCompact::Services folderPane(MeshCoordinator& mesh) {
        // Made at the first showing, as the program makes its source.
        if (!dropboxSource) {
            DropboxSourceServices services{preferences, notifications, dropbox, folder / "dropbox",
                                           EnvMap{}, [] { return std::optional<std::string>(); },
                                           time, "test.will-terminate", [](std::string_view) {}, std::nullopt};
            dropboxSource = std::make_unique<DropboxSource>(std::move(services));
        }
        DropboxSettingsCompact::Services part{dropbox.auth(),
                                              *dropboxSource,
                                              music,
                                              [] { return std::optional<std::string>(); },
                                              false,
                                              false,
                                              "en_US",
                                              &render};
        return FolderSettingsCompact::Services{mesh,
                                               [&mesh] { mesh.rescan(); },
                                               [] {},
                                               [] { return 0; },
                                               [] {},
                                               (folder / "home").string(),
                                               std::move(part)};
    }
    // A new window and view, shown.
    SettingsView& open() {
        scene.window = std::make_unique<Gtk::Window>();
        scene.window->set_default_size(980, 760);
        return scene.open();
    }
    // The window closed as its close button would, and gone.
    void close() {
        scene.window->close();
        scene.window->unset_child();
        scene.window->destroy();
        scene.window.reset();
        scene.view = nullptr;
        EXPECT_TRUE(test::drainMainLoop());
    }
    Gtk::Widget& selected(const std::string& id) {
        scene.shell().select(id);
        scene.settle();
        Gtk::Widget* pane = scene.shell().navigation().top();
        EXPECT_NE(pane, nullptr) << id;
        return *pane;
    }

    std::filesystem::path folder = test::freshFolder("settings-teardown");
    test::SettingsScene scene;
    AppPaths paths{folder / "support", folder / "data", folder / "state"};
    QuietBrand brand;
    ShortcutStore shortcuts{scene.preferences};
    test::KeySteps steps;
    KeyRouter keys{shortcuts, steps};
    Observable navigationHistory;
    // Every outside service of the panes below is on an address that refuses.
    const ServiceBase refused = *ServiceBase::parse(test::refusedURL());
    // The Watching pane: the stores (made in SetUp), the worker of its
    // searches, TMDB's cooldowns, the thumbnails' loader and the review
    // render (off).
    std::unique_ptr<UpNextLedgerStore> upNext;
    std::unique_ptr<ArrivalsStore> arrivals;
    SerialQueue watchingSearches{"teardown-watching"};
    ProviderCooldown cooldown;
    HttpClient http;
    ArtworkLoader artwork{http};
    SettingsRun renderRun;
    Defaults renderSuite{"teardown-render-suite", folder / "render", Defaults::Mode::Memory};
    RenderSample render{renderRun, renderSuite};
    // The Folders pane's Dropbox part: the program's sign-in over a keyring
    // of its own (nobody signed in) with its API and web pages on the refused
    // address, its source (no rclone), and the music library with its
    // outside services on loopback.
    EnvMap dropboxPlaces{{DropboxSession::baseVariable, test::refusedURL()},
                         {DropboxAuth::webBaseVariable, test::refusedURL()}};
    DropboxBinding dropbox{std::make_shared<MemoryKeychain>(), preferences, notifications, dropboxPlaces};
    std::unique_ptr<DropboxSource> dropboxSource;
    // The Sign-ins pane: the program's account binding over the ledger's
    // account kit (nobody signed in), with the updater's service it asks for
    // checks (the updater tests' rig: its feed on a refused address, a flow
    // that records); the cloud sync over channel objects and a page pool of
    // their own, the ledger (made in SetUp) and the sign-in provenance; the
    // sign-in code and the stream logins in a keyring of their own.
    MemoryKeychainItems codeItems;
    qx::QXDialog dialogs{appearance};
    updaterservicetest::Rig updater;
    std::unique_ptr<Defaults> updaterStore = updater.openStore();
    std::unique_ptr<qx::QXUpdateService> updates = updater.make(*updaterStore);
    AccountBinding accountBinding{&signedIn.kit, dialogs, *updates};
    test::AppObjects channelObjects{defaults, folder / "channels"};
    ChannelViewPool pool{channelObjects.services, test::quietPoolSetup(defaults)};
    SignInProvenance provenance{defaults, [](const std::string& id) { return id; }, Clock::system()};
    std::unique_ptr<CloudSyncBinding> cloudSync;
    StreamLogins streamLogins{codeItems, StreamLogins::accessGroup("teardown"), *Clock::system()};
    HttpClient ranges{HTTPByteSource::clientOptions()};
    musictest::Rig musicRig;
    DropboxMusic music{DropboxMusic::Setup{folder / "music"},
                       DropboxMusic::Services{ranges, notifications, std::make_shared<ManualClock>(), {}, musicRig.lookups()}};
    // The Film matching pane's key (a keyring of the test's own, empty) and
    // the worker its reads run on; its checks would go to an address that
    // refuses.
    TMDBKeySource filmKeys{std::make_shared<MemoryKeychain>()};
    SerialQueue filmWork{"teardown-film-pane"};
    SettingsWindowPanes panes{SettingsWindowPanes::Parts{
        [] { return static_cast<DiagnosticsHub*>(nullptr); },
        paths,
        "en_US",
        Clock::system(),
        scene.panes,
        shortcuts,
        [this]() -> KeyRouter& { return keys; },
        NavigationSettingsCompact::Services{shortcuts, navigationHistory, [] {}, [](WarmLevel) {},
                                            [] { return std::optional<long>(); },
                                            [] { return static_cast<MPVEngine*>(nullptr); }, folder / "proc",
                                            std::nullopt},
        [this](const SettingsContext& context) { return watchingPane(context); },
        [this](const SettingsContext& context) -> Gtk::Widget* {
            return Gtk::make_managed<MarkSettingsCompact>(
                context, MarkSettingsCompact::Services{brand, MarkFiles{folder / "share" / "orlen-player"}});
        },
        [this](const SettingsContext& context) { return signInsPane(context); },
        [this](MeshCoordinator&) {
            return FilmMatchingSettingsCompact::Services{
                filmKeys, [this] { return TMDB::Endpoints{refused, refused}; }, [] {}, filmWork};
        },
        [this](MeshCoordinator& mesh) { return folderPane(mesh); },
        [this] { return test::RemotePaneRig::services(); }}};
};

TEST_F(SettingsTeardown, EveryPaneTornDownAndMadeAgainAndThePointerSpeedAfterRemoteWasLeft) {
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        open();
        const auto ids = scene.shell().shownIDs();
        ASSERT_GE(ids.size(), 9u);
        // The panes that hold switches, fields or sliders on their first
        // screen (the others hold buttons and lists alone).
        const std::set<std::string> withControls{"navigation", "shows", "remote", "signins", "usage"};
        for (const auto& id : ids) {
            SCOPED_TRACE(id);
            const int touched = touch(selected(id));
            if (withControls.contains(id)) {
                EXPECT_GT(touched, 0) << "the pane's switches, fields and sliders";
            }
        }
        // Remote, another pane, Remote again, then its slider: the pointer
        // control outlives every pane that showed its speed.
        selected("remote");
        selected("appearance");
        auto* remote = dynamic_cast<RemoteSettingsCompact*>(&selected("remote"));
        ASSERT_NE(remote, nullptr);
        int sliders = 0;
        std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
            if (auto* section = dynamic_cast<PointerPermissionSection*>(&w)) {
                ++sliders;
                auto& slider = section->slider();
                const double was = slider.get_value();
                slider.set_value(was < 1.5 ? was + 0.5 : was - 0.5);
                EXPECT_TRUE(test::drainMainLoop());
                EXPECT_DOUBLE_EQ(pointer.speed(), slider.get_value());
                slider.set_value(was);
            }
            for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) find(*c);
        };
        find(*remote);
        EXPECT_EQ(sliders, 1);
        close();
    }
}

// ----- the Coming Soon layouts

class ComingSoonTeardown : public ComingSoonViewFixture {};

TEST_F(ComingSoonTeardown, EveryLayoutTornDownAndMadeAgain) {
    views(true);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto* screen = Gtk::make_managed<ComingSoonScreen>(*services, channels, Palette::dark(), allLayouts());
        show(*screen);
        for (const auto layout : ComingSoonLayout::allCases) {
            SCOPED_TRACE(std::string(ComingSoonLayout(layout).id()));
            m->select(layout);
            ASSERT_TRUE(MainQueue::runUntil([&] { return m->layout.get() == layout; }, test::waitCeiling));
            ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 2));
            touch(*screen);
        }
        window->unset_child();
        window.reset();
        ASSERT_TRUE(test::drainMainLoop());
    }
}

// ----- the library window and the music views

TEST(LibraryTeardown, TheLibraryWindowAndTheMusicViewsTornDownAndMadeAgain) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    test::RecordedShellActions actions;
    ShellState shell{actions};
    shell.model.setCloudPeerNames({"Dropbox"});
    MusicState music;
    music.setAlbums(MusicViewsSnapshot::fixtureAlbums(60, 2));
    music.link(&shell);
    MusicViews views{[&music](ShellState& s, MusicQueue&, const Palette& p) -> Gtk::Widget* {
                         return Gtk::make_managed<MusicHome>(s, music, p, nullptr);
                     },
                     [&music](ShellState& s, MusicQueue&, const Palette& p) -> Gtk::Widget* {
                         return Gtk::make_managed<MusicTransport>(s, music, p);
                     }};
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto window = std::make_unique<Gtk::Window>();
        window->set_default_size(1100, 760);
        auto* pane = Gtk::make_managed<LibraryWindow>(shell, nullptr, views);
        window->set_child(*pane);
        window->present();
        auto settle = [&] {
            return test::drainMainLoop() && test::waitFrames(GTK_WIDGET(window->gobj()), 2) && test::drainMainLoop();
        };
        ASSERT_TRUE(settle());
        for (const auto mode : {ShellState::Mode::video, ShellState::Mode::all, ShellState::Mode::music}) {
            shell.mode = mode;
            ASSERT_TRUE(settle());
            touch(*pane);
        }
        ASSERT_TRUE(settle());
        auto* home = dynamic_cast<MusicHome*>(pane->detail().grid().musicHome());
        ASSERT_NE(home, nullptr);
        // The artists, one opened; an album's page and a row played, which
        // brings the transport into the bar; then the albums again.
        music.view = MusicState::MusicView::artists;
        ASSERT_TRUE(settle());
        ASSERT_NE(home->artistList(), nullptr);
        ASSERT_FALSE(home->artistList()->rowButtons().empty());
        g_signal_emit_by_name(home->artistList()->rowButtons()[0]->gobj(), "clicked");
        ASSERT_TRUE(settle());
        music.openAlbum = music.albums.get()[round];
        ASSERT_TRUE(settle());
        ASSERT_NE(home->page(), nullptr);
        ASSERT_FALSE(home->page()->rows().empty());
        g_signal_emit_by_name(home->page()->rows()[0]->gobj(), "clicked");
        ASSERT_TRUE(settle());
        EXPECT_NE(pane->detail().bar().transport(), nullptr);
        touch(*pane);
        music.openAlbum = std::nullopt;
        music.view = MusicState::MusicView::albums;
        ASSERT_TRUE(settle());
        window->unset_child();
        window->destroy();
        window.reset();
        ASSERT_TRUE(test::drainMainLoop());
    }
    music.link(nullptr);
}

// ----- the feedback composer

TEST(FeedbackTeardown, TheComposerClosedAndOpenedAgainInEachIntent) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    const auto folder = test::freshFolder("feedback-teardown");
    FeedbackClient::Config config;
    config.baseURL = "http://127.0.0.1:9";  // nothing is sent
    config.productName = "Orlen Player";
    config.version = "4.2";
    config.build = "1207";
    config.supportFolder = folder / "support";
    config.environment.osRelease = folder / "none";
    config.environment.osReleaseFallback = folder / "none";
    config.environment.thermalZones = folder / "none";
    Defaults standard{"prefs", folder / "prefs", Defaults::Mode::Memory};
    Defaults kvs{"com.marivone.orlen.kvs", folder / "prefs", Defaults::Mode::Memory};
    FeedbackClient client(config, standard, kvs, Clock::system());
    FakeAppearance appearance;
    FeedbackComposerWindow composer(FeedbackComposerWindow::Services{
        {client, appearance, std::make_shared<ManualTimeline>(), "https://example.org/credit"}, standard, {}, {}});
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto intent : {FeedbackIntent::idea, FeedbackIntent::bug, FeedbackIntent::praise}) {
            composer.present(intent, std::nullopt);
            ASSERT_NE(composer.window(), nullptr);
            ASSERT_TRUE(test::waitFor([&] { return composer.view() && composer.view()->get_mapped(); }));
            FeedbackView& view = *composer.view();
            view.editor().get_buffer()->set_text("The pane went blank after the third time.");
            for (const auto other : {FeedbackIntent::bug, FeedbackIntent::praise, FeedbackIntent::idea})
                g_signal_emit_by_name(view.card(other).gobj(), "clicked");
            touch(view);
            ASSERT_TRUE(test::drainMainLoop());
            composer.window()->close();
            ASSERT_TRUE(test::waitFor([&] { return composer.window() == nullptr; }));
            ASSERT_TRUE(test::drainMainLoop());
        }
    }
}

}  // namespace
}  // namespace orlen

// ----- the permission wizard's window

namespace {

class WizardTeardown : public WizardWindowTest {};

TEST_F(WizardTeardown, TheWizardWindowClosedAndMadeAgainInEachStyle) {
    configure();
    int made = 0;
    for (int round = 0; round < orlen::rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto style : {QXWizardStyle::stepper, QXWizardStyle::checklist}) {
            style_ = style;
            window().present(true);
            auto& view = shown();
            ++made;
            if (style == QXWizardStyle::checklist) view.checklistAct("input-monitoring");
            test::drainMainLoop();
            orlen::touch(view);
            window().window()->close();  // the title bar's close button
            ASSERT_TRUE(test::waitFor([&] { return window().window() == nullptr; }));
            window().close();
            ASSERT_TRUE(test::drainMainLoop());
        }
    }
    EXPECT_EQ(window().windowsMade(), made) << "each close let the window go";
}

}  // namespace
