/*
 * Shows a web page in a modal window and waits for it to navigate to a link with the callback
 * scheme, which is then handed back as the answer. One window is open at a time, and its three
 * endings (the callback link, the user closing it, a newer request replacing it) all pass through
 * `finish`, which takes the window down and posts the outcome to the main queue. The web session
 * is built on first use and kept for later windows, with its cookies on disk.
 */
#include "DropboxSignIn/DropboxSignInWindow.hpp"

#include <system_error>
#include <utility>

#include "Dropbox/DropboxAuthorize.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {

// The window a sign-in belongs over: the active one, else the first visible one.
GtkWindow* ownerWindow(GtkWindow* except) {
    // The first pass looks for an active window and the second, run only if that found none, for a
    // visible one. `except` keeps the new sign-in window from becoming its own parent.
    GListModel* windows = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (int pass = 0; pass < 2 && !found; ++pass) {
        for (guint i = 0, n = g_list_model_get_n_items(windows); i < n && !found; ++i) {
            auto* w = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
            bool fits = w != except && (pass == 0 ? gtk_window_is_active(w) : gtk_widget_get_visible(GTK_WIDGET(w)));
            if (fits) found = w;
            // The list hands out a new reference for each item, which must be given back. The
            // returned pointer is therefore borrowed, and stays valid only while GTK keeps that
            // window.
            g_object_unref(w);
        }
    }
    return found;
}

}  // namespace

DropboxSignInWindow::DropboxSignInWindow(std::filesystem::path folder) : folder_(std::move(folder)) {}

DropboxSignInWindow::~DropboxSignInWindow() {
    *alive_ = false;
    if (window_) {
        // Both handlers carry `this` as their data, so they are cut off before the window goes; a
        // late signal would otherwise reach a destroyed object. The waiting callback is not called
        // on this path.
        g_signal_handlers_disconnect_by_data(window_, this);
        if (view_) g_signal_handlers_disconnect_by_data(view_, this);
        gtk_window_destroy(window_);
    }
}

std::filesystem::path DropboxSignInWindow::standardFolder() {
    return Environment::dataHome() / "Orlen" / "dropbox-signin";
}

// The colon is part of the comparison, so a longer scheme that merely begins with the same letters
// does not match. Case is ignored, as URI schemes are case-insensitive.
bool DropboxSignInWindow::isCallback(const std::string& uri) {
    const std::string prefix = std::string(DropboxAuthorize::callbackScheme) + ":";
    return uri.size() >= prefix.size() && g_ascii_strncasecmp(uri.c_str(), prefix.c_str(), prefix.size()) == 0;
}

WebKitNetworkSession* DropboxSignInWindow::session() {
    if (session_.get()) return session_.get();
    std::error_code ec;
    std::filesystem::create_directories(folder_ / "cache", ec);
    // Applied on each first use, so a folder that already existed is narrowed to its owner too.
    // Errors from both calls are left in `ec` and do not stop the sign-in.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
    session_ = GObjectRef<WebKitNetworkSession>::adopt(
        webkit_network_session_new(folder_.c_str(), (folder_ / "cache").c_str()));
    // Without this the session keeps its cookies in memory only.
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session_.get()),
                                                 (folder_ / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return session_.get();
}

void DropboxSignInWindow::present(const std::string& page, std::function<void(Outcome)> done) {
    // Must come before `done_` is overwritten, so that the earlier caller, and not the new one,
    // receives the replaced error.
    if (window_) finish({std::nullopt, std::string(replacedError)});
    done_ = std::move(done);
    // The network session can be set only while the view is being constructed, hence
    // `g_object_new` with the property.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session(), nullptr));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    if (GtkWindow* owner = ownerWindow(GTK_WINDOW(window))) gtk_window_set_transient_for(GTK_WINDOW(window), owner);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    window_ = GTK_WINDOW(window);
    view_ = view;
    // Connected before the load starts, so that the first navigation already passes through the
    // policy check.
    g_signal_connect(view, "decide-policy", G_CALLBACK(onPolicy), this);
    g_signal_connect(window, "close-request", G_CALLBACK(onCloseRequest), this);
    webkit_web_view_load_uri(view, page.c_str());
    // Shown in every run; brought forward with focus only where this process
    // may take it (a picture row is a tool run and may not).
    gtk_widget_set_visible(GTK_WIDGET(window_), true);
    AppActivation::activate(G_OBJECT(window_));
}

void DropboxSignInWindow::finish(Outcome outcome) {
    if (!window_) return;
    // Clearing the members first makes a second or nested call return at the top, so an outcome is
    // delivered at most once per window.
    GtkWindow* window = std::exchange(window_, nullptr);
    WebKitWebView* view = std::exchange(view_, nullptr);
    g_signal_handlers_disconnect_by_data(window, this);
    g_signal_handlers_disconnect_by_data(view, this);
    webkit_web_view_stop_loading(view);
    gtk_window_destroy(window);
    // The answer comes on a later turn, never from inside the web view's signal.
    auto done = std::exchange(done_, nullptr);
    if (!done) return;
    // The posted closure owns the callback and the outcome, and needs nothing from this object by
    // the time it runs.
    MainQueue::post([done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
}

gboolean DropboxSignInWindow::onPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<DropboxSignInWindow*>(data);
    // A response decision is not a navigation decision, so the cast below would not fit it.
    // Returning FALSE leaves the choice to WebKit's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::string link = uri ? uri : "";
    if (!isCallback(link)) {
        // A page that asks for a window of its own stays in this one.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            if (self->view_ && !link.empty()) webkit_web_view_load_uri(self->view_, link.c_str());
            return TRUE;
        }
        return FALSE;
    }
    // The callback link is an answer to read, not a page to load, so the navigation is dropped and
    // the whole link becomes the outcome.
    webkit_policy_decision_ignore(decision);
    Log::line("ORLEN_DROPBOX sign-in: the authorize page sent its answer");
    self->finish({link, std::nullopt});
    return TRUE;
}

gboolean DropboxSignInWindow::onCloseRequest(GtkWindow*, gpointer data) {
    static_cast<DropboxSignInWindow*>(data)->finish({std::nullopt, std::string(closedError)});
    // TRUE stops GTK's own close handling, since `finish` has already destroyed the window.
    return TRUE;
}

}  // namespace orlen
