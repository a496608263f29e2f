/*
 * Each report first updates the gesture state of its own remote, and the mode then decides what
 * becomes of a button that results. Normal mode checks it against the enrollment, suspended mode
 * drops it, and an open prompt takes a centre press as an answer. Prompts are settled or expired
 * in tick, not in event, so the owner has to keep ticking while one is open. Every mode change
 * passes through reset.
 */
#include "ChannelKeys/SiriRemoteRouter.hpp"

#include <algorithm>
#include <cstdio>

namespace orlen {

SiriRemoteRouter::SiriRemoteRouter(std::optional<Device> enrolled, Micros settle, Micros window)
    : settle_(settle), window_(window), enrolled_(std::move(enrolled)) {}

// Gestures go with the old mode, so an arrow held before the change does not repeat after it.
// devices_ stays, because allowed looks remotes up there.
void SiriRemoteRouter::reset(Mode mode) {
    mode_ = mode;
    gestures_.clear();
    candidates_.clear();
}

void SiriRemoteRouter::setMode(Mode mode) { reset(mode); }

void SiriRemoteRouter::forgetEnrollment() { enrolled_.reset(); }

// With an enrollment set, a key not in devices_ is refused. Vendor and product must match even for
// a durable enrollment; the key is compared last.
bool SiriRemoteRouter::allowed(const std::string& key) const {
    if (!enrolled_) return true;
    auto it = devices_.find(key);
    if (it == devices_.end()) return false;
    const Device& d = it->second;
    const Device& e = *enrolled_;
    if (d.vendorID != e.vendorID || d.productID != e.productID) return false;
    // A remote known only by its model lets every remote of that model drive.
    if (!e.durable) return true;
    return d.key == e.key;
}

std::vector<SiriRemoteRouter::Output> SiriRemoteRouter::event(const Device& device, std::int64_t page,
                                                              std::int64_t usage, std::int64_t value, Instant at) {
    // Stored before allowed runs below, which would otherwise refuse an enrolled remote's first
    // button.
    devices_[device.key] = device;
    auto& g = gestures_.try_emplace(device.key).first->second;
    auto b = g.event(page, usage, value, at);
    if (!b) return {};
    if (std::holds_alternative<Normal>(mode_)) {
        if (allowed(device.key)) return {Nav{*b, device.key, false}};
        return {Ignored{device.key}};
    }
    if (std::holds_alternative<Suspended>(mode_)) return {};
    // Enrolling: only a centre press inside the window answers.
    Instant promptAt = std::get<Enrolling>(mode_).promptAt;
    // Both ends of the window count: with the default, a press exactly 180 s after the prompt
    // answers it and one a microsecond later does not.
    if (*b != Button::select || at < promptAt || SiriRemoteMap::elapsed(promptAt, at) > window_) return {};
    candidates_.try_emplace(device.key, device, at);  // a later answer keeps the first
    return {Candidate{device.key}};
}

std::vector<SiriRemoteRouter::Output> SiriRemoteRouter::tick(Instant at) {
    std::vector<Output> out;
    if (std::holds_alternative<Normal>(mode_)) {
        for (auto& [key, g] : gestures_) {
            auto repeats = g.tick(at);  // ticked even when silent, so stuck presses clear
            if (!allowed(key)) continue;
            for (Button b : repeats) out.push_back(Nav{b, key, true});
        }
        return out;
    }
    if (std::holds_alternative<Suspended>(mode_)) {
        for (auto& entry : gestures_) entry.second.tick(at);
        return out;
    }
    Instant promptAt = std::get<Enrolling>(mode_).promptAt;
    // Expiry applies only while nobody has answered. With the defaults, an answer 179 s after the
    // prompt is still decided at 180.5 s.
    if (candidates_.empty()) {
        if (SiriRemoteMap::elapsed(promptAt, at) > window_) {
            reset(Normal{});
            out.push_back(Expired{});
        }
        return out;
    }
    // Settling runs from the earliest answer of any remote, so later ones do not extend it: with
    // answers at 10 s and 11 s, the default settle time ends at 11.5 s.
    Instant first = std::min_element(candidates_.begin(), candidates_.end(), [](const auto& a, const auto& b) {
                        return a.second.second < b.second.second;
                    })->second.second;
    if (SiriRemoteMap::elapsed(first, at) < settle_) return out;
    std::vector<Device> answered;
    // Copied out before reset empties candidates_. Entries are per key, so one remote pressing
    // twice counts once.
    for (auto& entry : candidates_) answered.push_back(entry.second.first);
    reset(Normal{});
    if (answered.size() == 1) {
        enrolled_ = answered.front();
        out.push_back(Enrolled{answered.front()});
    } else {
        // An earlier enrollment stays in force here, since enrolled_ is replaced only by a single
        // answer.
        out.push_back(Ambiguous{static_cast<int>(answered.size())});
    }
    return out;
}

// The enrollment is kept, so an enrolled remote drives again once its next report puts it back in
// devices_. Its answer to an open prompt is dropped and no longer counts towards ambiguity.
void SiriRemoteRouter::detached(const std::string& key) {
    gestures_.erase(key);
    candidates_.erase(key);
    devices_.erase(key);
}

// Held buttons count in suspended mode and for refused remotes too, because tick is also what
// clears their stuck presses.
bool SiriRemoteRouter::needsTicks() const {
    if (std::holds_alternative<Enrolling>(mode_)) return true;
    return std::any_of(gestures_.begin(), gestures_.end(), [](const auto& e) { return e.second.anyDown(); });
}

bool SiriRemoteRouter::holding() const {
    if (!std::holds_alternative<Normal>(mode_)) return false;
    return std::any_of(gestures_.begin(), gestures_.end(),
                       [&](const auto& e) { return allowed(e.first) && e.second.holding(); });
}

std::string SiriRemoteRouter::describe(const Mode& mode) {
    if (std::holds_alternative<Normal>(mode)) return "normal";
    if (std::holds_alternative<Suspended>(mode)) return "suspended";
    // Seconds with three decimals, the microseconds rounded half away from zero.
    Instant at = std::get<Enrolling>(mode).promptAt;
    bool negative = at < 0;
    // Negating in unsigned arithmetic keeps the lowest 64-bit instant from overflowing.
    std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(at) : std::uint64_t(at);
    // Rounding comes before the split into seconds, so a carry reaches them: 1999500 becomes 2000
    // ms and prints as 2.000.
    std::uint64_t ms = magnitude / 1000 + (magnitude % 1000 >= 500 ? 1 : 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "enrolling at %s%llu.%03llu", negative ? "-" : "",
                  static_cast<unsigned long long>(ms / 1000), static_cast<unsigned long long>(ms % 1000));
    return buf;
}

std::string SiriRemoteRouter::describe(const Output& output) {
    struct Text {
        std::string operator()(const Nav& n) const {
            return "nav " + std::string(SiriRemoteMap::rawValue(n.button)) + " from " + n.device +
                   (n.repeated ? " (repeat)" : "");
        }
        std::string operator()(const Ignored& i) const { return "ignored " + i.device; }
        std::string operator()(const Candidate& c) const { return "candidate " + c.device; }
        std::string operator()(const Enrolled& e) const { return "enrolled " + e.device.key; }
        std::string operator()(const Ambiguous& a) const { return "ambiguous " + std::to_string(a.count); }
        std::string operator()(const Expired&) const { return "expired"; }
    };
    return std::visit(Text{}, output);
}

}  // namespace orlen
