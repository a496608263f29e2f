#pragma once
// The stand-in for every subsystem this build does not have yet (the parts of
// the subsystems the README lists as not built, and any launch service a root
// leaves unbound). The composition root binds it wherever the real subsystem
// will go. Each part says once in the log that it is not part of this build
// and answers as that subsystem's absence reads: no window, no file opened,
// nothing shown, nothing kept. A link or file handed to it is logged each
// time, never dropped in silence.
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "ChannelModel/ChannelOpenSpans.hpp"
#include "Channels/ChannelPageServices.hpp"
#include "MainWindow/OrlenMenu.hpp"
#include "MainWindow/RootView.hpp"
#include "MenuKit/AccountServices.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "Shell/LaunchServices.hpp"
#include "Shell/Scenes.hpp"
#include "Shell/Television.hpp"
#include "Television/ExtDisplayProbe.hpp"

namespace orlen {

// The launch services no subsystem of this build provides yet, by their names
// in LaunchServices::each: the composition root binds the stand-in to these
// and to no other. A subsystem built later takes its name off this list and
// is bound in the root instead.
// Every launch service is built: the list is empty.
inline constexpr std::array<std::string_view, 0> notBuiltLaunchServices{};

// The subsystems a user of this build misses, by the names the README's "Not
// built yet" list gives them (a test holds the two to the same names). Each
// is bound to the stand-in below wherever it will go: a launch service above,
// a menu action's owner, a start-up step, a command-line row or a window.
// Every subsystem is built: the list is empty.
inline constexpr std::array<std::string_view, 0> notBuiltSubsystems{};

class NotBuilt final : public LaunchTiming,
                       public LinkRouter,
                       public FileOpener,
                       public TouchSupport,
                       public FeedbackReporter,
                       public QuickPlayerLaunch,
                       public UpdaterLaunch,
                       public CloudSync,
                       public BrandLaunch,
                       public AppearanceLaunch,
                       public PermissionsLaunch,
                       public InstallRecord,
                       public RenderJobs,
                       public ScreenGuards,
                       public ClamshellQuit,
                       public Television,
                       public SignedInReader,
                       public QuickPlayerMenu,
                       public RootPanes,
                       public AccountServices {
public:
    // What it tells the user is shown as a card among `dialogs`' sessions.
    explicit NotBuilt(qx::QXDialog& dialogs);

    // Binds this stand-in to the launch service called `name` when it is
    // empty; false when no launch service has that name.
    bool bind(LaunchServices& services, std::string_view name);

    // The subsystems that have said so.
    const std::set<std::string>& told() const { return told_; }

    // LaunchTiming: marks are kept by the Quick Player's timing log.
    void mark(const std::string& text) override;
    // LinkRouter
    void registerHandler() override;
    void handle(const std::string& uri) override;
    bool presentsWindow() const override { return false; }
    // FileOpener (its registration is the link router's call too)
    void open(const std::vector<std::string>& paths) override;
    // TouchSupport
    void install(const std::string& app, bool longPressMenus, bool dragScroll) override;
    // FeedbackReporter
    void activate(const std::string& appKey, const std::string& ingestKey) override;
    // QuickPlayerLaunch: no file opened the hub; no controllers.
    bool launchFinished() override;
    void afterFirstPixels(std::function<void()> work) override;
    std::vector<bool> controllersShown() override { return {}; }
    // UpdaterLaunch
    void connect(const std::string& appKey, std::function<bool()> mustNotInstallNow) override;
    void adoptExperience(const std::string& appName, const OrlenBrand::Color& accent) override;
    void installDialogs() override;
    void start() override;
    // CloudSync
    void startAutoPush() override;
    // BrandLaunch
    void migrateMarkToShippedOnce() override;
    void applyMark() override;
    void pullPlayColor() override;
    // AppearanceLaunch
    void apply() override;
    // PermissionsLaunch
    void configure(bool writeState) override;
    // InstallRecord
    void recordInstalledBinary() override;
    // RenderJobs
    void batteryCards(const std::string& folder) override;
    void comingSoonIfAsked() override;
    void homeIfAsked() override;
    void settingsIfAsked() override;
    // ScreenGuards
    void startBigScreenOffer() override;
    void startBatteryGuard() override;
    // ClamshellQuit: nothing was changed, so the quit goes on at once.
    void restore(std::function<void()> done) override;
    // Television: never holds the window.
    bool active() const override { return false; }
    bool inPlaceActive() const override { return false; }
    void enterInPlace(GtkWindow* window) override;
    void exitInPlace(GtkWindow* window, bool keepPage) override;
    // SignedInReader
    void read(const Channel& channel, WebKitWebView* page) override;
    // QuickPlayerMenu: no Quick Player window takes a command.
    bool take(const std::string& action) override;
    // RootPanes: no pane.
    Gtk::Widget* sidebar(const SidebarFlags& flags, const Palette& palette) override;
    Gtk::Widget* topTabs(const Palette& palette) override;
    Gtk::Widget* topShelfHome(const Palette& palette) override;
    Gtk::Widget* library(bool detail) override;
    Gtk::Widget* statusBar() override;
    Gtk::Widget* playerOverlay() override;
    Gtk::Widget* probeHost() override { return nullptr; }
    Gtk::Widget* attention() override;
    void scheduleVerificationHooks(RootView& root) override;
    // AccountServices: no account client (signed out) and no updater; each
    // entry tells the user in a notice.
    const AccountReading* account() const override { return nullptr; }
    void signIn() override;
    void checkForUpdates() override;

    // Says once that `name` is not part of this build.
    void tell(const std::string& name);

    // "is" for a name of one thing, "are" for a plural one ("the Sonos rooms",
    // "the update card and toast"); a name that starts with a verb's -ing
    // form ("Checking for updates") is one thing.
    static std::string_view verb(std::string_view name);

private:
    // Says so, and tells the user in a notice that `what` is not part of this build yet.
    void tellUser(const std::string& what);

    qx::QXDialog& dialogs_;
    std::set<std::string> told_;
};

}  // namespace orlen
