#pragma once
// How the channels appear on home, the sidebar rail and every other channel
// list: the home order, the channels the user hid, the channels folded under
// their parent (nested), the hidden-by-default channels shown by hand, and the
// channels that read as signed in. Every choice is saved at once.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChannelKeys/HomeOrder.hpp"
#include "ChannelModel/Channel.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Published.hpp"
#include "SignInSync/SignInProvenance.hpp"

namespace orlen {

// One cookie of a channel's website data store.
struct StoreCookie {
    std::string domain;  // as stored, possibly with a leading "."
    std::string name;
    std::string value;
};

// The cookies of one website data store, read without blocking; the answer
// comes on the main loop (an empty list when the store cannot be read).
class CookieJar {
public:
    virtual ~CookieJar() = default;
    virtual void readAll(std::function<void(std::vector<StoreCookie>)> done) = 0;
};

// What a lost sign-in's event line tells of the view pool at that moment.
struct PoolNote {
    std::string warmLevel;  // "light", "balanced" or "media"
    std::string summary;
};

class ChannelPresence : public Observable {
public:
    // Where live readings record lost sign-ins and what time they read.
    struct LiveSetup {
        // The application's is <support>/signin-events.log (eventLogName);
        // empty: a lost sign-in is logged only.
        std::filesystem::path eventLog;
        std::shared_ptr<Clock> clock;    // required: when a sign-in was lost
    };
    // What a verification run changes (ChannelModelVerify reads it).
    struct Verification {
        bool showHubs = false;  // every channel hidden by default counts as shown by hand
        bool instance = false;  // live readings change `signedIn` only
    };

    ChannelPresence(Defaults& defaults, Verification verification, LiveSetup live);
    ~ChannelPresence() override;


    Published<std::set<std::string>> signedIn{this};
    // Saved on every assignment as ChannelModelSettings::channelOrder,
    // channelHidden and channelNested (the last two sorted).
    Published<std::vector<std::string>> order{this};
    Published<std::set<std::string>> hiddenIDs{this};
    Published<std::set<std::string>> nested{this};
    // Every channel hidden by default counts as shown by hand (Verification::showHubs).
    const bool showHubsForVerify;

    // Every channel of the home order in display order (nested channels right
    // after their parent).
    std::vector<Channel> ordered() const;
    // The channels shown on home, in display order.
    std::vector<Channel> visible() const;
    // The channels not shown on home, in display order. With `visible` it holds
    // every channel of `ordered` exactly once.
    std::vector<Channel> hidden() const;

    bool isNested(const Channel& channel) const;

    // Brings the home order in line with the current channels (after a site was
    // added or removed) and refreshes the signed-in state.
    void refreshCatalog();
    void show(const std::string& id);
    void hide(const std::string& id);
    // Drag reordering: `id` right before `target`, nesting or un-nesting it.
    void move(const std::string& id, const std::string& target);
    // Folds the channel under its parent and places it right after the parent.
    void nest(const std::string& id);

    // Signed-in state from the user's marks and remembered readings.
    static const std::set<std::string>& noLoginNeeded();
    void refresh();
    bool isSignedIn(const Channel& channel) const;
    bool noLogin(const std::string& id) const;

    // Reads the channel's store after a finished page load and updates the
    // remembered reading and `signedIn`: marked channels, channels that need
    // no sign-in and channels with a parent are never read. A remembered
    // sign-in that the store no longer holds is logged ("ORLEN_SIGNIN_LOST"),
    // appended to the event log and reported to the provenance record; an
    // empty store changes nothing. In a verification instance only `signedIn`
    // changes. `pool` is asked when an event line is written.
    void readLive(const Channel& channel, CookieJar& jar, std::function<PoolNote()> pool = {});
    // Whether the cookies hold a sign-in for `host`: a cookie on the host's
    // domain (label by label; every cookie when the host is empty) named as
    // one of `names`, or a generically named one with a value of 16 characters
    // or more.
    static bool decide(const std::vector<StoreCookie>& cookies, const std::string& host,
                       const std::vector<std::string>& names);
    // The last two labels of a host, or the whole host when it has fewer or is
    // an IP address.
    static std::string hostBase(const std::string& host);
    // The lost sign-in line of the event log (with its line feed).
    static std::string eventLine(double at, const std::string& id, const PoolNote& pool);
    static constexpr const char* eventLogName = "signin-events.log";
    const SignInProvenance& provenance() const { return provenance_; }

    // The known channels: built-ins, then the user's sites.
    const std::vector<Channel>& channels() const;

private:
    struct Known;
    const Known& known() const;
    std::set<std::string> shownByHand() const;
    void writeShownByHand(const std::set<std::string>& ids);
    // Off the user's hidden set and into the shown-by-hand set, or the reverse.
    void markShown(const std::string& id, bool shown);
    std::vector<Channel> pick(const std::vector<long>& positions) const;
    const std::vector<long>& orderedPositions() const;
    HomeOrder::Split currentSplit() const;

    void apply(const std::string& id, bool in);
    void liveAnswer(const Channel& channel, const std::string& host, const std::vector<std::string>& names,
                    const std::vector<StoreCookie>& cookies, const std::function<PoolNote()>& pool);

    Defaults& defaults_;
    LiveSetup live_;
    bool verifyInstance_;
    SignInProvenance provenance_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    mutable std::shared_ptr<const Known> known_;
    mutable std::optional<std::set<std::string>> shown_;
    mutable std::optional<std::vector<long>> ordered_;  // cleared when order, nested or the channels change
    std::shared_ptr<std::atomic<bool>> knownStale_;
    std::shared_ptr<std::atomic<bool>> shownStale_;
    Defaults::Token customToken_;
    Defaults::Token shownToken_;
};

}  // namespace orlen
