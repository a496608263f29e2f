#pragma once
// The navigation state of the main window's channels surface: which surface
// shows, which channel is open, the focused home tile, the grid's columns, the
// open page's last on-screen feedback, the history and Coming Soon covers, and
// an address the next shown page loads once.
#include <functional>
#include <optional>
#include <string>

#include "Channels/Channel.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Published.hpp"

namespace orlen {

class ChannelPresence;

// The add-site verification run (ORLEN_VERIFY_ADDSITE): when it adds the
// site, how long it waits for the page, and where it reports.
struct ChannelAddSiteRun {
    double addAfter = 2;
    double probeAfter = 25;
    std::string reportPath = "/tmp/orlen-addsite.txt";
};

class ChannelState : public Observable {
public:
    using AddSiteRun = ChannelAddSiteRun;

    // `presence` (the shared one when null) is brought up to date after the
    // add-site run adds its site.
    explicit ChannelState(const EnvMap& environment = Environment::current(),
                          Defaults& defaults = Defaults::standard(), ChannelPresence* presence = nullptr,
                          AddSiteRun addSite = {});
    ~ChannelState() override { *alive_ = false; }

    Published<bool> showingChannels{this};
    Published<std::optional<Channel>> active{this};
    Published<std::optional<std::string>> cursor{this};
    int gridColumns = 3;  // written by the home grid (at least 1), not published
    Published<std::string> lastEvent{this};
    Published<bool> showingHistory{this, false};
    Published<bool> showingComingSoon{this, false};
    Published<std::optional<std::string>> pendingURL{this};

    void open(const Channel& channel);
    void home();
    void showHistory();
    void showComingSoon();

    // Starts and stops the "channel-open" usage span; set while diagnostics run.
    std::function<void(const std::string& event)> usageStart;
    std::function<void(const std::string& event)> usageStop;

    // Emitted on the main loop after home() has returned; the view pool clears
    // its active id and schedules a warm pass from it.
    sigc::signal<void()> wentHome;

    // The page on screen, set by the channel web view: answers false when no
    // channel page is on screen, else evaluates "window.__orlenProbe()" and
    // later calls back with the result text (nullopt when it is no string) and
    // the script error's description (empty when none).
    using ProbeResult = std::function<void(std::optional<std::string> result, std::string error)>;
    std::function<bool(const std::string& script, ProbeResult done)> pageProbe;

    // True when the surface starts on the channels: ORLEN_VERIFY_SURFACE when
    // set, else the "orlen.defaultSurface" preference, reads "channels", or
    // neither is there.
    static bool startsOnChannels(const EnvMap& environment, const std::optional<std::string>& preference);

    // The four-line add-site report.
    static std::string addSiteReport(const Channel& site, const std::optional<std::string>& probe,
                                     const std::string& error, const std::string& blockerStatus, bool blocking);

private:
    void runAddSite(const std::string& raw);
    // The channels surface with the history or Coming Soon screen over it.
    void cover(bool history, bool comingSoon);

    Defaults& defaults_;
    ChannelPresence* presence_;
    AddSiteRun addSite_;
    ScopedTimer addTimer_;
    ScopedTimer probeTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
