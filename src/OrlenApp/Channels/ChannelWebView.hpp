#pragma once
// The channel page: one WebKit web view per channel, kept by the view pool
// between visits, with the website data of its store channel, the key-layer
// script, the channel's style sheet and, when on, the content blocker; and its
// coordinator, which keeps the page in web addresses, opens sign-in windows,
// handles the page's "orlen" messages, polls what it plays every 5 s and
// measures how long an open took. Main thread only.
//
// The channel screen shows a page like this:
//     ChannelWebView view(channel, state, pool);   // takes or builds the pooled page
//     box.append(*Glib::wrap(GTK_WIDGET(view.show())));
//     ... view.update() after every change of the state ...
// and removes the widget from its container when it leaves (the pool keeps it).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include "ChannelModel/Channel.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Channels/GObjectRef.hpp"
#include "Channels/PageFailure.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Published.hpp"

namespace orlen {

class ChannelState;
class ChannelViewPool;
struct ChannelPageServices;
struct PageMessage;

class ChannelPageCoordinator : public std::enable_shared_from_this<ChannelPageCoordinator> {
public:
    // What a page tells the pool that keeps it: a warm pass after a finished
    // navigation, and the watch poll's every reading of whether a video plays.
    // A page no pool keeps (one made on its own) is given neither.
    struct Keeper {
        std::function<void(double seconds)> scheduleWarm;
        std::function<void(bool playing)> noteWatching;
    };
    ChannelPageCoordinator(ChannelState& state, ChannelPageServices& services, Keeper keeper = {});
    ~ChannelPageCoordinator();
    ChannelPageCoordinator(const ChannelPageCoordinator&) = delete;
    ChannelPageCoordinator& operator=(const ChannelPageCoordinator&) = delete;

    ChannelState& state;
    ChannelPageServices& services;
    std::optional<Channel> channel;
    std::optional<double> shownAt;  // monotonic seconds
    bool shownWarm = false;
    bool openRecorded = false;
    double pollSeconds = 5.0;
    // Hosts whose new-window requests open a "Sign in" window.
    std::vector<std::string> signInHosts;

    // The page, or null once it is gone.
    WebKitWebView* web() const;
    // Connects the page's signals; called by ChannelWebView::build.
    void attach(WebKitWebView* web, WebKitUserContentManager* manager);

    // (Re)starts the 5 s watch poll.
    void startWatchPoll();
    bool watchPollRunning() const { return watchTimer_.active(); }
    void recordOpenTime(bool warm, bool alreadyComplete);

    // A message body as the page posted it ("orlen" handler).
    void receive(const nlohmann::json& body, GtkWindow* window);

    // Sign-in windows that are open, by their web view.
    const std::map<WebKitWebView*, GObjectRef<GtkWindow>>& popups() const { return popups_; }

    // The last load failed and the channel's card stands in for the page
    // (no page script runs there); a load that commits clears it.
    bool showsLoadFailure() const { return failure.get().has_value(); }

    // Why the page's last load failed: the address cannot be found, the
    // service refused, did not answer or answered 5xx, the secure connection
    // could not be checked, the page's web process ended, or this computer
    // was offline. Set on every failure (a repeated one too, so a card that
    // was trying again hears of it); none once a load of the page commits.
    Published<std::optional<PageFailure>> failure;
    // Loads the failed address again (the channel's start address when no
    // address is known). An offline card does this by itself, once, when the
    // network comes back; after the user tries again, it may once more.
    void retry();

    // True while the page is put in a window (on screen).
    static bool inWindow(WebKitWebView* web);
    // The file of double-toggle reports in the `support` folder.
    static std::filesystem::path keyEventsFile(const std::filesystem::path& support);
    static constexpr std::uintmax_t keyEventsCap = 1 << 20;

private:
    static gboolean onPolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void onReadyToShow(WebKitWebView*, gpointer);
    static void onClose(WebKitWebView*, gpointer);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean onTlsFailed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
    static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    void fail(PageFailure failure);
    void loadAgain();
    void networkBack();
    static void onMessage(WebKitUserContentManager*, JSCValue*, gpointer);

    void connectView(WebKitWebView* view);
    void finished(WebKitWebView* view);
    void probe();
    void probed(std::optional<std::string> answer);
    void protectedVideo(const std::string& keySystem);
    void checkKeySystems(std::function<void()> then);
    void handleRate(const PageMessage& m);

    Keeper keeper_;
    GWeakRef web_{};
    GObjectRef<WebKitUserContentManager> manager_;
    ScopedTimer watchTimer_;
    std::map<WebKitWebView*, GObjectRef<GtkWindow>> popups_;
    bool loadFailed_ = false;
    bool committed_ = false;
    bool protectedLogged_ = false;
    bool autoRetried_ = false;  // the offline card's one retry when the network came back
    sigc::connection networkBack_;
};

class ChannelWebView {
public:
    using Coordinator = ChannelPageCoordinator;

    // Takes the channel's pooled page, or builds one and starts loading it.
    ChannelWebView(Channel channel, ChannelState& state, ChannelViewPool& pool);

    // Puts the page on screen: records the show with the pool (its page on
    // screen from now), loads a pending
    // link of this channel, starts the watch poll and, for a page already
    // loaded, logs the open time at once. Answers the view to show.
    WebKitWebView* show();
    // After every change of the navigation state: loads a pending link of this
    // channel on the next turn, and gives the page the keyboard focus.
    void update();

    const Channel& channel() const { return channel_; }
    const std::shared_ptr<Coordinator>& coordinator() const { return coordinator_; }

    // A configured web view that has loaded nothing yet (the caller owns the
    // returned reference), with the key bindings and the content blocker of the
    // coordinator's channel objects and its website data from `sessions`.
    static GObjectRef<WebKitWebView> build(const Channel& channel, Coordinator& coordinator,
                                           ChannelSessions& sessions, const Defaults& defaults);

    // A text as a double-quoted script string literal.
    static std::string jsString(std::string_view text);
    // The user agent: "orlen.channel.userAgent" when it is a non-empty text,
    // else the fixed Safari agent.
    static std::string userAgent(const Defaults& defaults);
    // The user's own agent is ChannelsSettings::channelUserAgent.
    // The style sheet script for the channel (its own sheet, else its
    // parent's, looked up with the user's sites of `defaults`).
    static std::optional<std::string> styleScript(const Channel& channel, const Defaults& defaults);
    // Loads an address with the page (no-op for an empty one). A page that has
    // not begun to arrive `startPageTimeout` seconds after it was asked for is
    // stopped (the channel objects' ChannelObjects::startPageTimeout).
    static void load(WebKitWebView* web, const std::string& url, unsigned startPageTimeout);
    // True while the page's newest load is one `load` stopped for its time-out.
    static bool startTimedOut(WebKitWebView* web);
    // Frees the memory caches of a page the pool has hidden (its session's).
    static void releaseCaches(WebKitWebView* web);

    // What a script evaluated in a page answered.
    struct ScriptAnswer {
        std::optional<std::string> text;  // the value as text; none for null, undefined or an error
        bool isString = false;            // the value was a string
        std::string error;                // the script error's description, empty when none
        // The text of a string answer only.
        std::optional<std::string> string() const { return isString ? text : std::nullopt; }
    };
    using Answered = std::function<void(const ScriptAnswer&)>;
    // Timers of a page out of sight run at their own pace.
    static void disableHiddenTimerThrottling(WebKitSettings* settings);
    // Evaluates `script` in the page's main frame (its own world); the answer
    // comes on the main loop.
    static void evaluate(WebKitWebView* web, const std::string& script, Answered done);
    // Runs an async function body (it may await) in the script world `world`.
    static void callAsync(WebKitWebView* web, const std::string& body, const char* world, Answered done);

private:
    Channel channel_;
    ChannelState& state_;
    ChannelViewPool& pool_;
    std::shared_ptr<Coordinator> coordinator_;
};

}  // namespace orlen
