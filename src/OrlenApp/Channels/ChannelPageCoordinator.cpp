/*
 * Runs one channel's web page: it answers the page's navigation and window requests, follows its
 * loads, turns failures into the card's state and acts on messages its scripts post. WebKit's
 * signals reach static handlers that carry the coordinator as a raw pointer, so the destructor has
 * to disconnect them. Work put off to the main queue holds a weak pointer instead and does nothing
 * once the coordinator is gone. The page owns the coordinator and the coordinator refers weakly to
 * the page. The load flags, the failure and the popup map are shared by the handlers, so their
 * order within one load matters.
 */
#include <cmath>

#include "ChannelModel/ChannelState.hpp"

#include "Channels/ChannelPageServices.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/NavigationRule.hpp"
#include "Channels/PageMessage.hpp"
#include "Channels/ChannelObjects.hpp"
#include "Channels/NetworkReach.hpp"
#include "Channels/ProtectedVideo.hpp"
#include "Channels/SignInPopupRule.hpp"
#include "Channels/WatchProbe.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/AppendFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Shell/Television.hpp"
#include "ChannelModel/WatchReports.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace orlen {

namespace {
// The application's main window when a page's own is not known: the active
// window, else the first visible one that is no sign-in window.
GtkWindow* firstWindow() {
    // The list hands out a new reference with each item, dropped at once in both loops. The window
    // returned is therefore borrowed: a caller that keeps it beyond the current step must take its
    // own reference.
    GListModel* windows = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0, n = g_list_model_get_n_items(windows); i < n && !found; ++i) {
        auto* w = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
        if (gtk_window_is_active(w)) found = w;
        g_object_unref(w);
    }
    // Reached with nothing found when no window of the application is active, for example while
    // another program has the focus. The title compared here is the one onCreate gives its
    // windows, so the two texts must change together.
    for (guint i = 0, n = g_list_model_get_n_items(windows); i < n && !found; ++i) {
        auto* w = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
        if (gtk_widget_get_visible(GTK_WIDGET(w)) && g_strcmp0(gtk_window_get_title(w), "Sign in") != 0) found = w;
        g_object_unref(w);
    }
    return found;
}
}  // namespace

// No shared pointer owns the object yet while it is being constructed, so weak_from_this cannot
// work here. That is why the network handler captures `this` and is disconnected in the
// destructor, and why the tie to the page waits for attach.
ChannelPageCoordinator::ChannelPageCoordinator(ChannelState& s, ChannelPageServices& services, Keeper keeper)
    : state(s), services(services), signInHosts(SignInPopupRule::hosts()), keeper_(std::move(keeper)) {
    g_weak_ref_init(&web_, nullptr);
    networkBack_ = services.network.cameBack.connect([this] { networkBack(); });
}

// Every handler here was connected with the raw `this`, so all are removed before the members go.
// The page may already be gone, in which case the weak reference reads null and there is nothing
// to disconnect. A popup's handlers come off before its window is destroyed, because the map's key
// is a bare pointer to a view that the window keeps alive.
ChannelPageCoordinator::~ChannelPageCoordinator() {
    networkBack_.disconnect();
    watchTimer_.cancel();
    if (WebKitWebView* page = web()) g_signal_handlers_disconnect_by_data(page, this);
    if (manager_) g_signal_handlers_disconnect_by_data(manager_.get(), this);
    for (auto& [view, window] : popups_) {
        g_signal_handlers_disconnect_by_data(view, this);
        gtk_window_destroy(window.get());
    }
    g_weak_ref_clear(&web_);
}

// Getting a weak reference yields a strong one, which is released again before returning. The
// pointer is borrowed: use it at once, and ask again in any callback that runs later, since the
// page may be gone by then.
WebKitWebView* ChannelPageCoordinator::web() const {
    GObject* o = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&web_)));
    if (!o) return nullptr;
    g_object_unref(o);
    return WEBKIT_WEB_VIEW(o);
}

// A page kept loaded but placed in no window has no root widget. Open times and the watch poll use
// this to tell a shown page from one that is merely held ready.
bool ChannelPageCoordinator::inWindow(WebKitWebView* web) {
    return web && gtk_widget_get_root(GTK_WIDGET(web)) != nullptr;
}

std::filesystem::path ChannelPageCoordinator::keyEventsFile(const std::filesystem::path& support) {
    return support / "key-events.log";
}

// Call it once the coordinator is owned by a shared pointer; otherwise the lock below fails and
// the page does not keep its coordinator. The ownership runs one way, from page to coordinator,
// because a strong reference back would be a cycle that frees neither.
void ChannelPageCoordinator::attach(WebKitWebView* page, WebKitUserContentManager* manager) {
    g_weak_ref_set(&web_, page);
    // The page keeps its coordinator (its message handler) for as long as it lives.
    if (auto self = weak_from_this().lock())
        g_object_set_data_full(G_OBJECT(page), "orlen-coordinator", new std::shared_ptr<ChannelPageCoordinator>(self),
                               [](gpointer p) { delete static_cast<std::shared_ptr<ChannelPageCoordinator>*>(p); });
    // Kept so that the destructor can still disconnect from the manager when the page has gone
    // first.
    manager_ = GObjectRef<WebKitUserContentManager>::retain(manager);
    g_signal_connect(manager, "script-message-received::orlen", G_CALLBACK(onMessage), this);
    // Failure and termination signals are connected for the channel's page alone. A sign-in window
    // shares the policy and create handlers, so trouble in it does not raise the page's card.
    connectView(page);
    g_signal_connect(page, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(page, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(page, "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), this);
    g_signal_connect(page, "web-process-terminated", G_CALLBACK(onTerminated), this);
}

void ChannelPageCoordinator::connectView(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(onPolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
}

// Navigation policy -----------------------------------------------------------

gboolean ChannelPageCoordinator::onPolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<ChannelPageCoordinator*>(data);
    // A response decision is not a navigation decision, so it must leave before the cast below.
    // FALSE hands it to WebKit's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::string url = uri ? uri : "";
    bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // Whether a sign-in window is open is part of the question, so the same address can get
    // another answer while popups_ holds an entry.
    switch (NavigationRule::decide(url, newWindow, !self->popups_.empty())) {
        case NavigationRule::Answer::allow:
        case NavigationRule::Answer::allowInPage:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationRule::Answer::loadHereCancel:
            // The pending request is dropped first and the address then loaded afresh in the view
            // that asked, so that the start page time-out applies to it.
            webkit_policy_decision_ignore(decision);
            ChannelWebView::load(view, url, self->services.objects.startPageTimeout);
            return TRUE;
        case NavigationRule::Answer::refuse:
            Log::line("ORLEN_CHANNEL refused non-web navigation: " + url);
            webkit_policy_decision_ignore(decision);
            return TRUE;
    }
    return FALSE;
}

// Sign-in windows ---------------------------------------------------------------

GtkWidget* ChannelPageCoordinator::onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<ChannelPageCoordinator*>(data);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::string url = uri ? uri : "";
    // Only an address on the sign-in hosts gets a window of its own. Anything else is loaded in
    // the asking view, and returning null tells WebKit that no new view was made.
    bool signIn = SignInPopupRule::isSignIn(url, self->signInHosts);
    Log::line("ORLEN_CHANNEL window.open -> " + url + " (" + (signIn ? "popup" : "in tile") + ")");
    if (!signIn) {
        ChannelWebView::load(view, url, self->services.objects.startPageTimeout);
        return nullptr;
    }
    // Shares the page's session, settings, scripts and message handler.
    auto* popup = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, nullptr));
    gtk_widget_set_size_request(GTK_WIDGET(popup), 520, 680);
    gtk_accessible_update_property(GTK_ACCESSIBLE(popup), GTK_ACCESSIBLE_PROPERTY_LABEL, "Sign in", -1);
    // The window is built here but not shown: WebKit emits ready-to-show when the new view is due
    // on screen, and onReadyToShow brings the window up then.
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Sign in");
    gtk_window_set_default_size(GTK_WINDOW(window), 520, 680);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    // Closing it by hand only hides it; the page closes it for good.
    gtk_window_set_hide_on_close(GTK_WINDOW(window), TRUE);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(popup));
    // The asking view may be out of any window, or may itself be a popup. With a window above it,
    // the sign-in window stays over that one and is destroyed along with it.
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    if (root && GTK_IS_WINDOW(root)) {
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(root));
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }
    // From here on the map holds a reference to the window, and onPolicy counts a sign-in as open.
    // The entry goes when the popup's page closes itself; hiding the window by hand leaves it in
    // place.
    self->popups_.emplace(popup, GObjectRef<GtkWindow>::retain(GTK_WINDOW(window)));
    self->connectView(popup);
    g_signal_connect(popup, "ready-to-show", G_CALLBACK(onReadyToShow), self);
    g_signal_connect(popup, "close", G_CALLBACK(onClose), self);
    g_signal_connect(popup, "load-changed", G_CALLBACK(onLoadChanged), self);
    // WebKit loads the requested address into the returned view itself, so no load is started
    // here.
    return GTK_WIDGET(popup);
}

void ChannelPageCoordinator::onReadyToShow(WebKitWebView* popup, gpointer data) {
    auto* self = static_cast<ChannelPageCoordinator*>(data);
    auto it = self->popups_.find(popup);
    if (it != self->popups_.end()) AppActivation::activate(G_OBJECT(it->second.get()));
}

// The local reference keeps the window alive after its map entry is erased. The entry and the
// handlers go before the window is destroyed, so nothing that happens during destruction can call
// back into the coordinator or find a half-closed popup.
void ChannelPageCoordinator::onClose(WebKitWebView* popup, gpointer data) {
    auto* self = static_cast<ChannelPageCoordinator*>(data);
    auto it = self->popups_.find(popup);
    if (it == self->popups_.end()) return;
    GObjectRef<GtkWindow> window = it->second;
    self->popups_.erase(it);
    g_signal_handlers_disconnect_by_data(popup, self);
    gtk_window_set_transient_for(window.get(), nullptr);
    gtk_window_destroy(window.get());
}

// Loads ------------------------------------------------------------------------

void ChannelPageCoordinator::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<ChannelPageCoordinator*>(data);
    // Popups send their load events here too. For them just the finished event counts; starting
    // and committing change the state of the channel's own page alone.
    bool page = view == self->web();
    if (event == WEBKIT_LOAD_STARTED && page) {
        // The flags belong to one load and start over with it. The failure is left standing, so
        // the card stays up during a new try until something arrives.
        self->loadFailed_ = false;
        self->protectedLogged_ = false;
        self->committed_ = false;
    } else if (event == WEBKIT_LOAD_COMMITTED && page) {
        self->committed_ = true;
        // A page that arrived: the card goes, unless the service answered
        // with a server error in place of the page.
        WebKitWebResource* main = webkit_web_view_get_main_resource(view);
        WebKitURIResponse* response = main ? webkit_web_resource_get_response(main) : nullptr;
        // Zero stands for no response to read a status from.
        unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
        const char* uri = webkit_web_view_get_uri(view);
        if (auto cause = PageFailure::ofStatus(status)) {
            Log::line("ORLEN_CHANNEL page answered " + std::to_string(status) + ": " + (uri ? uri : ""));
            self->fail(PageFailure{*cause, int(status), uri ? uri : ""});
        } else if (self->failure.get()) {
            // An arrival without a server error ends the failure, and a later loss of the network
            // may again be followed by one automatic try.
            self->autoRetried_ = false;
            self->failure = std::nullopt;
        }
    } else if (event == WEBKIT_LOAD_FINISHED) {
        // WebKit reports a load as finished after a failure as well. loadFailed_ catches a load
        // that broke off, and the failure catches a server error found at commit; without this
        // check either would be recorded as an opened page and read for a sign-in.
        if (page && (self->loadFailed_ || self->failure.get())) return;
        self->finished(view);
    }
}

// Called for the channel's page and for sign-in windows. The open time is taken only for a view in
// a window, but signed-in detection runs for hidden pages too, so a page loaded ahead of being
// shown is still read.
void ChannelPageCoordinator::finished(WebKitWebView* view) {
    if (!channel) return;
    if (inWindow(view)) {
        recordOpenTime(shownWarm, false);
        // Both are cleared once the load is over. Until shownAt is set anew, recordOpenTime
        // returns at its first check, so another load in the same showing is not timed.
        openRecorded = false;
        shownAt.reset();
        std::weak_ptr<ChannelPageCoordinator> weak = weak_from_this();
        MainQueue::post([weak] {
            if (auto c = weak.lock(); c && c->keeper_.scheduleWarm) c->keeper_.scheduleWarm(2);
        });
    }
    // A sign-in window's page is held for the read; the channel's own page
    // holds its coordinator, so it is not: a read that comes due after the
    // page and its coordinator are gone does nothing.
    GObjectRef<WebKitWebView> popup;
    if (view != web()) popup = GObjectRef<WebKitWebView>::retain(view);
    std::weak_ptr<ChannelPageCoordinator> weak = weak_from_this();
    // The channel is copied now, so the read is credited to the channel whose page finished even
    // if the member changes before the queue gets to it.
    MainQueue::post([weak, popup, c = *channel] {
        auto self = weak.lock();
        if (!self) return;
        if (WebKitWebView* page = popup ? popup.get() : self->web()) self->services.signedIn.read(c, page);
    });
}

// Returns TRUE when the card takes over and FALSE for a cancellation. loadFailed_ is set in both
// cases, so the finished event that follows is not taken for a page that opened.
gboolean ChannelPageCoordinator::onLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                                              gpointer data) {
    auto* self = static_cast<ChannelPageCoordinator*>(data);
    self->loadFailed_ = true;
    bool timedOut = ChannelWebView::startTimedOut(view);
    auto cause = PageFailure::of(error, self->services.network.online(), timedOut);
    // The engine's own words go to the log; the card says what happened. A
    // page that never arrived is told apart from one that failed midway.
    Log::line(std::string(self->committed_ ? "ORLEN_CHANNEL nav failed: " : "ORLEN_CHANNEL page did not arrive: ") +
              (error ? error->message : "unknown error") + " (" + (error ? g_quark_to_string(error->domain) : "none") +
              " " + std::to_string(error ? error->code : 0) + (timedOut ? ", timed out" : "") + ")" +
              (cause ? std::string(" -> ") + PageFailure::name(*cause) : ""));
    // A cancellation: the engine shows no error page for it.
    if (!cause) return FALSE;
    // The card stands in for the engine's error page.
    if (self->committed_) self->services.failures.pageFailed();
    // Status 0 says that no HTTP status lies behind this failure. An address that is missing is
    // filled in by fail().
    self->fail(PageFailure{*cause, 0, uri ? uri : ""});
    return TRUE;
}

// The cause is known from the signal itself, so PageFailure::of is not asked. As with other pages
// that failed before commit, the diagnostics count is left alone. TRUE tells WebKit that the
// failure has been dealt with.
gboolean ChannelPageCoordinator::onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                             gpointer data) {
    auto* self = static_cast<ChannelPageCoordinator*>(data);
    self->loadFailed_ = true;
    Log::line("ORLEN_CHANNEL page did not arrive: the certificate of " + std::string(uri ? uri : "") +
              " could not be checked (flags " + std::to_string(unsigned(errors)) + ") -> insecure");
    self->fail(PageFailure{PageFailure::Cause::insecure, 0, uri ? uri : ""});
    return TRUE;
}

// The view outlives its web process, and a new load starts another one, so the card's retry works
// here as well. The failure alone is enough to make a late finished event be ignored; loadFailed_
// is not needed.
void ChannelPageCoordinator::onTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
    auto* self = static_cast<ChannelPageCoordinator*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                           : "was ended";
    const char* uri = webkit_web_view_get_uri(view);
    Log::line(std::string("ORLEN_CHANNEL web process ") + why + ": " + (uri ? uri : ""));
    self->services.failures.pageFailed();
    self->fail(PageFailure{PageFailure::Cause::stopped, 0, uri ? uri : ""});
}

// All causes come together here. A failure without an address gets the channel's start address, so
// that loadAgain has something to load; with no channel either, the address stays empty.
void ChannelPageCoordinator::fail(PageFailure f) {
    if (f.url.empty() && channel) f.url = channel->startURL;
    failure = std::move(f);
}

void ChannelPageCoordinator::retry() {
    // The user's own try makes a new card: it may try once by itself again.
    autoRetried_ = false;
    loadAgain();
}

// Picks the address in order: the failure's own, then the view's current one, then the channel's
// start address. The failure comes first because a page that did not arrive may have left the view
// at an earlier address. The failure is not cleared here; that happens when the new load commits.
void ChannelPageCoordinator::loadAgain() {
    WebKitWebView* page = web();
    if (!page) return;
    std::string url = failure.get() ? failure.get()->url : "";
    if (url.empty()) {
        const char* current = webkit_web_view_get_uri(page);
        url = current && *current ? current : (channel ? channel->startURL : "");
    }
    Log::line("ORLEN_CHANNEL trying again: " + url);
    ChannelWebView::load(page, url, services.objects.startPageTimeout);
}

// Tries once by itself per failure, and only when being offline was the cause. For example, the
// network returns, the flag is set and the page is loaded; if that load fails offline too, the
// next return does nothing until the user retries or a page arrives.
void ChannelPageCoordinator::networkBack() {
    const auto& f = failure.get();
    if (!f || f->cause != PageFailure::Cause::offline || autoRetried_) return;
    // Set before loading, so a failure of this very try already finds it set.
    autoRetried_ = true;
    Log::line("ORLEN_CHANNEL the network is back: trying the page again");
    loadAgain();
}

// Page messages -----------------------------------------------------------------

namespace {
// The posted value as JSON; numbers that are not finite stay NaN so a rate
// of NaN or Infinity is told from a missing one.
nlohmann::json bodyOf(JSCValue* value) {
    // The text is allocated for the caller and freed after parsing. Parsing runs without
    // exceptions: bad text gives a discarded value, which is turned into null, so callers need no
    // handler.
    char* text = jsc_value_to_json(value, 0);
    nlohmann::json body = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    g_free(text);
    if (body.is_discarded()) body = nullptr;
    if (body.is_object() && jsc_value_is_object(value) && jsc_value_object_has_property(value, "value")) {
        JSCValue* v = jsc_value_object_get_property(value, "value");
        // JSON has no NaN or Infinity and writes them as null. A posted {"value": Infinity} thus
        // arrives as {"value": null}; the original script value is looked at again, and NaN is put
        // in its place.
        if (jsc_value_is_number(v) && !std::isfinite(jsc_value_to_double(v))) body["value"] = NAN;
        g_object_unref(v);
    }
    return body;
}
}  // namespace

void ChannelPageCoordinator::onMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* self = static_cast<ChannelPageCoordinator*>(data);
    // Stays null while the page is in no window. The full screen case in receive then looks for a
    // window itself.
    GtkWindow* window = nullptr;
    if (WebKitWebView* page = self->web()) {
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page));
        if (root && GTK_IS_WINDOW(root)) window = GTK_WINDOW(root);
    }
    self->receive(bodyOf(value), window);
}

void ChannelPageCoordinator::receive(const nlohmann::json& body, GtkWindow* window) {
    // The protected-video message is taken out before decoding, since PageMessage is not asked
    // about it. A key system that is missing or not a string becomes an empty one.
    if (body.is_object()) {
        auto action = body.find("action");
        if (action != body.end() && *action == "protected") {
            auto ks = body.find("keySystem");
            protectedVideo(ks != body.end() && ks->is_string() ? ks->get<std::string>() : "");
            return;
        }
    }
    PageMessage m = PageMessage::decode(body);
    // State that others watch is changed from the main queue, after WebKit's callback has
    // returned. The values are copied into each posted step, because `m` and `body` are gone by
    // the time it runs.
    std::weak_ptr<ChannelPageCoordinator> weak = weak_from_this();
    switch (m.kind) {
        case PageMessage::Kind::ignored: return;
        case PageMessage::Kind::rate: handleRate(m); return;
        case PageMessage::Kind::osd: {
            MainQueue::post([weak, text = m.text] {
                if (auto c = weak.lock()) c->state.lastEvent = text;
            });
            Log::line("ORLEN_CHANNEL key: " + PageMessage::oneLine(m.text));
            return;
        }
        case PageMessage::Kind::watching: {
            // A report needs a channel to belong to; without one it is dropped. The copy below
            // fixes the channel as of the message's arrival.
            if (!channel) return;
            MainQueue::post([weak, c = *channel, title = m.title, url = m.url] {
                if (auto self = weak.lock()) self->services.watching.note(c, title, url);
            });
            return;
        }
        case PageMessage::Kind::fullscreen: {
            // The reference keeps the window object valid until the posted step has run, even if
            // the window is closed in between.
            GObjectRef<GtkWindow> held = GObjectRef<GtkWindow>::retain(window);
            bool on = m.on;
            MainQueue::post([weak, held, on] {
                auto self = weak.lock();
                if (!self) return;
                Television* television = &self->services.television;
                GtkWindow* target = held ? held.get() : firstWindow();
                if (!target) return;
                // Read when the step runs, not when the message came, so that quick on and off
                // messages each see what the one before did. A request to enter is ignored if the
                // window is already full screen, and one to leave if in-window full screen is not
                // active.
                bool active = television->inPlaceActive();
                if (on) {
                    if (!active && !gtk_window_is_fullscreen(target)) television->enterInPlace(target);
                } else if (active) {
                    // The page has already left its own full screen.
                    television->exitInPlace(target, true);
                }
            });
            Log::line(std::string("ORLEN_CHANNEL page full screen: ") + (on ? "on" : "off"));
            return;
        }
        case PageMessage::Kind::doubletoggle: {
            Log::line("ORLEN_DOUBLETOGGLE " + PageMessage::oneLine(m.host) + " " + PageMessage::oneLine(m.ring));
            AppendFile::append(keyEventsFile(services.objects.support), PageMessage::keyEventLine(services.clock.wall(), m.host, m.ring),
                               {.cap = keyEventsCap});
            return;
        }
        case PageMessage::Kind::log:
            Log::line("ORLEN_CHANNEL page: " + PageMessage::oneLine(m.text));
            return;
    }
}

void ChannelPageCoordinator::handleRate(const PageMessage& m) {
    // A rate of NaN or Infinity ends here and the shared value keeps its last finite rate.
    if (!m.rateFinite) {
        Log::line("ORLEN_RATE ignored: not a finite rate");
        return;
    }
    // The log shows two decimals while the shared reading gets the full number: 1.333 is logged as
    // 1.33. snprintf cuts an enormous rate to the buffer's 63 characters.
    char buf[64];
    std::snprintf(buf, sizeof buf, "ORLEN_RATE received %.2f", m.rate);
    Log::line(buf);
    double rate = m.rate;
    MainQueue::post([weak = weak_from_this(), rate] {
        if (auto self = weak.lock()) self->services.objects.rate.value = rate;
    });
}

// Protected video ---------------------------------------------------------------

void ChannelPageCoordinator::checkKeySystems(std::function<void()> then) {
    // The answer is kept in the shared reading, so once one page has it no other asks. `then` runs
    // at once if the answer is known, be it yes or no, or if there is no page; otherwise it runs
    // when the script answers, and not at all if the coordinator has gone. An answer that cannot
    // be read is not stored, so the next call asks again.
    auto& reading = services.objects.protectedVideo;
    WebKitWebView* page = web();
    if (reading.keySystemsAvailable.get() || !page) {
        then();
        return;
    }
    ChannelWebView::callAsync(page, ProtectedVideo::availabilityBody(), ProtectedVideo::availabilityWorld,
                              [weak = weak_from_this(), then = std::move(then)](const ChannelWebView::ScriptAnswer& answer) {
                                  auto self = weak.lock();
                                  if (!self) return;
                                  if (auto any = ProtectedVideo::anyAvailable(answer.string()))
                                      self->services.objects.protectedVideo.keySystemsAvailable = *any;
                                  then();
                              });
}

void ChannelPageCoordinator::protectedVideo(const std::string&) {
    // One report per load is enough; the flag is cleared when the page starts its next load.
    if (!channel || protectedLogged_) return;
    std::weak_ptr<ChannelPageCoordinator> weak = weak_from_this();
    // Several messages can pass the check above while the script's answer is pending, so the flag
    // and the channel are checked again inside.
    checkKeySystems([weak] {
        auto c = weak.lock();
        if (!c || !c->channel || c->protectedLogged_) return;
        auto& reading = c->services.objects.protectedVideo;
        // Compared with true on purpose: an answer that is still unset counts as unavailable, the
        // same as a no.
        if (reading.keySystemsAvailable.get() == true) return;
        c->protectedLogged_ = true;
        Log::line("ORLEN_CHANNEL protected video unavailable: " + c->channel->id);
        // Works on a copy and assigns it back only when the id is new, so repeated reports for one
        // channel leave the shared set untouched.
        auto ids = reading.unavailable.get();
        if (ids.insert(c->channel->id).second) reading.unavailable = ids;
    });
}

// Watch poll --------------------------------------------------------------------

void ChannelPageCoordinator::startWatchPoll() {
    std::weak_ptr<ChannelPageCoordinator> weak = weak_from_this();
    // Returning true keeps the timer going and false ends it. It ends by itself once the page
    // leaves its window, so the poll has to be started again when the page is next shown.
    watchTimer_ = MainQueue::every(pollSeconds, [weak] {
        auto c = weak.lock();
        if (!c) return false;  // the page and its coordinator are gone
        WebKitWebView* page = c->web();
        if (!page || !inWindow(page)) return false;
        c->probe();
        return true;
    });
}

// The caller must have checked that the page exists. The script's answer comes later, by which
// time the coordinator may be gone, hence the weak pointer.
void ChannelPageCoordinator::probe() {
    std::weak_ptr<ChannelPageCoordinator> weak = weak_from_this();
    ChannelWebView::evaluate(web(), "window.__orlenProbe()", [weak](const ChannelWebView::ScriptAnswer& answer) {
        if (auto c = weak.lock()) c->probed(answer.string());
    });
}

void ChannelPageCoordinator::probed(std::optional<std::string> answer) {
    // An answer that cannot be read changes nothing; it is not taken to mean that playing has
    // stopped.
    auto probe = WatchProbe::read(answer);
    if (!probe) return;
    bool playing = WatchProbe::playing(*probe);
    // Stamped at once, for playing and not playing alike, while the rest waits for the main queue.
    // The keeper hears both states too, but a watch tick is posted only for a playing video with a
    // channel to credit.
    services.liveWork.noteWatching(playing);
    std::weak_ptr<ChannelPageCoordinator> weak = weak_from_this();
    MainQueue::post([weak, playing, probe = *probe] {
        auto c = weak.lock();
        if (!c) return;
        if (c->keeper_.noteWatching) c->keeper_.noteWatching(playing);
        if (playing && c->channel)
            c->services.notifications.post(WatchProbe::tickName, WatchProbe::tick(*c->channel, probe));
    });
}

// Open time ---------------------------------------------------------------------

void ChannelPageCoordinator::recordOpenTime(bool warm, bool alreadyComplete) {
    // Times one showing at most once: there must be a time it was shown, no earlier record and a
    // channel to name.
    if (!shownAt || openRecorded || !channel) return;
    openRecorded = true;
    // Seconds from the monotonic clock, so a change of the wall clock does not disturb them.
    // Fractions of a millisecond are cut off: shown at 12.5 and finished at 13.75 gives ms=1250.
    long ms = static_cast<long>((services.clock.monotonic() - *shownAt) * 1000.0);
    std::string line = "ORLEN_OPEN " + channel->id + " ms=" + std::to_string(ms) + " warm=" + (warm ? "true" : "false") +
                       " complete_on_show=" + (alreadyComplete ? "true" : "false");
    Log::line(line);
    if (!services.openTimes.empty()) AppendFile::append(services.openTimes, line + "\n");
}

}  // namespace orlen
