#include "ChannelKeys/RemoteNavPolicy.hpp"

#include <algorithm>
#include <cmath>

#include "I18n/CaseMapping.hpp"
#include "I18n/DefaultIgnorable.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

using Item = RemoteNavPolicy::Item;
using Video = RemoteNavPolicy::Video;
using Target = SpatialNav::Target;

const std::vector<std::string>& RemoteNavPolicy::primaryPrefixes() {
    static const std::vector<std::string> prefixes{
        "play",        "resume",       "start watching", "continue watching", "keep watching",    "watch now",
        "watch episode", "watch season", "watch from",   "watch trailer",     "trailer",          "watch with prime",
        "watch with ads"};
    return prefixes;
}

const std::vector<std::string>& RemoteNavPolicy::pagerLabels() {
    static const std::vector<std::string> labels{"see more titles", "see previous titles", "see more",
                                                 "scroll right",    "scroll left",         "next slide",
                                                 "previous slide",  "next page",           "previous page"};
    return labels;
}

std::string RemoteNavPolicy::normalize(std::string_view label) {
    std::string visible = unicode::withoutDefaultIgnorables(label);
    return unicode::lower(unicode::trimWhiteSpace(visible));
}

std::string RemoteNavPolicy::undoubled(std::string_view label) {
    const std::size_t count = unicode::graphemeCount(label);
    if (count < 4 || count % 2 != 0) return std::string(label);
    std::string_view first = unicode::graphemePrefix(label, count / 2);
    std::string_view second = label.substr(first.size());
    // Equal bytes on both sides of a character boundary are equal characters.
    if (first == second && unicode::graphemeCount(second) == count / 2) return std::string(first);
    return std::string(label);
}

namespace {
bool startsWithWord(std::string_view text, std::string_view prefix, std::string_view after) {
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return false;
    return after.find(text[prefix.size()]) != std::string_view::npos;
}

bool isPager(const std::string& normalized) {
    for (const std::string& p : RemoteNavPolicy::pagerLabels())
        if (normalized == p || startsWithWord(normalized, p, " ")) return true;
    return false;
}

int score(const Item& item) { return (item.actionable ? 2 : 0) + (item.kind == "content" ? 1 : 0); }

bool close(const Target& a, const Target& b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 && std::abs(a.w - b.w) <= 2 && std::abs(a.h - b.h) <= 2;
}

// `inner` lies inside `outer`, with 2 points of slack.
bool inside(const Target& inner, const Target& outer) {
    return inner.x >= outer.x - 2 && inner.y >= outer.y - 2 && inner.x + inner.w <= outer.x + outer.w + 2 &&
           inner.y + inner.h <= outer.y + outer.h + 2;
}
}  // namespace

bool RemoteNavPolicy::isPrimaryLabel(std::string_view label) {
    const std::string n = normalize(label);
    for (const std::string& p : primaryPrefixes())
        if (n == p || startsWithWord(n, p, " :,")) return true;
    return false;
}

bool Item::isPrimary() const { return RemoteNavPolicy::isPrimaryLabel(target.label); }

std::vector<Item> RemoteNavPolicy::mergeDuplicates(const std::vector<Item>& items) {
    return mergeDuplicates(items, standardRules());
}

std::vector<Item> RemoteNavPolicy::mergeDuplicates(const std::vector<Item>& items, const Rules& rules) {
    std::vector<Item> kept;
    std::vector<std::string> keptKeys;  // normalize(undoubled(label as kept))
    kept.reserve(items.size());
    keptKeys.reserve(items.size());
    for (const Item& item : items) {
        Item incoming = item;
        incoming.target.label = rules.undoubled(item.target.label);
        // The incoming label compares as normalize(undoubled(label as it came)).
        std::optional<std::string> key;
        auto incomingKey = [&]() -> const std::string& {
            if (!key) key = normalize(incoming.target.label);
            return *key;
        };
        std::size_t match = kept.size();
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const Target& a = incoming.target;
            const Target& b = kept[k].target;
            if (close(a, b)) {
                match = k;
                break;
            }
            if ((inside(a, b) || inside(b, a)) && !keptKeys[k].empty() && incomingKey() == keptKeys[k]) {
                match = k;
                break;
            }
        }
        if (match == kept.size()) {
            keptKeys.push_back(normalize(rules.undoubled(incoming.target.label)));
            kept.push_back(std::move(incoming));
        } else if (score(incoming) > score(kept[match])) {
            keptKeys[match] = normalize(rules.undoubled(incoming.target.label));
            kept[match] = std::move(incoming);
        }
    }
    return kept;
}

std::vector<Target> RemoteNavPolicy::pool(const std::vector<Item>& items, double viewportWidth) {
    return pool(items, viewportWidth, standardRules());
}

std::vector<Target> RemoteNavPolicy::pool(const std::vector<Item>& items, double viewportWidth, const Rules& rules) {
    const std::vector<Item> merged = mergeDuplicates(items, rules);
    std::vector<const Item*> base;
    if (viewportWidth > 0) {
        for (const Item& i : merged) {
            const Target& t = i.target;
            if (!(t.w > 0 && t.h > 0)) continue;
            double shown = std::min(viewportWidth, t.x + t.w) - std::max(t.x, 0.0);
            if (shown >= std::min(t.w, viewportWidth) / 2) base.push_back(&i);
        }
    } else {
        for (const Item& i : merged) base.push_back(&i);
    }
    if (std::all_of(base.begin(), base.end(), [](const Item* i) { return i->kind == "menu"; })) {
        base.clear();
        for (const Item& i : merged) base.push_back(&i);
    }

    std::vector<const Item*> chosen;
    std::vector<const Item*> contents;
    for (const Item* i : base)
        if (i->kind == "content") contents.push_back(i);
    if (contents.size() >= 4) {
        for (const Item* i : base) {
            if (!i->actionable || i->kind == "menu" || i->kind == "content") continue;
            if (rules.isPrimary(i->target.label) || isPager(normalize(i->target.label))) chosen.push_back(i);
        }
        chosen.insert(chosen.end(), contents.begin(), contents.end());
    } else {
        for (const Item* i : base)
            if (i->kind != "menu" && (i->actionable || i->kind == "content")) chosen.push_back(i);
        if (chosen.empty())
            for (const Item* i : base)
                if (i->kind != "menu") chosen.push_back(i);
        if (chosen.empty()) chosen = base;
    }
    std::vector<Target> out;
    out.reserve(chosen.size());
    for (const Item* i : chosen) out.push_back(i->target);
    return out;
}

std::optional<Video> RemoteNavPolicy::filmVideo(const std::vector<Video>& videos, const std::vector<Item>& items) {
    for (const Video& v : videos) {
        if (v.paused || v.ended || v.readyState <= 1) continue;
        if (v.fullscreen || v.viewportShare >= 0.92) return v;
        if (v.viewportShare < 0.4 || v.muted) continue;
        int outside = 0;
        for (const Item& i : items) {
            if (i.kind != "content") continue;
            const Target& t = i.target;
            bool overlaps = t.x < v.x + v.w && v.x < t.x + t.w && t.y < v.y + v.h && v.y < t.y + t.h;
            if (!overlaps) ++outside;
        }
        if (outside < 4) return v;
    }
    return std::nullopt;
}

}  // namespace orlen
