#pragma once
// The Coming Soon screen's model: the chosen layout and filter, the selected
// day, the open detail sheet and the current feed, kept up to date with Up
// Next's followed shows and film queue and with the film arrivals; the
// household route "/comingsoon.json" with the latest snapshot; and every
// action the screen offers, each leaving its line in the verification trace.
//
// The root makes one the turn after the Up Next store. Store changes are
// folded into one rebuild 120 ms after the last of them (one follows the
// start); a rebuild also runs every 600 s (then the arrivals are refreshed
// when stale, unless verifying), at the next local midnight, and whenever the
// root calls dayMayHaveChanged() (the computer woke, the time zone changed),
// so "today" never goes stale. Main thread, except the route, which the
// library servers call on their own threads: it copies the bytes under a lock.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <sigc++/sigc++.h>

#include "ChannelModel/Channel.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoon/ComingSoonLayout.hpp"
#include "ComingSoon/ComingSoonSnapshot.hpp"
#include "ComingSoon/ComingSoonSources.hpp"
#include "ComingSoon/DayKey.hpp"
#include "ComingSoonScreen/ComingSoonTrace.hpp"
#include "MediaServe/MeshRoutes.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Published.hpp"
#include "Platform/Timeline.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/ChannelSearch.hpp"
#include "UpNext/FollowedShow.hpp"
#include "UpNext/UpNextLedgerStore.hpp"

namespace orlen {

class MacLedger;

class ComingSoonModel final : public Observable {
public:
    static constexpr const char* routePath = "/comingsoon.json";
    static constexpr const char* routeType = "application/json";
    static constexpr double debounce = 0.12;
    static constexpr double period = 600;

    // The open detail sheet: a film (its feed id), a followed show (its TMDB
    // id) or a day.
    struct Detail {
        std::variant<std::string, std::int64_t, DayKey> value;
        static Detail film(std::string id) { return Detail{std::move(id)}; }
        static Detail show(std::int64_t id) { return Detail{id}; }
        static Detail day(DayKey key) { return Detail{std::move(key)}; }
        // "film:<id>", "show:<id>", "day:yyyy-MM-dd".
        std::string id() const;
        bool operator==(const Detail&) const = default;
    };

    struct Services {
        UpNextLedgerStore& upNext;
        ArrivalsStore& arrivals;
        MacLedger& ledger;
        // The library servers' shared routes: "/comingsoon.json" is added.
        MeshRoutes& routes;
        std::shared_ptr<Timeline> time;
        // Where the layout is kept: the user's preferences, or the
        // verification suite while verifying (the root chooses).
        Defaults& layoutStore;
        // The channel of an id (the built-in catalogue, then the user's sites).
        std::function<std::optional<Channel>(const std::string&)> channelOf;
        ChannelSearch::Sites searchSites;
        // The screen calendar in the host's current zone, asked at each build.
        std::function<unicode::ZoneCalendar()> calendar;
        ComingSoonSources sources;
        ComingSoonTrace& trace;
        // The value of ORLEN_VERIFY_COMINGSOON_LAYOUT when it is set.
        std::optional<std::string> forcedLayout;
        // Opens an http or https address in the desktop's browser.
        std::function<void(const std::string&)> openInBrowser;
    };

    explicit ComingSoonModel(Services services);
    ~ComingSoonModel() override;
    ComingSoonModel(const ComingSoonModel&) = delete;
    ComingSoonModel& operator=(const ComingSoonModel&) = delete;

    Published<ComingSoonLayout> layout{this, ComingSoonLayout::agenda};
    Published<ComingSoonFilter> filter{this, ComingSoonFilter::everything};
    Published<std::optional<DayKey>> selectedDay{this};
    Published<std::optional<Detail>> detail{this};
    Published<ComingSoonFeed> feed;
    // Whether the month grid shows a chosen day in its own panel.
    bool monthPanelInline = true;
    // False when the layout was forced by the environment.
    bool persistsLayout() const { return persistsLayout_; }

    void rebuild();
    // The calendar day may have moved on (woken from sleep, a new time zone).
    void dayMayHaveChanged() { rebuild(); }
    ComingSoonSnapshot snapshot(double now) const;
    ComingSoonSnapshot::Show snapshotShow(const FollowedShow& show) const;
    std::optional<ComingSoonFeed::FilmItem> film(const std::string& id) const;
    // The household's bytes as the route serves them.
    std::string served() const;
    // The snapshots taken so far (refilters take none).
    int snapshotsTaken() const { return snapshots_; }
    int rebuilds() const { return rebuilds_; }

    // A self-test's verdict: appended to the trace while verifying, the last
    // line left as it was.
    void verdict(const std::string& text) { services_.trace.verdict(text); }
    // The trace text of the latest action; empty before any.
    const std::string& lastLine() const { return services_.trace.lastLine(); }
    // The layout text in the store the model keeps its choice in; none when unset.
    std::optional<std::string> storedLayout() const;

    void select(ComingSoonLayout next);
    void openEpisode(const ComingSoonFeed::EpisodeItem& episode, ChannelState& state);
    void openShowOnChannel(const ComingSoonFeed::ShowRow& row, ChannelState& state);
    void openShow(std::int64_t showID);
    void openFilm(const ComingSoonFeed::FilmItem& film);
    void openDay(const DayKey& day);
    void openOffer(const ComingSoonFeed::Offer& offer, const ComingSoonFeed::FilmItem& film, ChannelState& state);
    void toggleQueue(const ComingSoonFeed::FilmItem& film);
    void setWatched(const ComingSoonFeed::FilmItem& film, bool watched);

    // `address` when it is an http or https address on `channel`'s own site
    // (its start page's host without "www.", or a subdomain of it); none
    // otherwise.
    static std::optional<std::string> onChannelSite(const std::optional<std::string>& address, const Channel& channel);
    // The screen calendar in the host's current time zone (read again on
    // every call), in UTC when ICU does not know that zone.
    static unicode::ZoneCalendar hostCalendar();
    // Whether an address may go to the browser: absolute http or https.
    static bool browsable(const std::string& address);

private:
    // What the household route serves. A rebuild leaves its snapshot here
    // and the text is written when it is first asked for: most snapshots
    // are replaced before any peer reads them, and writing one (about 2 MB
    // for a hundred shows) costs more than building the feed.
    struct Wire {
        mutable std::mutex lock;
        std::string data = "{}";
        std::shared_ptr<const ComingSoonSnapshot> pending;  // newer than `data`, not yet written

        // The served text, the pending snapshot written into it first.
        std::string current();
    };

    void refilter(ComingSoonFilter next);
    void storeChanged();
    void scheduleTick();
    void scheduleMidnight();
    void openOnChannel(std::int64_t showID, const std::string& name, const std::string& channelID,
                       const std::string& prefix, const std::string& suffix, ChannelState& state);

    Services services_;
    bool persistsLayout_ = true;
    bool wroteVerifySummary_ = false;
    std::shared_ptr<const ComingSoonSnapshot> lastSnapshot_;  // shared with the wire
    std::shared_ptr<Wire> wire_ = std::make_shared<Wire>();
    std::vector<sigc::connection> bag_;
    sigc::connection keyWatch_;
    MainQueue::Timer debounce_;
    MainQueue::Timer tick_;
    MainQueue::Timer midnight_;
    int snapshots_ = 0;
    int rebuilds_ = 0;
};

}  // namespace orlen
