#pragma once
// Every live channel page of the process: the one on screen, pages kept from
// earlier visits and pages loaded hidden ahead of use (warming), within the
// capacity of the warm level in force. Two channels that share one sign-in
// never live at once. Writes one log line per decision ("ORLEN_WARM ",
// "ORLEN_JAR "). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include "ChannelModel/Channel.hpp"
#include "Channels/GObjectRef.hpp"
#include "Channels/WarmPlan.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

class ChannelState;
class ChannelPageCoordinator;
class MachineConditions;
class PageOnScreen;
struct ChannelPageServices;

class ChannelViewPool {
public:
    struct Entry {
        GObjectRef<WebKitWebView> web;
        std::shared_ptr<ChannelPageCoordinator> coordinator;
        double loadedAt = 0;  // seconds since 1970 of the last start-page request
        bool warmedHidden = false;
    };

    // What the pool reads of the world; the others default to the system's
    // (the pages built with the services' channel objects, the machine's
    // conditions with their presence on home).
    struct Setup {
        std::shared_ptr<Clock> clock;  // required: when pages were loaded and kept
        Defaults* defaults = nullptr;  // required: the preferences the pages read and write
        std::function<std::optional<Channel>(const std::string& id)> lookup;
        std::function<WarmConditions()> conditions;
        std::function<bool()> appActive;
        std::function<GObjectRef<WebKitWebView>(const Channel&, ChannelPageCoordinator&)> build;
        std::function<void(WebKitWebView*, const std::string& url)> load;
        // Frees the memory caches of a page kept off screen.
        std::function<void(WebKitWebView*)> release;
        std::function<MainQueue::Timer(double seconds, std::function<void()>)> after;
        // What one page's web process holds now (MB), absent when none runs.
        std::function<std::optional<double>()> measure;
    };

    // Every page the pool makes gets `services`, which outlive the pool.
    ChannelViewPool(ChannelPageServices& services, Defaults& defaults, std::shared_ptr<Clock> clock);
    ChannelViewPool(ChannelPageServices& services, Setup setup);
    ~ChannelViewPool();
    ChannelViewPool(const ChannelViewPool&) = delete;
    ChannelViewPool& operator=(const ChannelViewPool&) = delete;


    // Evaluates `script` in the web view of every pooled page, visible or
    // warmed, without waiting for a result (fresh key bindings).
    void evaluateInAll(const std::string& script);

    // Follows the navigation state's returns home: the page shown is
    // forgotten and a warm pass comes 2 s later. entry() follows the state it
    // is given; warmed pages are made with it.
    void follow(ChannelState& state);
    // The state followed last, null before any and once it is gone.
    ChannelState* followed() const;

    // The page last handed to the screen (the services').
    PageOnScreen& onScreen() const;

    // Live pages by channel id.
    std::map<std::string, Entry> entries;
    std::optional<std::string> activeID;

    // The page of a channel: reused (its start page requested again when the
    // last request is more than 1800 s old) or built and started.
    Entry& entry(const Channel& channel, ChannelState& state);
    void noteShown(const Channel& channel);
    // Lets every live page of the store of `storeChannelID` go (the one on
    // screen too), so none writes the store's website data back while it is
    // replaced; the ids released. A later entry() builds the page afresh.
    std::vector<std::string> releaseStore(const std::string& storeChannelID);
    void scheduleWarm(double seconds);

    bool isWatching() const { return watching_; }
    // Every reading of the watch poll, unchanged values included.
    void setWatching(bool watching);

    WarmLevel storedLevel() const;
    void setStoredLevel(WarmLevel level);
    bool adapts() const;
    int idleMinutes() const;
    WarmLevel adaptedLevel() const;
    WarmLevel effectiveLevel() const;
    int capacity() const;
    void reconsider();
    // Activation changes of the application's windows and the 60 s timer.
    void beginAdapting();
    // The application became or stopped being active.
    void noteActivation();

    std::string summary() const;
    std::optional<std::string> storeOf(const std::string& id) const;
    // A channel by id, as the pool looks channels up.
    std::optional<Channel> lookup(const std::string& id) const { return setup_.lookup(id); }

    // The pages to load for `wanted`, sign-ins shared by the catalogue's
    // stores (the lookup's) counted once.
    std::vector<std::string> plan(const std::vector<std::string>& wanted, const std::optional<std::string>& activeID,
                                  const std::vector<std::string>& present) const;
    // The proportional set of this user's web content processes in megabytes
    // (their "smaps_rollup"); 0 when none runs, nullopt when the process table
    // cannot be read.
    static std::optional<long> webContentMegabytes(const std::filesystem::path& proc = "/proc");
    // The mean proportional set (MB) of the web processes that descend from
    // process `ancestor` and run as this user: what one page costs, as every
    // channel page has a web process of its own. Absent when none runs.
    static std::optional<double> webPageMegabytes(int ancestor, const std::filesystem::path& proc = "/proc");
    // The last figure measured on this process's pages (absent before any).
    std::optional<double> perPageMegabytes() const { return perPage_; }

    // A toplevel window of this process is the active one.
    static bool systemAppActive();

    static constexpr double reloadAfter = 1800;
    static constexpr double warmSpacing = 1.5;

private:
    void trim();
    void warm();
    void fire(const std::string& id);
    void releaseJarSiblings(const Channel& channel);
    // Every kept page but the one on screen that has finished loading gives
    // back its memory caches.
    void releaseHidden();
    // What the pool reads of the world, with its own measured page and the
    // number of pages it keeps off screen.
    WarmConditions conditions() const;
    Entry makeEntry(const Channel& channel, ChannelState& state, bool warmed);
    double now() const { return setup_.clock->wall(); }
    Defaults& defaults() const { return *setup_.defaults; }

    ChannelPageServices& services_;
    Setup setup_;
    std::unique_ptr<MachineConditions> machine_;  // made when first read
    bool watching_ = false;
    std::optional<double> perPage_;
    double lastEngaged_;
    std::optional<WarmLevel> lastApplied_;
    ScopedTimer warmTask_;
    ScopedTimer adaptTimer_;
    std::vector<MainQueue::Timer> fires_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    unsigned long toplevelsHandler_ = 0;
    ChannelState* followed_ = nullptr;
    sigc::connection wentHome_;
};

}  // namespace orlen
