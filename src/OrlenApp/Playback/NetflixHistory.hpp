#pragma once
// The viewing-activity probe of a test instance: one page of the service's
// viewing activity opened off screen in the channel's own website data store
// (so it sees that channel's sign-in), read back 6 s after a finished load:
// the requests the page made, the profile, the rows and what each row carries
// besides its text. One result per run, at the latest 45 s after the start.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace orlen {

class Timeline;

class NetflixHistory {
public:
    struct Result {
        bool ok = false;
        std::string note;
        std::optional<std::string> payload;
    };

    struct Setup {
        GtkWidget* host = nullptr;  // ProbeWebView::makeHost's, in the shown window
        std::shared_ptr<Timeline> time;
        // The Netflix channel's own session; none when the catalogue has no
        // such channel.
        std::function<WebKitNetworkSession*()> session;
        WebKitWebContext* context = nullptr;
        std::string userAgent;
        // The viewing-activity page.
        std::string page = "https://www.netflix.com/viewingactivity";
    };

    explicit NetflixHistory(Setup setup);
    ~NetflixHistory();
    NetflixHistory(const NetflixHistory&) = delete;
    NetflixHistory& operator=(const NetflixHistory&) = delete;

    // Starts a run; `completion` gets its one result on the main loop. With
    // no Netflix channel, or while a run goes on ("already running"), it is
    // answered at once.
    void fetch(std::function<void(Result)> completion);
    bool running() const { return static_cast<bool>(live_); }

    static constexpr double limitSeconds = 45;
    static constexpr double readBackDelay = 6;

private:
    struct Run;
    void deliver(const std::shared_ptr<Run>& run, Result result);
    void finished(const std::shared_ptr<Run>& run);
    void readBack(const std::weak_ptr<Run>& run);

    Setup setup_;
    std::shared_ptr<Run> live_;
};

}  // namespace orlen
