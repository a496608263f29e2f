#pragma once
// The watch-link run's page reader (WatchLinks' `Fetch`): one channel's rule
// page opened in a probe view (ProbeWebView) over the channel page's own
// website data, so it sees that channel's sign-in, or with the fresh-jar
// control over a store that keeps nothing; then the wait for the page's rows
// of titles, the page silenced and its links harvested and judged. Each read
// ends at the latest 60 s after its page was asked for.
//
// Web processes: the first read's view of each channel store is kept after
// its read (its page blanked), and every later read over that store is made
// as a view related to it, so it shares that view's web process instead of
// starting one; letGo() drops the kept views when the run is over. A fresh-jar
// read has a store of its own and so a process of its own. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "ChannelKeys/WatchLinkRules.hpp"
#include "ChannelModel/Channel.hpp"
#include "Channels/GObjectRef.hpp"
#include "PlaybackVerify/WatchLinks.hpp"

namespace orlen {

class Timeline;

class WatchLinksPage {
public:
    struct Setup {
        GtkWidget* host = nullptr;  // ProbeWebView::makeHost's, in the shown window
        std::shared_ptr<Timeline> time;
        // The catalogue channel of an id, none when there is no such channel.
        std::function<std::optional<Channel>(const std::string& id)> channel;
        // The website data store the channel's own page uses.
        std::function<WebKitNetworkSession*(const Channel&)> session;
        WebKitWebContext* context = nullptr;
        std::string userAgent;
        // Every read in a store of its own that holds no sign-in (the control).
        bool freshJar = false;
        // Where a rule's page is loaded from: the rule's own address unless set.
        std::function<std::string(const WatchLinkRules::Rule&)> address;
        // The run's trace (the fresh-jar line).
        std::function<void(const std::string& text)> trace;
    };

    explicit WatchLinksPage(Setup setup);
    ~WatchLinksPage();
    WatchLinksPage(const WatchLinksPage&) = delete;
    WatchLinksPage& operator=(const WatchLinksPage&) = delete;

    // One leg's page read, as WatchLinks::Fetch.
    void fetch(const std::string& id, WatchLinks::Progress progress, WatchLinks::Completion completion);
    WatchLinks::Fetch fetcher() {
        return [this](const std::string& id, WatchLinks::Progress p, WatchLinks::Completion c) {
            fetch(id, std::move(p), std::move(c));
        };
    }
    // Whether a read's page is held (the current leg's, or an abandoned one's
    // until the next read replaces it).
    bool holding() const { return slot_ && *slot_; }
    // Lets the kept views go (and with them the web processes that no read
    // holds any more); the next read over a store starts a process again.
    void letGo() { kept_.clear(); }
    // How many channel stores have a kept view.
    std::size_t keeping() const { return kept_.size(); }

    static constexpr double limitSeconds = 60;
    static constexpr double firstPoll = 6;
    static constexpr double laterPolls = 3;
    static constexpr int tries = 12;
    static constexpr long long enoughAnchors = 20;
    // Appended to the channels' user agent.
    static constexpr const char* agentSuffix = " Version/26.6 Safari/605.1.15";
    // Whether a finished load's address is a sign-in or welcome page.
    static bool signInAddress(const std::string& address);

private:
    class Delegate;

    Setup setup_;
    // The read whose page is held; each read holds this slot weakly, to let
    // itself go when it finishes.
    std::shared_ptr<std::shared_ptr<Delegate>> slot_;
    // The first read's view of each channel store; it holds the store, so
    // the key stays that store's while it is here.
    std::map<WebKitNetworkSession*, GObjectRef<WebKitWebView>> kept_;
};

}  // namespace orlen
