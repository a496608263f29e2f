#include "ChannelKeys/SiriRemoteMap.hpp"

#include <algorithm>
#include <limits>

namespace orlen {

namespace {
using Button = SiriRemoteMap::Button;

constexpr std::int64_t genericDesktop = 0x01;
constexpr std::int64_t consumer = 0x0C;

struct Usage {
    std::int64_t page;
    std::int64_t usage;
    Button button;
};

constexpr Usage usageTable[] = {
    {genericDesktop, 0x80, Button::select},  // System Control
    {genericDesktop, 0x86, Button::back},    // System App Menu
    {consumer, 0x40, Button::back},          // Menu
    {consumer, 0x41, Button::select},        // Menu Pick
    {consumer, 0x42, Button::up},            // Menu Up
    {consumer, 0x43, Button::down},          // Menu Down
    {consumer, 0x44, Button::left},          // Menu Left
    {consumer, 0x45, Button::right},         // Menu Right
    {consumer, 0x60, Button::home},          // Data On Screen
    {consumer, 0x80, Button::select},        // Selection
    {consumer, 0x223, Button::home},         // AC Home
    {consumer, 0x224, Button::back},         // AC Back
};

template <class Map>
std::optional<SiriRemoteMap::Instant> find(const Map& map, Button b) {
    auto it = map.find(b);
    if (it == map.end()) return std::nullopt;
    return it->second;
}
}  // namespace

const std::array<Button, 7>& SiriRemoteMap::allButtons() {
    static constexpr std::array<Button, 7> all{Button::up,     Button::down, Button::left, Button::right,
                                               Button::select, Button::back, Button::home};
    return all;
}

std::string_view SiriRemoteMap::rawValue(Button button) {
    switch (button) {
        case Button::up: return "up";
        case Button::down: return "down";
        case Button::left: return "left";
        case Button::right: return "right";
        case Button::select: return "select";
        case Button::back: return "back";
        case Button::home: return "home";
    }
    return "";
}

std::optional<Button> SiriRemoteMap::buttonFromRaw(std::string_view raw) {
    for (Button b : allButtons())
        if (rawValue(b) == raw) return b;
    return std::nullopt;
}

std::string_view SiriRemoteMap::navVerb(Button button) { return rawValue(button); }

bool SiriRemoteMap::repeats(Button button) {
    return button == Button::up || button == Button::down || button == Button::left || button == Button::right;
}

std::optional<Button> SiriRemoteMap::button(std::int64_t page, std::int64_t usage) {
    for (const Usage& u : usageTable)
        if (u.page == page && u.usage == usage) return u.button;
    return std::nullopt;
}

SiriRemoteMap::Micros SiriRemoteMap::elapsed(Instant from, Instant to) {
    Micros d = 0;
    if (__builtin_sub_overflow(to, from, &d))
        return to > from ? std::numeric_limits<Micros>::max() : std::numeric_limits<Micros>::min();
    return d;
}

SiriRemoteMap::Gestures::Gestures() : Gestures(Timing{}) {}

SiriRemoteMap::Gestures::Gestures(Timing timing) : timing(timing) {}

std::optional<Button> SiriRemoteMap::Gestures::event(std::int64_t page, std::int64_t usage, std::int64_t value,
                                                     Instant at) {
    auto b = button(page, usage);
    if (!b) return std::nullopt;
    return value != 0 ? press(*b, at) : release(*b, at);
}

std::optional<Button> SiriRemoteMap::Gestures::press(Button b, Instant t) {
    // Already held: a repeated down, or a press whose release was lost.
    if (downSince.contains(b)) return std::nullopt;
    // A second report of the last accepted press: hold it from the real press.
    if (auto p = find(lastPress, b); p && elapsed(*p, t) < timing.mirrorWindow) {
        downSince[b] = *p;
        return std::nullopt;
    }
    downSince[b] = t;
    lastPress[b] = t;
    lastRepeat.erase(b);
    if (b == Button::back) return std::nullopt;  // Back acts on its release.

    auto released = find(lastRelease, b);
    auto start = find(runStart, b);
    if (released && start && elapsed(*released, t) <= timing.hardwareRepeatGap) {
        // The remote's own down/up pairs while the button is held.
        if (elapsed(*start, t) < timing.holdRepeatDelay) return std::nullopt;
        auto acted = find(lastActed, b);
        if (!acted || elapsed(*acted, t) >= timing.repeatEvery) {
            lastActed[b] = t;
            return b;
        }
        return std::nullopt;
    }
    runStart[b] = t;
    lastActed[b] = t;
    return b;
}

std::optional<Button> SiriRemoteMap::Gestures::release(Button b, Instant t) {
    auto down = find(downSince, b);
    downSince.erase(b);
    lastRepeat.erase(b);
    lastRelease[b] = t;
    if (b != Button::back || !down) return std::nullopt;
    if (auto acted = find(lastReleaseAction, Button::back); acted && elapsed(*acted, t) < timing.mirrorWindow)
        return std::nullopt;
    lastReleaseAction[Button::back] = t;
    return elapsed(*down, t) >= timing.longPress ? Button::home : Button::back;
}

std::vector<Button> SiriRemoteMap::Gestures::tick(Instant t) {
    // Stuck cap first, judged on the presses held when the tick begins.
    for (auto it = downSince.begin(); it != downSince.end();) {
        if (elapsed(it->second, t) >= timing.stuckAfter) {
            lastRepeat.erase(it->first);
            it = downSince.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<Button> out;
    for (auto& [b, since] : downSince) {
        if (!repeats(b)) continue;
        Micros held = elapsed(since, t);
        if (held < timing.repeatDelay) continue;
        // With no repeat yet, the first one falls due `repeatDelay` after the press.
        auto last = find(lastRepeat, b);
        Micros sinceRepeat = last ? elapsed(*last, t) : elapsed(elapsed(timing.repeatEvery, timing.repeatDelay), held);
        if (sinceRepeat >= timing.repeatEvery) {
            lastRepeat[b] = t;
            out.push_back(b);
        }
    }
    std::sort(out.begin(), out.end(), [](Button a, Button b) { return rawValue(a) < rawValue(b); });
    return out;
}

bool SiriRemoteMap::Gestures::holding() const {
    return std::any_of(downSince.begin(), downSince.end(), [](const auto& e) { return repeats(e.first); });
}

bool SiriRemoteMap::Gestures::anyDown() const { return !downSince.empty(); }

namespace {

// One remote's reports and ticks, in milliseconds from a fixed base instant,
// with every button that came out.
class Script {
public:
    explicit Script(const SiriRemoteMap::Timing& timing) : g_(timing) {}

    Script& press(std::int64_t page, std::int64_t usage, int ms) { return report(page, usage, 1, ms); }
    Script& release(std::int64_t page, std::int64_t usage, int ms) { return report(page, usage, 0, ms); }
    std::vector<Button> tick(int ms) {
        auto got = g_.tick(at(ms));
        ticked_.insert(ticked_.end(), got.begin(), got.end());
        return got;
    }
    // Buttons from reports, then those from ticks.
    const std::vector<Button>& acted() const { return acted_; }
    const std::vector<Button>& ticked() const { return ticked_; }
    const SiriRemoteMap::Gestures& gestures() const { return g_; }

private:
    // 1,800,000,000 s after 1970-01-01.
    static constexpr SiriRemoteMap::Instant base = 1'800'000'000LL * 1'000'000;
    static SiriRemoteMap::Instant at(int ms) { return base + std::int64_t(ms) * 1000; }

    Script& report(std::int64_t page, std::int64_t usage, std::int64_t value, int ms) {
        if (auto b = g_.event(page, usage, value, at(ms))) acted_.push_back(*b);
        return *this;
    }

    SiriRemoteMap::Gestures g_;
    std::vector<Button> acted_;
    std::vector<Button> ticked_;
};

std::string joined(const std::vector<Button>& buttons) {
    std::string s;
    for (Button b : buttons) {
        if (!s.empty()) s += ",";
        s += SiriRemoteMap::rawValue(b);
    }
    return s;
}

constexpr std::int64_t menuUp = 0x42, menuDown = 0x43, menuLeft = 0x44, menuRight = 0x45;
constexpr std::int64_t centre = 0x80, appMenu = 0x86;

}  // namespace

std::vector<std::string> SiriRemoteMap::selftest() { return selftest(Timing{}); }

std::vector<std::string> SiriRemoteMap::selftest(const Timing& timing) {
    std::vector<std::string> failures;
    auto fresh = [&] { return Script(timing); };
    auto count = [](const std::vector<Button>& v) { return std::to_string(v.size()); };

    {
        auto s = fresh();
        s.press(consumer, menuUp, 0).release(consumer, menuUp, 100);
        s.press(genericDesktop, centre, 500).release(genericDesktop, centre, 600);
        if (s.acted() != std::vector{Button::up, Button::select})
            failures.push_back("siri control: expected up,select; got " + joined(s.acted()));
    }
    {
        auto s = fresh();
        s.press(consumer, 0x80, 0).release(consumer, 0x80, 100);
        s.press(consumer, 0x60, 500).release(consumer, 0x60, 600);
        s.press(genericDesktop, appMenu, 1000).release(genericDesktop, appMenu, 1100);
        if (s.acted() != std::vector{Button::select, Button::home, Button::back})
            failures.push_back("siri measured: expected select,home,back; got " + joined(s.acted()));
    }
    {
        auto s = fresh();
        s.press(genericDesktop, appMenu, 0);
        if (!s.acted().empty()) failures.push_back("siri decoy: Back acted on the press");
        s.release(genericDesktop, appMenu, 200);
        if (s.acted() != std::vector{Button::back}) failures.push_back("siri control: a short Back did not go back");
    }
    {
        auto s = fresh();
        s.press(genericDesktop, appMenu, 0).release(genericDesktop, appMenu, 1000);
        if (s.acted() != std::vector{Button::home}) failures.push_back("siri control: a held Back did not go Home");
    }
    {
        auto s = fresh();
        s.release(genericDesktop, appMenu, 0);
        if (!s.acted().empty()) failures.push_back("siri decoy: a bare Back release acted");
    }
    {
        auto s = fresh();
        for (int p : {0, 464, 928}) s.press(consumer, menuDown, p).release(consumer, menuDown, p + 460);
        if (s.acted().size() != 2)
            failures.push_back("siri measured hold: expected 2 moves across 1.4 s of holding, got " + count(s.acted()));
    }
    {
        auto s = fresh();
        s.press(consumer, menuDown, 0).release(consumer, menuDown, 430);
        if (s.acted().size() != 1) failures.push_back("siri measured tap: one press gave " + count(s.acted()) + " moves");
    }
    {
        auto s = fresh();
        s.press(consumer, menuDown, 0).release(consumer, menuDown, 50);
        s.press(consumer, menuDown, 300).release(consumer, menuDown, 350);
        if (s.acted().size() != 2) failures.push_back("siri decoy: two quick taps gave " + count(s.acted()) + " moves");
    }
    {
        auto s = fresh();
        s.press(consumer, menuDown, 0).release(consumer, menuDown, 200);
        s.press(consumer, menuDown, 1200).release(consumer, menuDown, 1400);
        if (s.acted().size() != 2)
            failures.push_back("siri decoy: two deliberate presses gave " + count(s.acted()) + " moves");
    }
    {
        auto s = fresh();
        s.press(consumer, 0xE9, 0).press(consumer, 0xEA, 1000);
        if (!s.acted().empty()) failures.push_back("siri decoy: a volume key produced a Orlen action");
    }
    {
        auto s = fresh();
        s.press(consumer, 0x30, 0).press(0xFF00, 0x01, 1000);
        if (!s.acted().empty()) failures.push_back("siri decoy: an unknown usage produced an action");
    }
    {
        auto s = fresh();
        s.release(consumer, menuDown, 0);
        if (!s.acted().empty()) failures.push_back("siri decoy: a release-only event acted");
    }
    {
        auto s = fresh();
        for (int i = 0; i < 7; ++i) s.press(consumer, menuRight, 2 * i);
        for (int i = 0; i < 7; ++i) s.release(consumer, menuRight, 100 + 2 * i);
        if (s.acted().size() != 1)
            failures.push_back("siri decoy: seven mirrored downs gave " + count(s.acted()) + " actions");
    }
    {
        auto s = fresh();
        for (int p : {0, 4, 8, 12}) s.press(genericDesktop, appMenu, p).release(genericDesktop, appMenu, p + 1);
        if (s.acted() != std::vector{Button::back})
            failures.push_back("siri decoy: serial mirrors of Back gave " + count(s.acted()) + " actions");
    }
    {
        auto s = fresh();
        s.press(consumer, menuDown, 0).release(consumer, menuDown, 50);
        s.press(consumer, menuDown, 300).release(consumer, menuDown, 350);
        if (s.acted().size() != 2) failures.push_back("siri control: two real presses gave " + count(s.acted()) + " actions");
    }
    {
        auto s = fresh();
        s.press(consumer, menuLeft, 0).press(genericDesktop, centre, 0);
        for (int ms = 0; ms <= 1000; ms += 50) s.tick(ms);
        auto lefts = std::count(s.ticked().begin(), s.ticked().end(), Button::left);
        if (lefts < 3 || lefts > 6)
            failures.push_back("siri control: a held left gave " + std::to_string(lefts) +
                               " repeats in 1 s (expected 3 to 6)");
        if (std::count(s.ticked().begin(), s.ticked().end(), Button::select) > 0)
            failures.push_back("siri decoy: a held select repeated");
        if (!s.gestures().holding()) failures.push_back("siri control: holding reads false while left is down");
        s.release(consumer, menuLeft, 1050);
        if (!s.tick(1500).empty()) failures.push_back("siri decoy: a released direction kept repeating");
    }
    {
        auto s = fresh();
        s.press(consumer, menuUp, 0);
        bool late = !s.tick(9000).empty();
        late = !s.tick(9200).empty() || late;
        if (late) failures.push_back("siri decoy: a stuck up kept repeating past the cap");
        if (s.gestures().holding()) failures.push_back("siri decoy: a stuck up still reads as held after the cap");
        s.press(consumer, menuUp, 10000);
        if (s.acted() != std::vector{Button::up, Button::up})
            failures.push_back("siri decoy: the next real press after a lost release did nothing");
    }
    if (navVerb(Button::back) != "back" || navVerb(Button::select) != "select")
        failures.push_back("siri control: back or select lost its verb");
    return failures;
}

}  // namespace orlen
