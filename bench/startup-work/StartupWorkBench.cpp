// The start-up work as the application runs it when the main window's content
// appears (the application's objects, the real pool, the shortcut handlers,
// the hook frame), timed on the main thread, beside the first frame of that
// main window in the same run; then the menu bar's rebuild after a binding
// change, and the rebuilds 100 watch ticks cause.
#include "support/BenchStats.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "App/AppGraph.hpp"
#include "App/TelevisionBinding.hpp"
#include "App/BrandBinding.hpp"
#include "App/DiagnosticsBinding.hpp"
#include "App/NotBuiltLog.hpp"
#include "App/PermissionsBinding.hpp"
#include "Diagnostics/EngineHubMaker.hpp"
#include "Diagnostics/OrlenDiagnosticsApp.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "Platform/Clock.hpp"
#include "Platform/KeychainItems.hpp"
#include "Channels/ResourceFolder.hpp"
#include "support/TestAccount.hpp"
#include "Channels/WatchProbe.hpp"
#include "Commands/MenuBar.hpp"
#include "Commands/StartupHooks.hpp"
#include "CommandsVerify/CommandsVerify.hpp"
#include "Commands/StartupWork.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Shell/LifeLimit.hpp"
#include "ShellVerify/ShellVerify.hpp"
#include "Shell/VerificationHooks.hpp"
#include "support/ProgramDrawing.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "Platform/Keychain.hpp"
#include "Support/OrlenLiveWork.hpp"

using namespace orlen;
using Clock_ = std::chrono::steady_clock;
using orlen::bench::elapsedMs;
using orlen::bench::median;
using orlen::bench::percentile;

// The graph, the menu bar and the start-up steps are all put together before the window is
// presented, because presenting it sets off the timed work. Mapping the hub's root view runs the
// steps, and the main loop then turns until the first frame is painted. The same graph and bar
// next serve 200 timed rebuilds and 100 posted ticks, so the later figures come from a bar that is
// already on screen. Limits are only printed beside the figures: the exit code is 1 without a
// display and 0 otherwise.
int main() {
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // GTK was started through its C call, which knows nothing of gtkmm, so the C++ wrappers have
    // to be registered here before the first gtkmm object is made.
    Gtk::init_gtkmm_internals();
    // An empty sink drops the log lines, so writing them out adds nothing to the timings or to the
    // printed figures.
    Log::setSink([](std::string_view, void*) {}, nullptr);
    EnvMap env;  // a user's launch: no hook, no life limit
    const HomeVerify homeVerify = HomeVerify::read(env);
    const QuickPlayerVerify playerVerify = QuickPlayerVerify::read(env);
    const AppPaths paths(std::nullopt, Environment::dataHome(), Environment::stateHome());
    NotificationCenter notifications;
    PreferenceStores preferences(PreferenceStores::userFolder(), Defaults::Mode::File, notifications);
    Defaults& defaults = preferences.standardStore();
    FakeAppearance appearance;
    qx::QXDialog dialogs{appearance};
    NotBuiltLog notBuilt;
    PageOnScreen pageOnScreen;
    TelevisionBinding television(defaults, notifications, pageOnScreen);
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
    // The bench opens no other window: the application around the graph answers with nothing.
    SettingsRequest settings([] {});
    OrlenLiveWork liveWork;
    struct BenchApplication final : AppGraph::Application {
        explicit BenchApplication(NotBuiltLog& notBuilt) : notBuilt(notBuilt) {}
        void openWindow(const std::string&) override {}
        Gtk::Widget* clamshellWizard() override { return nullptr; }
        std::optional<std::string> bigScreenName() override { return std::nullopt; }
        RemoteSettingsCompact::Television remoteTelevision() override { return {}; }
        UsageCounting* usageCounters() override { return nullptr; }
        std::vector<std::shared_ptr<QuickPlayerController>> quickPlayers() override { return {}; }
        void quit() override {}
        std::vector<Gtk::Window*> list() override { return {}; }
        // Unlike the other answers this one leaves a trace: it tells the log of unbuilt parts that
        // the bridge was asked for.
        void installNowPlaying(ShellState&, MusicQueue*) override { notBuilt.tell("the Now Playing bridge"); }
        NotBuiltLog& notBuilt;
    } application{notBuilt};
    // Signed out: the account row reads no account, and nothing here signs in.
    struct SignedOut final : AccountServices {
        const AccountReading* account() const override { return nullptr; }
        void signIn() override {}
        void checkForUpdates() override {}
    } account;
    test::TestAccount kit(defaults, notifications, {});
    AccountSession session(kit.kit);
    PermissionsBinding permissions(
        PermissionsBinding::Setup::system(env, {}, nullptr, {[] {}, [] { return std::optional<std::string>(); }}),
        defaults);
    // Diagnostics stay off, as in a user's launch without them.
    EngineHubMaker hubMaker;
    OrlenDiagnosticsApp diagnostics(hubMaker, notifications);
    DiagnosticsBinding diagnosticsBinding(diagnostics);
    BrandBinding brand(defaults, appearance, MarkFiles{ResourceFolder::path()}, session);
    MemoryKeychainItems signInCodes;
    AppGraph graph(notBuilt, television, pageOnScreen, defaults, std::make_shared<MemoryKeychain>(), notifications,
                   dialogs, popups, appearance, env, homeVerify, playerVerify, paths,
                   AppGraph::Host{settings, account, liveWork, application, permissions, session, diagnosticsBinding,
                                  brand, signInCodes});
    auto actions = Gio::SimpleActionGroup::create();
    // The bar reads the graph's own shortcut store and rate, the same objects that are changed
    // further down, so those changes reach it as they would in the application.
    MenuBar bar(actions,
                MenuBar::Sources{graph.objects().shortcuts, graph.channels(), graph.objects().presence, graph.rail(),
                                 graph.objects().rate, defaults, graph.menu(), graph.television(), notifications},
                MenuBar::Owners{});
    VerificationHooks hooks(env, Timeline::system());
    StartupHooks::install(hooks, graph.pool(), {});
    // Both handlers capture locals of main by reference, so `env` and `notBuilt` must outlive
    // `work`. The life limit is read from `env` when the handler is called, not here.
    StartupWork work(CommandsVerify::read(env).settingsRender, hooks,
                     StartupWork::Handlers{[&] { LifeLimit::arm(ShellVerify::read(env).lifeLimit, [] {}, Timeline::system()); },
                                           [&](const std::string& owner) { notBuilt.tell(owner); }});
    // Each step must be set before the window is presented: the map handler calls work.run(), and
    // a step set after that would be missing from the measured time.
    work.set(StartupWork::Step::poolAdapting, [&] { graph.pool().beginAdapting(); });
    work.set(StartupWork::Step::shortcutHooks, [&] { graph.routeKeys(); });
    work.set(StartupWork::Step::keyMonitor, [&] { graph.routeKeys().installMonitor(); });

    // The main window: the menu bar over the hub's root view.
    Gtk::Window window;
    window.set_default_size(1180, 760);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    column->append(*Gtk::make_managed<Gtk::PopoverMenuBar>(bar.model()));
    Gtk::Widget* root = graph.build(Scenes::mainID);
    root->set_expand(true);
    column->append(*root);
    window.set_child(*column);
    // Stays at -1 if the root view is never mapped, so a printed -1.00 means that the work did not
    // run.
    double workMs = -1;
    // Mapping comes after `shown` is taken and before the first paint, so the time of this work is
    // also part of the first-frame figure. A second mapping would run the work again and overwrite
    // the time.
    root->signal_map().connect([&] {
        auto t0 = Clock_::now();
        work.run();
        workMs = elapsedMs(t0, Clock_::now());
    });
    // Holds the time of the first paint only: once `painted` is set, later frames leave `at`
    // alone.
    struct FirstPaint {
        bool painted = false;
        Clock_::time_point at;
    } first;
    // Taken before present(), so the figure includes realizing and mapping the window as well as
    // drawing it.
    auto shown = Clock_::now();
    window.present();
    // A widget has a frame clock only once it is realized, which is why this is asked after
    // present(). Without a clock no handler is connected, `painted` stays false and the first
    // frame is printed as -1.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    // The callback is a plain C function pointer and so can capture nothing; `first` reaches it
    // through the user data pointer.
    if (clock)
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                             auto* f = static_cast<FirstPaint*>(p);
                             if (!f->painted) {
                                 f->painted = true;
                                 f->at = Clock_::now();
                             }
                         }),
                         &first);
    MainQueue::runUntil([&] { return first.painted; }, 60);
    std::printf("appear-action %.2f ms (limit 30 ms)\n", workMs);
    std::printf("main-window-first-frame %.2f ms (same run)\n", first.painted ? elapsedMs(shown, first.at) : -1.0);

    // A binding change, then the rebuild that shows it.
    std::vector<double> rebuilds;
    auto& store = graph.objects().shortcuts;
    // The key alternates, "m" for i = 0, "n" for i = 1, "m" for i = 2, so each set differs from
    // the one before and every rebuild has a changed binding to show. Setting the binding happens
    // before the clock starts; only rebuild() is timed.
    for (int i = 0; i < 200; ++i) {
        store.set(ShortcutAction::nextChannel, KeyCombo{.key = i % 2 ? "n" : "m", .command = true});
        auto t0 = Clock_::now();
        bar.rebuild();
        rebuilds.push_back(elapsedMs(t0, Clock_::now()));
    }
    store.reset(ShortcutAction::nextChannel);
    // With 200 samples the median is the sorted value at index 100 and the 95th percentile the one
    // at index 190, with nine slower samples above it.
    std::printf("menu-rebuild-median %.3f ms (limit 2 ms; a frame 16.7 ms)\n", median(rebuilds));
    std::printf("menu-rebuild-p95 %.3f ms (limit 2 ms)\n", percentile(rebuilds, 0.95));

    // Watch ticks, each with the page's unchanged rate.
    MainQueue::runFor(0.2);
    int before = bar.rebuilds();
    for (int i = 0; i < 100; ++i) {
        // The position moves on by 5 with each tick, from 0 to 495, while the channel, title and
        // address stay the same.
        notifications.post(WatchProbe::tickName,
                           {{"channelID", "netflix"}, {"storeChannelID", "netflix"}, {"title", "x"},
                            {"url", "https://www.netflix.com/watch/1"}, {"currentTime", i * 5.0}, {"seconds", 5.0}});
        // Assigns the rate its own current value: a rebuild counted here comes from an assignment
        // or a tick, not from a rate that differs.
        graph.objects().rate.value = graph.objects().rate.value.get();
        // Running the loop after each tick gives deferred work a turn before the next one, so that
        // rebuilds from several ticks are less likely to merge into one and be undercounted.
        MainQueue::runFor(0.005);
    }
    // A last turn of the loop picks up rebuilds still waiting after the final tick; the difference
    // from `before` then covers the whole series.
    MainQueue::runFor(0.2);
    std::printf("rebuilds-per-100-watch-ticks %d count (limit 0)\n", bar.rebuilds() - before);
    Log::setSink(nullptr, nullptr);
    return 0;
}
