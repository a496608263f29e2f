#include "ChannelModel/ChannelPresence.hpp"

#include <algorithm>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Platform/RootInstance.hpp"

namespace orlen {
using nlohmann::json;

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
    const Channel* find(const std::string& id) const {
        long p = index.find(id);
        return p < 0 ? nullptr : &channels[p];
    }
};

namespace {
// The string elements of an array preference; nullopt when the value is no array.
std::optional<std::vector<std::string>> stringArray(const Defaults& d, const std::string& key) {
    auto v = d.value(key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v->size());
    for (auto& e : *v)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

std::set<std::string> stringSet(const Defaults& d, const std::string& key) {
    auto list = stringArray(d, key);
    return list ? std::set<std::string>(list->begin(), list->end()) : std::set<std::string>();
}

std::map<std::string, bool> boolMap(const Defaults& d, const std::string& key) {
    std::map<std::string, bool> out;
    auto v = d.value(key);
    if (!v || !v->is_object()) return out;
    for (auto& [k, e] : v->items())
        if (e.is_boolean()) out[k] = e.get<bool>();
    return out;
}

json sortedArray(const std::set<std::string>& ids) { return json(std::vector<std::string>(ids.begin(), ids.end())); }
}  // namespace

ChannelPresence::ChannelPresence(Defaults& defaults, const EnvMap& environment)
    : showHubsForVerify([&] {
          auto it = environment.find("ORLEN_VERIFY_SHOWHUBS");
          return it != environment.end() && it->second == "1";
      }()),
      defaults_(defaults),
      knownStale_(std::make_shared<std::atomic<bool>>(false)),
      shownStale_(std::make_shared<std::atomic<bool>>(false)) {
    customToken_ = defaults_.observe(CustomChannels::key, [flag = knownStale_](auto&, auto&) { *flag = true; });
    shownToken_ = defaults_.observe(shownKey, [flag = shownStale_](auto&, auto&) { *flag = true; });

    const Known& k = known();
    order.set(HomeOrder::merge(stringArray(defaults_, orderKey).value_or(std::vector<std::string>{}), k.index));
    hiddenIDs.set(stringSet(defaults_, hiddenKey));
    if (auto stored = stringArray(defaults_, nestedKey)) {
        nested.set(std::set<std::string>(stored->begin(), stored->end()));
    } else {
        std::set<std::string> withParent;
        for (auto& c : k.channels)
            if (c.parentID) withParent.insert(c.id);
        nested.set(std::move(withParent));
    }
    // From here on every assignment is saved; the values made above are not.
    order.willSet.connect([this](const std::vector<std::string>& v) {
        ordered_.reset();
        defaults_.set(orderKey, json(v));
    });
    hiddenIDs.willSet.connect([this](const std::set<std::string>& v) { defaults_.set(hiddenKey, sortedArray(v)); });
    nested.willSet.connect([this](const std::set<std::string>& v) {
        ordered_.reset();
        defaults_.set(nestedKey, sortedArray(v));
    });
}

ChannelPresence::~ChannelPresence() = default;

ChannelPresence& ChannelPresence::shared() { return RootInstance<ChannelPresence>::get("the channel presence"); }

const ChannelPresence::Known& ChannelPresence::known() const {
    if (!known_ || knownStale_->exchange(false)) {
        std::vector<Channel> list = ChannelCatalog::builtin();
        auto sites = CustomChannels::all(defaults_);
        list.insert(list.end(), std::make_move_iterator(sites.begin()), std::make_move_iterator(sites.end()));
        known_ = std::make_shared<const Known>(std::move(list));
        ordered_.reset();
    }
    return *known_;
}

const std::vector<Channel>& ChannelPresence::channels() const { return known().channels; }

std::set<std::string> ChannelPresence::shownByHand() const {
    if (!shown_ || shownStale_->exchange(false)) shown_ = stringSet(defaults_, shownKey);
    return *shown_;
}

void ChannelPresence::writeShownByHand(const std::set<std::string>& ids) { defaults_.set(shownKey, sortedArray(ids)); }

std::vector<Channel> ChannelPresence::pick(const std::vector<long>& positions) const {
    const Known& k = known();
    std::vector<Channel> out;
    out.reserve(positions.size());
    for (long p : positions) out.push_back(k.channels[p]);
    return out;
}

const std::vector<long>& ChannelPresence::orderedPositions() const {
    const Known& k = known();
    if (!ordered_) ordered_ = HomeOrder::ordered(order.get(), k.index, nested.get());
    return *ordered_;
}

std::vector<Channel> ChannelPresence::ordered() const { return pick(orderedPositions()); }

HomeOrder::Split ChannelPresence::currentSplit() const {
    const auto& positions = orderedPositions();
    if (!shown_ || *shownStale_) shownByHand();
    return HomeOrder::split(positions, known().index, hiddenIDs.get(), *shown_, showHubsForVerify);
}

std::vector<Channel> ChannelPresence::visible() const { return pick(currentSplit().visible); }

std::vector<Channel> ChannelPresence::hidden() const { return pick(currentSplit().hidden); }

bool ChannelPresence::isNested(const Channel& channel) const {
    if (!channel.parentID || !nested->count(channel.id)) return false;
    const Channel* parent = known().find(*channel.parentID);
    return !parent || parent->isMusic() == channel.isMusic();
}

void ChannelPresence::refreshCatalog() {
    order = HomeOrder::merge(order.get(), known().index);
    refresh();
}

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
        if (isNested(*onto) && onto->parentID == parent)
            nestedNow.insert(id);
        else
            nestedNow.erase(id);
        nested = nestedNow;
    }
    if (auto next = HomeOrder::placedBefore(order.get(), id, target)) order = *next;
}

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

bool ChannelPresence::noLogin(const std::string& id) const {
    if (noLoginNeeded().count(id) || id.rfind("site-", 0) == 0) return true;
    auto c = ChannelCatalog::channel(id, defaults_);
    return c && c->parentID;
}

void ChannelPresence::refresh() {
    auto marks = boolMap(defaults_, overrideKey);
    auto remembered = boolMap(defaults_, rememberedKey);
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

bool ChannelPresence::isSignedIn(const Channel& channel) const {
    return signedIn->count(channel.id) || (channel.parentID && signedIn->count(*channel.parentID));
}

}  // namespace orlen
