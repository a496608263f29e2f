#include "App/OffscreenTools.hpp"

#include <iostream>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "ChannelSignIns/ChannelCloudSync.hpp"
#include "ChannelSignIns/SignInCards.hpp"
#include "ChannelSignIns/SignInFileFlows.hpp"
#include "ChannelSignIns/SignInSyncFlows.hpp"
#include "ChannelSignIns/StreamLoginRows.hpp"
#include "ChannelSignInsSnapshot/StreamLoginSnapshot.hpp"
#include "Dropbox/DropboxAuth.hpp"
#include "ComingSoonScreenSnapshot/ComingSoonDetailSnapshot.hpp"
#include "DropboxSignInSnapshot/DropboxSignInSnapshot.hpp"
#include "App/FeedbackBinding.hpp"
#include "App/UpNextFixtureStore.hpp"
#include "FeedbackSnapshot/FeedbackBannerSnapshot.hpp"
#include "FeedbackSnapshot/FeedbackComposerSnapshot.hpp"
#include "UpdateExperienceSnapshot/QXUpdateSurfacesSnapshot.hpp"
#include "Updater/QXUpdate.hpp"
#include "MainWindow/OffscreenShot.hpp"
#include "MainWindowSelftest/OffscreenShotSelftest.hpp"
#include "MarivoneAccountUISnapshot/MarivoneSignInChooserSnapshot.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "MenuKitSnapshot/MenuKitShots.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "RailView/AccountRow.hpp"
#include "SchemeShot/SchemeShot.hpp"
#include "QuickPlayerSnapshot/QuickPlayerSnapshot.hpp"
#include "MediaControl/ControlLog.hpp"
#include "Platform/BluetoothControl.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Process.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "SchemeShot/SettingsKitSample.hpp"
#include "SettingsWindowSnapshot/SettingsSnapshot.hpp"
#include "SiriRemote/BluetoothPaneAutomation.hpp"
#include "SiriRemote/SiriRemoteInput.hpp"
#include "SiriRemote/SiriRemotePairing.hpp"
#include "SiriRemoteSnapshot/SiriRemoteWizardShot.hpp"
#include "Television/BatteryGuard.hpp"
#include "TelevisionSnapshot/ClamshellWizardShot.hpp"
#include "WatchingSnapshot/EpisodesSnapshot.hpp"
#include "WatchingSnapshot/ShowsSettingsSnapshot.hpp"
#include "WatchingSnapshot/UpNextSnapshot.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "MusicViewsSnapshot/MusicViewsSnapshot.hpp"

namespace orlen {

namespace {

struct NoNav final : SiriRemoteNavTarget {
    void performLocal(const std::string&) override {}
};

// The pictures press nothing, so no access is asked for.
struct NoAccessWizard final : RemoteAccessWizard {
    void configure(bool) override {}
    void present(bool) override {}
};

void note(const std::string& line) { ControlLog::note(line); }

int snapshotWizard(const std::string& folder, Defaults& defaults) {
    // The wizard as the stored state stands: the listener is made, not started.
    NoNav nav;
    NoAccessWizard wizard;
    auto access = std::make_shared<SystemHidAccess>();
    SiriRemoteInput input(SiriRemoteInput::Dependencies{
        defaults, Timeline::system(), access, SiriRemoteInput::systemSources(Clock::system()), nav, wizard,
        note, [](std::function<void()> work) { MainQueue::post(std::move(work)); }});
    BluetoothControl bluetooth;
    BluetoothPaneAutomation::Options options;
    options.note = note;
    options.searchPath = "";
    BluetoothPaneAutomation automation(bluetooth, options);
    SiriRemotePairing pairing(SiriRemotePairing::Dependencies{input, automation, access, Timeline::system(), note, {}});
    return SiriRemoteWizardShot::snapshot(folder, pairing, input, automation, Timeline::system(), OffscreenShot::write);
}

// The Quick Player's controls, drawn by the off-screen recipe: each canvas
// mapped in a hidden host, at twice its size.
int snapshotQuickPlayer(const std::vector<std::string>& args) {
    std::optional<std::filesystem::path> frame;
    if (args.size() > 2) frame = args[2];
    auto render = [](Gtk::Widget& canvas, int width) -> std::optional<QuickPlayerSnapshot::Picture> {
        auto drawn = OffscreenShot::renderFrame(canvas, width, true, 0.05);
        if (!drawn) return std::nullopt;
        QuickPlayerSnapshot::Picture picture;
        picture.width = drawn->image.width;
        picture.height = drawn->image.height;
        picture.png = OffscreenShot::png(drawn->image).value_or("");
        return picture;
    };
    return QuickPlayerSnapshot::snapshot(args[1], frame, render, std::cout, std::cerr);
}

// The account row as a signed-in account shows it, in both schemes, and the
// notice a stored sign-in ends with ("account-row-signed-in-*.png",
// "notice-account-signed-in-*.png"). Nothing reads the account: the row
// takes the render's signed-in look.
int snapshotAccountSignedIn(const std::filesystem::path& folder) {
    NotificationCenter center;
    AccountMenuRecord record;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
    int status = 0;
    for (bool dark : {false, true}) {
        const Palette& palette = Palette::forScheme(dark);
        const int written = SchemeShot::write(
            OffscreenShot::write, folder, std::string("account-row-signed-in-") + (dark ? "dark" : "light"), dark,
            palette.background.cssHex(), 236, [&](Appearance&) {
                AccountRowReader reader;
                reader.renderSignedIn = true;
                return Gtk::make_managed<AccountRow>(AccountRow::Parts{reader, center, record, {}, popups}, palette);
            });
        if (written != 0 && status == 0) status = written;
    }
    const auto notice = MenuKitBridge::noticeContent(ChannelCloudSync::signedInTitle(AccountRowReader::sampleEmail),
                                                     ChannelCloudSync::signedInMessage);
    auto written = MenuKitShots::writeShotItems(
        folder, {{"notice-account-signed-in", qx::QXMenuKitPreview::dialog(notice, 620, 300)}});
    for (const auto& path : written) std::cout << path << "\n";
    if (written.size() != 2 && status == 0) {
        std::cerr << "snapshot: could not write the signed-in notice\n";
        status = 1;
    }
    return status;
}

// The sign-in sync's cards: the lock choice, the code shown read-only, the
// masked code prompt, the sign-ins file's pass phrase and the replace card,
// light and dark.
int snapshotSignInCards(const std::filesystem::path& folder) {
    using F = SignInSyncFlows;
    const std::vector<MenuKitShots::ShotItem> items = {
        {"signin-lock-choice",
         qx::QXMenuKitPreview::dialog(SignInCards::chooseContent(F::lockTitle, F::lockMessage, F::lockVerb,
                                                                 F::accountVerb),
                                      620, 320)},
        {"signin-code-shown",
         qx::QXMenuKitPreview::dialog(SignInCards::codeContent(F::codeTitle, F::codeMessage, F::codeVerb, "7KQ2M-XR4PD"),
                                      620, 340)},
        {"signin-code-prompt",
         qx::QXMenuKitPreview::dialog(SignInCards::secretContent(F::typeCodeTitle, F::typeCodeMessage, "Continue",
                                                                 "ABCDE-6789X"),
                                      620, 300)},
        {"signin-file-phrase",
         qx::QXMenuKitPreview::dialog(SignInCards::newPhraseContent(SignInFileFlows::protectTitle,
                                                                    SignInFileFlows::protectMessage,
                                                                    SignInFileFlows::generatedVerb),
                                      620, 320)},
        {"signin-replace",
         qx::QXMenuKitPreview::dialog(SignInCards::confirmContent(F::replaceTitle, F::replaceMessage, "Replace"), 620,
                                      320)},
    };
    const auto written = MenuKitShots::writeShotItems(folder, items);
    for (const auto& path : written) std::cout << path << "\n";
    if (written.size() != 2 * items.size()) {
        std::cerr << "snapshot: could not write every sign-in card\n";
        return 1;
    }
    return 0;
}


// The Dropbox sign-in window on the authorize page of the configured web host
// (a page of the tester's own, through "ORLEN_DROPBOX_WEB_BASE").
int snapshotDropboxSignIn(const std::filesystem::path& folder, Defaults& defaults, const EnvMap& environment) {
    const auto page = DropboxAuthorize::page(DropboxAuth::configuredWeb(defaults, environment),
                                             DropboxAuth::builtInAppKey, DropboxAuthorize::newAttempt());
    return DropboxSignInSnapshot::write(folder, page);
}

// The composer's form and thank-you screen, light and dark. The client is the
// program's own, with no keys: nothing is sent.
int snapshotFeedbackComposer(const std::filesystem::path& folder, Defaults& defaults) {
    Defaults keyValueStore{FeedbackBinding::keyValueDomain, defaults.file().parent_path(), Defaults::Mode::Memory};
    std::error_code ec;
    FeedbackClient client(FeedbackBinding::config(defaults, qx::QXUpdate::mainBundlePath(),
                                                  std::filesystem::temp_directory_path(ec) / "orlen-feedback-snapshot"),
                          defaults, keyValueStore, Clock::system());
    return FeedbackComposerSnapshot::write(folder, client, FeedbackBinding::storeCreditPage(defaults),
                                           OffscreenShot::write);
}

// A support folder of this run's own that does not exist: the fixture stores
// read nothing of the user's from it.
std::filesystem::path absentSupport(const std::string& run) {
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec) /
           ("orlen-" + run + "-snapshot-" + std::to_string(Process::id()) + "-none");
}

// The home screen's Up Next row over the fixture shows and offer, light and
// dark. The store reads a support folder that does not exist, so nothing of
// the user's is shown and nothing is written; the fixture shows name no
// poster, so nothing is fetched.
int snapshotUpNext(const std::filesystem::path& folder) {
    const double now = Clock::system()->wall();
    UpNextFixtureStore fixtures(absentSupport("upnext"), now);
    ArtworkLoader artwork(fixtures.http());
    return UpNextSnapshot::write(folder, UpNextSnapshot::Sources{fixtures.store(), fixtures.defaults(), artwork, now},
                                 OffscreenShot::write, std::cout, std::cerr);
}

// The Settings window's Watching pane over the same fixture stores, light and dark.
int snapshotWatching(const std::filesystem::path& folder) {
    const double now = Clock::system()->wall();
    UpNextFixtureStore fixtures(absentSupport("watching"), now);
    ArtworkLoader artwork(fixtures.http());
    return ShowsSettingsSnapshot::write(folder,
                                        ShowsSettingsSnapshot::Sources{fixtures.store(), fixtures.arrivals(),
                                                                       fixtures.ledger(), fixtures.defaults(), artwork,
                                                                       now},
                                        OffscreenShot::write, std::cout, std::cerr);
}

// The Coming Soon detail sheet's film, show and day pages over the same
// fixture stores, light and dark; no poster is fetched, nothing else written.
int snapshotComingSoonDetail(const std::filesystem::path& folder) {
    const double now = Clock::system()->wall();
    UpNextFixtureStore fixtures(absentSupport("comingsoon"), now);
    NotificationCenter notices;
    return ComingSoonDetailSnapshot::write(
        folder,
        ComingSoonDetailSnapshot::Sources{fixtures.store(), fixtures.arrivals(), fixtures.ledger(),
                                          fixtures.defaults(), notices, nullptr, now},
        OffscreenShot::write, std::cout, std::cerr);
}

}  // namespace

int OffscreenTools::run(const std::vector<std::string>& args, Defaults& defaults, const EnvMap& environment) {
    if (args.empty()) return 2;
    // The Quick Player's canvases draw with OpenGL and keep it.
    if (args[0] == "--snapshot-wizard" || args[0] == "--snapshot-clamshell-wizard" ||
        args[0] == "--snapshot-settings-kit" || args[0] == "--snapshot-settings" ||
        args[0] == "--snapshot-account-signed-in" || args[0] == "--snapshot-feedback-composer" ||
        args[0] == "--snapshot-signin-cards" || args[0] == "--snapshot-stream-logins" ||
        args[0] == "--snapshot-episodes" || args[0] == "--snapshot-upnext" ||
        args[0] == "--snapshot-watching" || args[0] == "--snapshot-music" ||
        args[0] == "--snapshot-feedback-banner" || args[0] == "--snapshot-update-surfaces" ||
        args[0] == "--snapshot-signin-chooser" || args[0] == "--snapshot-coming-soon-detail")
        OffscreenTools::startWithoutOpenGL();
    if (!gtk_init_check()) {
        if (args[0] == "--snapshot-quick-player")
            std::cerr << "snapshot: could not render " << QuickPlayerSnapshot::firstState << "\n";
        else
            std::cerr << "snapshot: could not render: no display to draw with\n";
        return 2;
    }
    Gtk::init_gtkmm_internals();
    if (args[0] == "--selftest-offscreen-shot") return OffscreenShotSelftest::selftestCLI();
    if (args[0] == "--snapshot-wizard" && args.size() > 1) return snapshotWizard(args[1], defaults);
    if (args[0] == "--snapshot-clamshell-wizard" && args.size() > 1) {
        // The battery off-ramp names the floor the user set.
        return ClamshellWizardShot::snapshot(args[1], BatteryGuard::storedLevels(defaults).second,
                                             Timeline::system(), OffscreenShot::write);
    }
    if (args[0] == "--snapshot-quick-player" && args.size() > 1) return snapshotQuickPlayer(args);
    // The settings layout kit's sample pane in each density, light and dark.
    if (args[0] == "--snapshot-settings-kit" && args.size() > 1)
        return SettingsKitSample::snapshot(args[1], defaults, OffscreenShot::write);
    // The Settings window's shell, plain and searched, light and dark.
    if (args[0] == "--snapshot-settings" && args.size() > 1)
        return SettingsSnapshot::write(args[1], defaults, OffscreenShot::write);
    if (args[0] == "--snapshot-account-signed-in" && args.size() > 1) return snapshotAccountSignedIn(args[1]);
    if (args[0] == "--snapshot-signin-cards" && args.size() > 1) return snapshotSignInCards(args[1]);
    // The stream-login rows of the review render and the entry sheet.
    if (args[0] == "--snapshot-stream-logins" && args.size() > 1)
        return StreamLoginSnapshot::write(args[1], defaults, OffscreenShot::write, std::cout);
    // The episode checklist of fixture show 1 and an open links menu.
    if (args[0] == "--snapshot-episodes" && args.size() > 1)
        return EpisodesSnapshot::write(args[1], Clock::system()->wall(), OffscreenShot::write, std::cout, std::cerr);
    // The home screen's Up Next row on the fixture shows and offer.
    if (args[0] == "--snapshot-upnext" && args.size() > 1) return snapshotUpNext(args[1]);
    // The Settings window's Watching pane on the same fixtures.
    if (args[0] == "--snapshot-watching" && args.size() > 1) return snapshotWatching(args[1]);
    // The Coming Soon detail sheet's pages on the same fixtures.
    if (args[0] == "--snapshot-coming-soon-detail" && args.size() > 1) return snapshotComingSoonDetail(args[1]);
    if (args[0] == "--snapshot-dropbox-signin" && args.size() > 1)
        return snapshotDropboxSignIn(args[1], defaults, environment);
    if (args[0] == "--snapshot-feedback-composer" && args.size() > 1)
        return snapshotFeedbackComposer(args[1], defaults);
    if (args[0] == "--snapshot-feedback-banner" && args.size() > 1)
        return FeedbackBannerSnapshot::write(args[1], OffscreenShot::write);
    // The music home, an album page and the transport on the fixture library.
    if (args[0] == "--snapshot-music" && args.size() > 1) return MusicViewsSnapshot::write(args[1], OffscreenShot::write);
    // The account kit's sign-in method chooser, plain and after a failure.
    if (args[0] == "--snapshot-signin-chooser" && args.size() > 1)
        return marivone::MarivoneSignInChooserSnapshot::write(args[1], OffscreenShot::write);
    if (args[0] == "--snapshot-update-surfaces" && args.size() > 1)
        return qx::QXUpdateSurfacesSnapshot::write(args[1], OffscreenShot::write);
    return 2;
}

// The wizards' pictures are drawn by cairo from the widgets' render nodes, and
// the window that holds the widgets meanwhile shows nothing: those runs start
// the toolkit without OpenGL. On a software OpenGL its set-up at the display's
// opening and the host window's shaders cost more than the pictures
// themselves. Flags the caller gave the toolkit are kept.
void OffscreenTools::startWithoutOpenGL() {
    const char* given = g_getenv("GDK_DEBUG");
    const std::string flags = given && *given ? std::string(given) + ",gl-disable" : std::string("gl-disable");
    g_setenv("GDK_DEBUG", flags.c_str(), TRUE);
    g_setenv("GSK_RENDERER", "cairo", FALSE);
}

}  // namespace orlen
