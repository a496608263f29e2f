/*
 * Loads the viewing-activity page in an off-screen web view and hands back the text a script reads
 * from it. fetch builds a run that holds the view, its timers and its signal handlers; a finished
 * load leads to finished, which waits before readBack asks the page, and the answer ends in
 * deliver. A run's time-out, failure or success goes through deliver too, and the first result
 * wins. Timers, signals and script answers hold the run weakly, so a late one finds it gone or
 * done.
 */
#include "Playback/NetflixHistory.hpp"

#include <vector>

#include "Channels/ChannelWebView.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlaybackScripts.hpp"
#include "Playback/ProbeWebView.hpp"

namespace orlen {

struct NetflixHistory::Run {
    std::unique_ptr<ProbeWebView> view;
    std::function<void(Result)> completion;
    bool done = false;
    bool failed = false;  // a load failed; the FINISHED that follows it is no page
    std::vector<MainQueue::Timer> timers;
    std::vector<gulong> handlers;
    // The signal callbacks capture nothing, so they reach the probe through this pointer.
    NetflixHistory* owner = nullptr;
};

NetflixHistory::NetflixHistory(Setup setup) : setup_(std::move(setup)) {}

// A run still going is dropped without calling its completion. The timers capture `this`, and the
// handlers are taken off while the view still exists.
NetflixHistory::~NetflixHistory() {
    if (!live_) return;
    for (auto& t : live_->timers) t.cancel();
    for (gulong h : live_->handlers) g_signal_handler_disconnect(live_->view->web(), h);
}

// Ends a run once. live_ is already clear when the completion is called, so that callback may
// start a new fetch at once.
void NetflixHistory::deliver(const std::shared_ptr<Run>& run, Result result) {
    if (run->done) return;
    run->done = true;
    for (auto& t : run->timers) t.cancel();
    // Only this run's own end lets the live run go.
    std::shared_ptr<Run> keep = run;
    if (live_ == run) live_.reset();
    // Moved out so that what the callback captured does not stay in the run until the posted task.
    auto completion = std::move(run->completion);
    // The view goes after this callback's own frame has returned.
    MainQueue::post([keep] {
        for (gulong h : keep->handlers) g_signal_handler_disconnect(keep->view->web(), h);
        keep->handlers.clear();
        keep->view.reset();
    });
    if (completion) completion(std::move(result));
}

void NetflixHistory::fetch(std::function<void(Result)> completion) {
    if (live_) return completion(Result{false, "already running", std::nullopt});
    // Asked for at each fetch, so a session that appears later is found by the next call.
    WebKitNetworkSession* session = setup_.session ? setup_.session() : nullptr;
    if (!session) return completion(Result{false, "no netflix channel in the catalog", std::nullopt});

    auto run = std::make_shared<Run>();
    run->owner = this;
    run->completion = std::move(completion);
    auto* content = webkit_user_content_manager_new();
    // Added before the page loads and run at document start, so the recorder is in place ahead of
    // the page's own scripts and can see their first requests.
    WebKitUserScript* recorder = webkit_user_script_new(
        PlaybackScripts::text(PlaybackScripts::historyRecorder).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, recorder);
    webkit_user_script_unref(recorder);
    ProbeWebView::Options options;
    options.context = setup_.context;
    options.session = session;
    options.content = content;
    options.userAgent = setup_.userAgent;
    options.width = 1200;
    options.height = 900;
    run->view = std::make_unique<ProbeWebView>(setup_.host, options);
    // The creating reference is dropped after the view has been built with the manager, not
    // before.
    g_object_unref(content);
    live_ = run;

    std::weak_ptr<Run> weak = run;
    // The limit counts from the fetch and covers load, wait and reading: a load that finishes at
    // 42 s would be read at 48 s, so the time-out at 45 s ends the run first.
    run->timers.push_back(setup_.time->after(limitSeconds, [this, weak] {
        if (auto r = weak.lock()) deliver(r, Result{false, "timed out after 45 s with no page load", std::nullopt});
    }));

    // The signals carry the run weakly: a view outliving its run does nothing.
    struct Hold {
        std::weak_ptr<Run> run;
    };
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    auto changed = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto r = static_cast<Hold*>(data)->run.lock();
        if (!r || r->done || event != WEBKIT_LOAD_FINISHED) return;
        // Clearing the flag swallows one FINISHED; a later load in the same view counts again.
        if (r->failed) {
            r->failed = false;
            return;
        }
        r->owner->finished(r);
    };
    auto failedLoad = +[](WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error, gpointer data) -> gboolean {
        auto r = static_cast<Hold*>(data)->run.lock();
        if (!r || r->done) return FALSE;
        r->failed = true;
        // A failure before the page started to load ends in the time-out.
        if (event == WEBKIT_LOAD_COMMITTED)
            r->owner->deliver(r, Result{false, std::string("navigation failed: ") + (error ? error->message : ""),
                                        std::nullopt});
        // Handled: no error page is loaded in its place.
        return TRUE;
    };
    // Each connection has its own Hold, freed by GLib when that handler is disconnected or the
    // view goes.
    auto free = +[](gpointer data, GClosure*) { delete static_cast<Hold*>(data); };
    WebKitWebView* web = run->view->web();
    run->handlers.push_back(
        g_signal_connect_data(web, "load-changed", G_CALLBACK(changed), new Hold{weak}, free, GConnectFlags(0)));
    run->handlers.push_back(
        g_signal_connect_data(web, "load-failed", G_CALLBACK(failedLoad), new Hold{weak}, free, GConnectFlags(0)));
    // Loading starts after both handlers are connected, so no load signal is missed.
    webkit_web_view_load_uri(web, setup_.page.c_str());
}

// Goes by the address where the load ended, after redirects. A page that finishes loading twice
// sets two read-backs; the first answer ends the run.
void NetflixHistory::finished(const std::shared_ptr<Run>& run) {
    const char* uri = webkit_web_view_get_uri(run->view->web());
    const std::string address = uri ? uri : "";
    if (address.find("/login") != std::string::npos)
        return deliver(run, Result{false, "NOT SIGNED IN: the Netflix jar redirected to " + address, std::nullopt});
    std::weak_ptr<Run> weak = run;
    run->timers.push_back(setup_.time->after(readBackDelay, [this, weak] { readBack(weak); }));
}

// `this` is used in the answer after the run is locked and found not done, which cannot be so once
// the probe is destroyed.
void NetflixHistory::readBack(const std::weak_ptr<Run>& weak) {
    auto run = weak.lock();
    if (!run || run->done) return;
    ChannelWebView::callAsync(run->view->web(), PlaybackScripts::text(PlaybackScripts::historyRead), nullptr,
                              [this, weak](const ChannelWebView::ScriptAnswer& answer) {
                                  auto r = weak.lock();
                                  if (!r || r->done) return;
                                  if (!answer.error.empty() || !answer.text)
                                      return deliver(r, Result{false, "javascript failed: " + answer.error, std::nullopt});
                                  const std::string& text = *answer.text;
                                  // The script reports its own failure as text beginning with
                                  // ERROR; it becomes both the note and the payload.
                                  if (text.starts_with("ERROR")) return deliver(r, Result{false, text, text});
                                  deliver(r, Result{true, "read one page of activity", text});
                              });
}

}  // namespace orlen
