#pragma once
// The Dropbox sign-in window: Dropbox's authorize page in a modal web window
// over the active window, with a web session of its own kept in one folder
// (its cookies stay, so a second sign-in finds the user still signed in to
// Dropbox's site). The redirect to "orlen://dropbox-auth" is caught when the
// page asks to go there (a server redirect included) and never loaded: it
// ends the presentation with that link. Closing the window ends it with the
// error "the window was closed".
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <webkit/webkit.h>

#include "Channels/GObjectRef.hpp"
#include "Dropbox/DropboxSignInPresenter.hpp"

namespace orlen {

class DropboxSignInWindow final : public DropboxSignInPresenter {
public:
    static constexpr const char* title = "Sign in to Dropbox";
    static constexpr const char* closedError = "the window was closed";
    static constexpr const char* replacedError = "another sign-in started";
    static constexpr int width = 560;
    static constexpr int height = 720;

    // `folder` holds the web session's data and cookies.
    explicit DropboxSignInWindow(std::filesystem::path folder);
    ~DropboxSignInWindow() override;
    DropboxSignInWindow(const DropboxSignInWindow&) = delete;
    DropboxSignInWindow& operator=(const DropboxSignInWindow&) = delete;

    void present(const std::string& page, std::function<void(Outcome)> done) override;

    // The window of the presentation open now; null when none is.
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }

    // "$XDG_DATA_HOME/Orlen/dropbox-signin".
    static std::filesystem::path standardFolder();
    // Whether `uri` is the sign-in's callback, which the window never loads.
    static bool isCallback(const std::string& uri);

private:
    WebKitNetworkSession* session();
    // Ends the presentation open now with `outcome` and closes its window.
    void finish(Outcome outcome);
    static gboolean onPolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                             gpointer self);
    static gboolean onCloseRequest(GtkWindow* window, gpointer self);

    const std::filesystem::path folder_;
    GObjectRef<WebKitNetworkSession> session_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::function<void(Outcome)> done_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
