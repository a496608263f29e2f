#pragma once
// Turns every "orlen" link handed to the application (a browser, `gio open`,
// the command launcher, a second launch) into navigation: the link grammar's
// verdict, the window brought forward, and the jump palette row the link
// names, so a link does what picking that row does. Links that come before
// the main window's content is up wait and run when it registers. A refused
// link, or one naming a channel that does not exist, shows a short notice over
// the main window. Every event is one "ORLEN_LINK " line on standard error and
// in "links.log" in the support folder. The links probe of a test instance
// sends the process its own links over the session bus and writes a report.
// Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/OrlenLink.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Shell/LaunchServices.hpp"

namespace Gtk {
class Overlay;
class Widget;
class Window;
}

namespace orlen {

class OrlenLinkRouter final : public LinkRouter {
public:
    // Where navigation links lead: the jump palette's rows over the channel
    // and shell states, registered when the main window's content appears.
    class Target {
    public:
        virtual ~Target() = default;
        // Runs the palette row with this id; false when there is none.
        virtual bool runRow(const std::string& rowID) = 0;
        // The active channel's id, for the log lines.
        virtual std::optional<std::string> activeChannel() const = 0;
        virtual bool showingChannels() const = 0;
    };

    // What the router reaches in the application above the shell.
    struct Owners {
        // The account client's look at a sign-in return; true when it took the
        // link. Empty: no account client.
        std::function<bool(const std::string& uri)> accountCallback;
        // The regular activation policy, forced, before a window comes forward.
        std::function<void()> forceRegularPolicy;
        // The main window, else the first window with content that is not a
        // player's; null when there is none.
        std::function<Gtk::Window*()> window;
        // The main window's top layer, for the notice; null without one.
        std::function<Gtk::Overlay*()> layer;
        // Some window of ours has the focus.
        std::function<bool()> active;
        // The request being handled carried an activation token or a
        // startup id.
        std::function<bool()> requestCarriesToken;
        // Brings a window up with focus (through the application's activation).
        std::function<void(Gtk::Window&)> activate;
        // The jump palette's shortcut as the user sees it ("Ctrl+K").
        std::function<std::string()> jumpChord;
        // The application's windows, for the probe's notes.
        std::function<std::vector<Gtk::Window*>()> windows;
    };

    struct Setup {
        // A headless test instance (ShellRun::headless): no window is
        // brought forward.
        bool headless = false;
        // The links probe (ShellRun::probeLinks): the links the process
        // sends itself once the main window's content is up; none: no probe.
        std::optional<std::vector<std::string>> probeLinks;
        std::filesystem::path logFile;  // required: the application's is <support>/links.log (logName)
        // required with a probe: the application's is <support>/links-probe.txt
        // (probeName), in the user's own folder rather than a shared one.
        std::filesystem::path probeReport;
        // The application's own name and object path on the session bus,
        // where probe links are sent.
        std::string busName;
        std::string objectPath;
        double activationWait = 1.0;   // seconds a link waits for activation
        double noticeSeconds = 4.0;
        double probeStart = 3.0, probeStep = 2.5, probeSendTimeout = 5.0;
    };

    static constexpr const char* logName = "links.log";
    static constexpr const char* probeName = "links-probe.txt";
    static constexpr std::uintmax_t logCap = 1 << 20;  // then one ".old" is kept

    // An activation it waits for is heard on `center`.
    // The links log is stamped by `clock`.
    OrlenLinkRouter(Owners owners, NotificationCenter& center, std::shared_ptr<Clock> clock, Setup setup);
    ~OrlenLinkRouter() override;
    OrlenLinkRouter(const OrlenLinkRouter&) = delete;
    OrlenLinkRouter& operator=(const OrlenLinkRouter&) = delete;

    // LinkRouter: links come through the application's open handler, which
    // is in place from the start.
    void registerHandler() override {}
    // A link as it came: offered to the account client, then opened.
    void handle(const std::string& uri) override;
    bool presentsWindow() const override { return true; }

    // The main window's content is up: replays what waited, starts the probe.
    void registerTarget(Target& target);
    // The content went away: navigation links wait again.
    void unregisterTarget(Target& target);

    void open(const UrlParts& url);
    void log(const std::string& line);
    void showNotice(const std::string& title, const std::string& detail);

    bool headless() const { return setup_.headless; }
    size_t pendingCount() const { return pending_.size(); }
    // The notice on screen, or null.
    Gtk::Widget* notice() const { return notice_; }

    // "2025-01-31T18:04:05Z".
    static std::string iso8601(double wall);

private:
    void bringForward();
    void showWindow();
    void startProbe(size_t queued);
    void probeNote(const std::string& label);
    void probeAppend(const std::string& line);
    void probeSend(const std::string& link);

    Owners owners_;
    NotificationCenter& center_;
    std::shared_ptr<Clock> clock_;
    Setup setup_;
    Target* target_ = nullptr;
    std::vector<UrlParts> pending_;
    Gtk::Widget* notice_ = nullptr;
    ScopedTimer noticeTimer_;
    NotificationCenter::Token activation_;
    ScopedTimer activationTimer_;
    std::vector<ScopedTimer> probeTimers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
