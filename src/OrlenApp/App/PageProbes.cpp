/*
 * Makes the two page probes on first use and hands them to the start-up hooks as closures. Calling
 * automation() builds neither probe; the first call of a closure does, and later calls reuse the
 * same object. Both probes borrow the graph's host, web context and sessions, and the closures
 * hold plain references to this object, so it and the graph must outlive them.
 */
#include "App/PageProbes.hpp"

#include "App/AppGraph.hpp"
#include "Channels/ChannelWebView.hpp"
#include "CommandsVerify/CommandsVerify.hpp"
#include "Platform/Log.hpp"
#include "Platform/Timeline.hpp"
#include "Platform/Process.hpp"
#include "Platform/ProcessTable.hpp"
#include "Playback/NetflixHistory.hpp"
#include "PlaybackVerify/WatchLinks.hpp"
#include "PlaybackVerify/WatchLinksPage.hpp"
#include "Shell/VerificationHooks.hpp"
#include "Shell/WindowMemory.hpp"

namespace orlen {

PageProbes::PageProbes(VerificationHooks& hooks, AppGraph& graph, Defaults& defaults,
                       Glib::RefPtr<Gtk::Application> app)
    : hooks_(hooks), graph_(graph), defaults_(defaults), app_(std::move(app)) {}

// The run goes first: it holds the page reader and the hook frame.
PageProbes::~PageProbes() {
    links_.reset();
    page_.reset();
    history_.reset();
}

std::string PageProbes::userAgent() const { return ChannelWebView::userAgent(defaults_) + WatchLinksPage::agentSuffix; }

NetflixHistory& PageProbes::history() {
    if (history_) return *history_;
    NetflixHistory::Setup s;
    s.host = graph_.probeHost();
    s.time = Timeline::system();
    // The channel is looked up when the session is asked for, not here; a pool without "netflix"
    // gives null.
    s.session = [&g = graph_]() -> WebKitNetworkSession* {
        auto netflix = g.pool().lookup("netflix");
        return netflix ? g.objects().sessions.session(*netflix) : nullptr;
    };
    s.context = graph_.objects().sessions.context();
    s.userAgent = userAgent();
    history_ = std::make_unique<NetflixHistory>(std::move(s));
    return *history_;
}

// The settings are read once, at the first call: a later change of user agent or of the fresh-jar
// variable doesn't reach a run object already made.
WatchLinks& PageProbes::links() {
    if (links_) return *links_;
    WatchLinksPage::Setup s;
    s.host = graph_.probeHost();
    s.time = Timeline::system();
    s.channel = [&g = graph_](const std::string& id) { return g.pool().lookup(id); };
    s.session = [&g = graph_](const Channel& c) { return g.objects().sessions.session(c); };
    s.context = graph_.objects().sessions.context();
    s.userAgent = userAgent();
    s.freshJar = hooks_.value(WatchLinks::freshJarVariable) == "1";
    // Reads links_ when called, since it is still null here: the page is made first because the
    // run needs its fetcher. Nothing may trace before links_ is set below.
    s.trace = [this](const std::string& text) { links_->trace(text); };
    page_ = std::make_unique<WatchLinksPage>(std::move(s));

    WatchLinks::Setup w;
    w.fetch = page_->fetcher();
    // Another copy of this program: this account's processes that run the
    // same program file.
    w.otherOrlenIsRunning = [] {
        // When this program's own path can't be read, the answer is that no other copy runs.
        auto self = Process::executablePath();
        return self && !ProcessTable::othersRunning(*self).empty();
    };
    // Held against suspend and the idle session; "run done" lets it go.
    w.holdActivity = [app = app_](const std::string& reason) -> std::function<void()> {
        // Without a main window the hold is still asked for, tied to no window.
        Gtk::Window* window = WindowMemory::main();
        const guint cookie = gtk_application_inhibit(
            app->gobj(), window ? window->gobj() : nullptr,
            GtkApplicationInhibitFlags(GTK_APPLICATION_INHIBIT_SUSPEND | GTK_APPLICATION_INHIBIT_IDLE), reason.c_str());
        if (!cookie) Log::line("ORLEN_PROBE_WATCHLINKS note: the session refused to hold the machine awake");
        // Holds its own reference to the application, so it can let go without this object. A
        // cookie of 0 means the hold was refused, and there is nothing to undo.
        return [app, cookie] {
            if (cookie) app->uninhibit(cookie);
        };
    };
    w.log = [](const std::string& line) { Log::line(line); };
    links_ = std::make_unique<WatchLinks>(hooks_, std::move(w));
    return *links_;
}

StartupHooks::Automation PageProbes::automation() {
    StartupHooks::Automation a;
    a.fetchHistory = [this](std::function<void(StartupHooks::History)> done) {
        history().fetch([done](NetflixHistory::Result r) { done(StartupHooks::History{r.ok, r.note, r.payload}); });
    };
    // The web processes the run's reads shared go with its end.
    a.runWatchLinks = [this](const std::string& list) {
        // page_ is set by then, because links() makes it before the run. The results are ignored
        // here; only the end of the run matters.
        links().run(list, [this](const std::vector<WatchLinks::Found>&) { page_->letGo(); });
    };
    a.historyTag = CommandsVerify::netflixHistoryVariable;
    a.watchLinksName = CommandsVerify::watchLinksVariable;
    return a;
}

}  // namespace orlen
