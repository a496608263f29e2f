/*
 * Keeps the user's choices about channels and derives the display lists from them. known() joins
 * built-ins and sites into one indexed list, HomeOrder works on positions in that list, and pick()
 * turns positions back into channels. The list, the positions and the shown-by-hand set are
 * cached; settings observers merely raise flags, and the next reader rebuilds. Signed-in state
 * takes a second path: readLive() asks a cookie jar, liveAnswer() judges and remembers the answer,
 * and refresh() rebuilds the state from what is stored.
 */
#include "ChannelModel/ChannelPresence.hpp"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "ChannelKeys/SignInFreshness.hpp"
#include "ChannelKeys/UrlParts.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelModelSettings.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Platform/AppendFile.hpp"
#include "Platform/Log.hpp"

namespace orlen {

// The channel list and its lookup index, built together and never changed afterwards. The order of
// the members matters: items is made from channels and index from items, and C++ initialises
// members in the order they are declared.
struct ChannelPresence::Known {
    std::vector<Channel> channels;
    std::vector<HomeOrder::Item> items;
    HomeOrder::Index index{items};

    explicit Known(std::vector<Channel> list) : channels(std::move(list)), items(makeItems(channels)), index(items) {}
    static std::vector<HomeOrder::Item> makeItems(const std::vector<Channel>& list) {
        std::vector<HomeOrder::Item> out;
        out.reserve(list.size());
        for (auto& c : list) out.push_back({c.id, c.parentID, c.isMusic(), c.hiddenByDefault});
        return out;
    }
    // A negative position means an unknown id and gives null. The pointer is good only while this
    // Known lives, so don't keep it across a call that may rebuild the list.
    const Channel* find(const std::string& id) const {
        long p = index.find(id);
        return p < 0 ? nullptr : &channels[p];
    }
};

namespace {
// The string elements of an array preference; nullopt when the value is no array.
std::optional<std::vector<std::string>> stringArray(const Defaults& d, const Setting<SettingList>& setting) {
    auto v = setting.stored(d);
    if (!v) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v->size());
    // Elements that are no strings are skipped and the rest keep their order: ["a", 3, "b"] gives
    // a, b.
    for (auto& e : *v)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

std::set<std::string> stringSet(const Defaults& d, const Setting<SettingList>& setting) {
    auto list = stringArray(d, setting);
    return list ? std::set<std::string>(list->begin(), list->end()) : std::set<std::string>();
}

// Entries that are no booleans are dropped, so a stored 1 reads as absent, not as true.
std::map<std::string, bool> boolMap(const Defaults& d, const Setting<SettingObject>& setting) {
    std::map<std::string, bool> out;
    auto v = setting.stored(d);
    if (!v) return out;
    for (auto& [k, e] : v->items())
        if (e.is_boolean()) out[k] = e.get<bool>();
    return out;
}

nlohmann::json sortedArray(const std::set<std::string>& ids) {
    return nlohmann::json(std::vector<std::string>(ids.begin(), ids.end()));
}
}  // namespace

ChannelPresence::ChannelPresence(Defaults& defaults, Verification verification, LiveSetup live)
    : showHubsForVerify(verification.showHubs),
      defaults_(defaults),
      live_(std::move(live)),
      verifyInstance_(verification.instance),
      provenance_(defaults,
                  [&defaults](const std::string& id) {
                      // Channels that share a store resolve to the same store id here; an id the
                      // catalogue doesn't know stands for itself.
                      auto c = ChannelCatalog::channel(id, defaults);
                      return c ? c->storeChannelID() : id;
                  },
                  live_.clock),
      knownStale_(std::make_shared<std::atomic<bool>>(false)),
      shownStale_(std::make_shared<std::atomic<bool>>(false)) {
    // liveAnswer() uses the clock without a null check, so a missing one is refused here.
    if (!live_.clock) throw std::invalid_argument("ChannelPresence: no clock was given");
    // The callback holds the shared flag and not `this`, so a late notification still writes to
    // live memory. It leaves the rebuild to the next reader.
    customToken_ =
        ChannelModelSettings::customChannels.observe(defaults_, [flag = knownStale_](auto&, auto&) { *flag = true; });
    shownToken_ = ChannelModelSettings::channelShownByHand.observe(
        defaults_, [flag = shownStale_](auto&, auto&) { *flag = true; });

    const Known& k = known();
    order.set(HomeOrder::merge(
        stringArray(defaults_, ChannelModelSettings::channelOrder).value_or(std::vector<std::string>{}), k.index));
    hiddenIDs.set(stringSet(defaults_, ChannelModelSettings::channelHidden));
    // A stored empty list is a choice, nothing folded, and must stay distinct from no stored list,
    // which takes the default below.
    if (auto stored = stringArray(defaults_, ChannelModelSettings::channelNested)) {
        nested.set(std::set<std::string>(stored->begin(), stored->end()));
    } else {
        std::set<std::string> withParent;
        for (auto& c : k.channels)
            if (c.parentID) withParent.insert(c.id);
        nested.set(std::move(withParent));
    }
    // From here on every assignment is saved; the values made above are not.
    order.willSet.connect([this](const std::vector<std::string>& v) {
        // Positions depend on the order, so they are dropped with it. The signal comes before the
        // new value is in place: a reader that asks for positions in between would fill the cache
        // from the old order.
        ordered_.reset();
        ChannelModelSettings::channelOrder.write(defaults_, nlohmann::json(v));
    });
    // The cached positions stay, because hiding doesn't reorder anything; currentSplit() applies
    // the hidden set afresh on each call.
    hiddenIDs.willSet.connect([this](const std::set<std::string>& v) {
        ChannelModelSettings::channelHidden.write(defaults_, sortedArray(v));
    });
    nested.willSet.connect([this](const std::set<std::string>& v) {
        ordered_.reset();
        ChannelModelSettings::channelNested.write(defaults_, sortedArray(v));
    });
}

ChannelPresence::~ChannelPresence() = default;

const ChannelPresence::Known& ChannelPresence::known() const {
    // The flag is cleared before the sites are read, so a change that arrives during the rebuild
    // raises it again and the next call picks it up.
    if (!known_ || knownStale_->exchange(false)) {
        std::vector<Channel> list = ChannelCatalog::builtin();
        auto sites = CustomChannels::all(defaults_);
        list.insert(list.end(), std::make_move_iterator(sites.begin()), std::make_move_iterator(sites.end()));
        known_ = std::make_shared<const Known>(std::move(list));
        // Positions index the old list and are meaningless in the new one.
        ordered_.reset();
    }
    return *known_;
}

const std::vector<Channel>& ChannelPresence::channels() const { return known().channels; }

std::set<std::string> ChannelPresence::shownByHand() const {
    if (!shown_ || shownStale_->exchange(false))
        shown_ = stringSet(defaults_, ChannelModelSettings::channelShownByHand);
    return *shown_;
}

// The cached set isn't updated here: the observer on this setting marks it stale, and the next
// shownByHand() reads it back.
void ChannelPresence::writeShownByHand(const std::set<std::string>& ids) {
    ChannelModelSettings::channelShownByHand.write(defaults_, sortedArray(ids));
}

// The positions must come from the current list, as they are used as indexes without a range
// check.
std::vector<Channel> ChannelPresence::pick(const std::vector<long>& positions) const {
    const Known& k = known();
    std::vector<Channel> out;
    out.reserve(positions.size());
    for (long p : positions) out.push_back(k.channels[p]);
    return out;
}

const std::vector<long>& ChannelPresence::orderedPositions() const {
    // This call goes first because it may reset ordered_; checking the cache before it could
    // return positions of a replaced list.
    const Known& k = known();
    if (!ordered_) ordered_ = HomeOrder::ordered(order.get(), k.index, nested.get());
    return *ordered_;
}

std::vector<Channel> ChannelPresence::ordered() const { return pick(orderedPositions()); }

HomeOrder::Split ChannelPresence::currentSplit() const {
    const auto& positions = orderedPositions();
    // Called for its side effect: it fills or refreshes shown_, which is dereferenced below.
    if (!shown_ || *shownStale_) shownByHand();
    return HomeOrder::split(positions, known().index, hiddenIDs.get(), *shown_, showHubsForVerify);
}

std::vector<Channel> ChannelPresence::visible() const { return pick(currentSplit().visible); }

std::vector<Channel> ChannelPresence::hidden() const { return pick(currentSplit().hidden); }

// Being in the nested set isn't enough: a music channel whose known parent is no music channel
// stands on its own. A parent missing from the list doesn't unfold the channel.
bool ChannelPresence::isNested(const Channel& channel) const {
    if (!channel.parentID || !nested->count(channel.id)) return false;
    const Channel* parent = known().find(*channel.parentID);
    return !parent || parent->isMusic() == channel.isMusic();
}

void ChannelPresence::refreshCatalog() {
    // The assignment also saves the merged order and drops the cached positions through the
    // willSet handler.
    order = HomeOrder::merge(order.get(), known().index);
    refresh();
}

// Keeps the two sets apart for this id: afterwards it is in exactly one of them. Both are edited
// as copies, so each is saved once.
void ChannelPresence::markShown(const std::string& id, bool shown) {
    auto hiddenNow = hiddenIDs.get();
    auto byHand = shownByHand();
    if (shown) {
        hiddenNow.erase(id);
        byHand.insert(id);
    } else {
        hiddenNow.insert(id);
        byHand.erase(id);
    }
    hiddenIDs = hiddenNow;
    writeShownByHand(byHand);
}

void ChannelPresence::show(const std::string& id) {
    markShown(id, true);
    noteChange();  // the shown-by-hand set is not published itself
}

void ChannelPresence::hide(const std::string& id) { markShown(id, false); }

// Moving a channel onto itself, or using an unknown id, changes nothing. A channel with a parent
// has three outcomes: dropped on the parent it is folded, dropped on a nested sibling it is folded
// and placed before that sibling, dropped anywhere else it is unfolded and placed there.
void ChannelPresence::move(const std::string& id, const std::string& target) {
    if (id == target) return;
    auto moved = ChannelCatalog::channel(id, defaults_);
    auto onto = ChannelCatalog::channel(target, defaults_);
    if (!moved || !onto) return;
    if (moved->parentID) {
        const std::string& parent = *moved->parentID;
        if (target == parent) {
            nest(id);
            return;
        }
        auto nestedNow = nested.get();
        // Both tests are needed: the target must be folded right now, and under the same parent.
        if (isNested(*onto) && onto->parentID == parent)
            nestedNow.insert(id);
        else
            nestedNow.erase(id);
        nested = nestedNow;
    }
    // No result means there is no new order to set, so nothing is saved or announced.
    if (auto next = HomeOrder::placedBefore(order.get(), id, target)) order = *next;
}

// Without a parent there is nothing to fold under, so the call does nothing.
void ChannelPresence::nest(const std::string& id) {
    auto channel = ChannelCatalog::channel(id, defaults_);
    if (!channel || !channel->parentID) return;
    auto nestedNow = nested.get();
    nestedNow.insert(id);
    nested = nestedNow;
    if (auto next = HomeOrder::placedAfter(order.get(), id, *channel->parentID)) order = *next;
}

const std::set<std::string>& ChannelPresence::noLoginNeeded() {
    static const std::set<std::string> ids = {"tubi"};
    return ids;
}

// The "site-" prefix marks the user's own sites. A channel with a parent has no sign-in of its
// own; isSignedIn() looks at the parent's.
bool ChannelPresence::noLogin(const std::string& id) const {
    if (noLoginNeeded().count(id) || id.rfind("site-", 0) == 0) return true;
    auto c = ChannelCatalog::channel(id, defaults_);
    return c && c->parentID;
}

// The user's mark comes first, then the no-sign-in rule, then the remembered reading. A "site-"
// channel marked true therefore reads as signed in, though without the mark it would be false. The
// middle test repeats noLogin() on the channel in hand, so the two must change together.
void ChannelPresence::refresh() {
    auto marks = boolMap(defaults_, ChannelModelSettings::signedInOverride);
    auto remembered = boolMap(defaults_, ChannelModelSettings::signedInRemembered);
    // Starts from the current set, so ids outside the known channels keep their state.
    std::set<std::string> next = signedIn.get();
    for (auto& c : known().channels) {
        bool in;
        if (auto m = marks.find(c.id); m != marks.end())
            in = m->second;
        else if (c.id == "tubi" || c.id.rfind("site-", 0) == 0 || c.parentID)
            in = false;
        else
            in = remembered.count(c.id) && remembered[c.id];
        if (in)
            next.insert(c.id);
        else
            next.erase(c.id);
    }
    if (next != signedIn.get()) signedIn = next;
}

void ChannelPresence::apply(const std::string& id, bool in) {
    // count() is 0 or 1 for a set, so this leaves early when the state already matches and
    // listeners hear nothing.
    if (signedIn->count(id) == static_cast<size_t>(in)) return;
    auto next = signedIn.get();
    if (in)
        next.insert(id);
    else
        next.erase(id);
    signedIn = next;
}

std::string ChannelPresence::hostBase(const std::string& host) {
    // An address is its own base: "0.1" of 10.0.0.1 is no domain.
    if (host.find(':') != std::string::npos) return host;
    // The empty check is needed because all_of is true for an empty range.
    if (!host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return host;
    std::vector<std::string> labels;
    size_t start = 0;
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        if (dot == std::string::npos) dot = host.size();
        if (dot > start) labels.push_back(host.substr(start, dot - start));
        start = dot + 1;
    }
    if (labels.size() < 2) return host;
    return labels[labels.size() - 2] + "." + labels.back();
}

namespace {
// `inner` is `outer` or lies inside it, label by label.
bool inside(std::string_view inner, std::string_view outer) {
    // The character before the suffix must be a dot: "a.example.com" lies inside "example.com",
    // "badexample.com" doesn't.
    return inner == outer || (inner.size() > outer.size() && inner.ends_with(outer) &&
                              inner[inner.size() - outer.size() - 1] == '.');
}
}  // namespace

bool ChannelPresence::decide(const std::vector<StoreCookie>& cookies, const std::string& host,
                             const std::vector<std::string>& names) {
    const std::string base = hostBase(host);
    // A two-label host equals its base as well and is treated alike; a cookie of that very domain
    // still passes the second test below.
    const bool address = base == host;  // an IP address or a one-label host: nothing lies around it
    bool hit = false;
    for (auto& c : cookies) {
        std::string_view d = c.domain;
        if (!d.empty() && d.front() == '.') d.remove_prefix(1);
        // Relevant: the host lies in the cookie's domain, or the domain in the
        // host's base ("notnetflix.com" is not netflix.com's).
        bool relevant = host.empty() || (!d.empty() && ((!address && inside(host, d)) || inside(d, base)));
        if (!relevant) continue;
        if (std::find(names.begin(), names.end(), c.name) != names.end()) return true;
        if (!hit && c.value.size() > 15 && SignInFreshness::matchesGeneric(c.name)) hit = true;
    }
    return hit;
}

// The time is cut to whole seconds and written in UTC, so 0.9 gives "1970-01-01T00:00:00Z".
std::string ChannelPresence::eventLine(double at, const std::string& id, const PoolNote& pool) {
    std::time_t t = static_cast<std::time_t>(at);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(stamp) + " SIGNIN_LOST " + id + " warmLevel=" + pool.warmLevel + " resident=" + pool.summary +
           "\n";
}

void ChannelPresence::readLive(const Channel& channel, CookieJar& jar, std::function<PoolNote()> pool) {
    if (boolMap(defaults_, ChannelModelSettings::signedInOverride).count(channel.id))
        return;  // the user's mark wins; never read
    if (noLogin(channel.id)) return;
    std::string host;
    // A start URL that can't be parsed, or has no host, leaves the host empty, and decide() then
    // takes every cookie as relevant.
    if (auto url = UrlParts::parse(channel.startURL); url && url->host) host = *url->host;
    std::vector<std::string> names;
    if (auto it = SignInFreshness::authCookies().find(channel.id); it != SignInFreshness::authCookies().end())
        names = it->second;
    // The answer may come after this object is gone. life_ dies with it, so the expired pointer
    // stops the callback before `this` is used; everything else is captured by value.
    std::weak_ptr<int> life = life_;
    jar.readAll([this, life, channel, host, names, pool = std::move(pool)](std::vector<StoreCookie> cookies) {
        if (life.expired()) return;
        liveAnswer(channel, host, names, cookies, pool);
    });
}

void ChannelPresence::liveAnswer(const Channel& channel, const std::string& host,
                                 const std::vector<std::string>& names, const std::vector<StoreCookie>& cookies,
                                 const std::function<PoolNote()>& pool) {
    const std::string& id = channel.id;
    bool hit = decide(cookies, host, names);
    std::string listed;
    for (auto& c : cookies) {
        if (!listed.empty()) listed += ' ';
        listed += c.domain + "|" + c.name;  // never the values
    }
    Log::line("ORLEN_PRESENCE " + id + " hit=" + (hit ? "1" : "0") + " cookies=" + listed);
    if (verifyInstance_) {
        apply(id, hit);
        return;
    }
    auto remembered = boolMap(defaults_, ChannelModelSettings::signedInRemembered);
    // An empty list is also what an unreadable store gives, so it is no proof of a sign-out and
    // the remembered reading stays.
    if (hit || !cookies.empty()) {
        auto was = remembered.find(id);
        // Only a change from true to false makes an event; repeated misses don't log again.
        if (was != remembered.end() && was->second && !hit) {
            double now = live_.clock->wall();
            std::string line = eventLine(now, id, pool ? pool() : PoolNote{});
            // The line ends with a line feed for the event file, cut off here for the log.
            Log::line("ORLEN_SIGNIN_LOST " + line.substr(0, line.size() - 1));
            if (!live_.eventLog.empty())  // a failure leaves the state to change regardless
                AppendFile::append(live_.eventLog, line, {.mode = 0644});
        }
        // Must follow the test above, since it overwrites the reading that `was` points to.
        remembered[id] = hit;
        nlohmann::json stored = nlohmann::json::object();
        for (auto& [k, v] : remembered) stored[k] = v;
        ChannelModelSettings::signedInRemembered.write(defaults_, stored);
        // Unlike the event line, this is reported on every miss, not just on the first.
        if (!hit) provenance_.noteSignedOut({id});
    }
    // After an empty answer this applies the older reading: remembered true stays signed in, and a
    // channel never read counts as signed out.
    auto now = remembered.find(id);
    apply(id, now != remembered.end() && now->second);
}

bool ChannelPresence::isSignedIn(const Channel& channel) const {
    return signedIn->count(channel.id) || (channel.parentID && signedIn->count(*channel.parentID));
}

}  // namespace orlen
