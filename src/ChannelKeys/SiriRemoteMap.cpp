/*
 * Turns HID usages from a remote into buttons, and the timing of their presses and releases into
 * actions. The static functions are plain lookups; Gestures keeps the state, a set of per-button
 * times. Raw reports enter through event, which passes them to press or release, while the caller
 * also calls tick to get repeats for held directions. There is no clock inside: each call brings
 * its own time, so the outcome depends on those times and the Timing values alone.
 */
#include "ChannelKeys/SiriRemoteMap.hpp"

#include <algorithm>
#include <limits>

namespace orlen {

namespace {
using Button = SiriRemoteMap::Button;

constexpr std::int64_t genericDesktop = SiriRemoteMap::genericDesktopPage;
constexpr std::int64_t consumer = SiriRemoteMap::consumerPage;

struct Usage {
    std::int64_t page;
    std::int64_t usage;
    Button button;
};

// Page and usage must both match. Several pairs lead to one button, so a single physical press may
// be reported twice; Gestures filters such doubles with its mirror window.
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

// buttonFromRaw searches this list, so a button left out of it could not be read back from its
// name.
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
    // Saturates in the direction of the true difference, so comparisons with a time limit still
    // come out right.
    if (__builtin_sub_overflow(to, from, &d))
        return to > from ? std::numeric_limits<Micros>::max() : std::numeric_limits<Micros>::min();
    return d;
}

SiriRemoteMap::Gestures::Gestures() : Gestures(Timing{}) {}

SiriRemoteMap::Gestures::Gestures(Timing timing) : timing(timing) {}

std::optional<Button> SiriRemoteMap::Gestures::event(std::int64_t page, std::int64_t usage, std::int64_t value,
                                                     Instant at) {
    auto b = button(page, usage);
    // Unknown usages leave before any state is touched.
    if (!b) return std::nullopt;
    return value != 0 ? press(*b, at) : release(*b, at);
}

std::optional<Button> SiriRemoteMap::Gestures::press(Button b, Instant t) {
    // Already held: a repeated down, or a press whose release was lost.
    if (downSince.contains(b)) return std::nullopt;
    // A second report of the last accepted press: hold it from the real press.
    if (auto p = find(lastPress, b); p && elapsed(*p, t) < timing.mirrorWindow) {
        // lastPress stays as it was, so the window is measured from the accepted press and a
        // series of doubles cannot stretch it.
        downSince[b] = *p;
        return std::nullopt;
    }
    downSince[b] = t;
    lastPress[b] = t;
    lastRepeat.erase(b);
    if (b == Button::back) return std::nullopt;  // Back acts on its release.

    auto released = find(lastRelease, b);
    auto start = find(runStart, b);
    // A press soon after a release continues a run, and runStart stays at the run's first press.
    // Say holdRepeatDelay is 400 and repeatEvery 100, with a run begun at 0 and further presses at
    // 300, 450, 500 and 550: 300 is too early, 450 acts, 500 is only 50 after that, and 550 acts
    // again.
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
    // Read before the erase, since the length of the hold is worked out from it below.
    auto down = find(downSince, b);
    downSince.erase(b);
    lastRepeat.erase(b);
    lastRelease[b] = t;
    // With no press on record, as after the stuck cap in tick dropped it, a release of Back does
    // nothing.
    if (b != Button::back || !down) return std::nullopt;
    // A doubled press arriving after the first release puts Back down again; without this check
    // its own release would act a second time.
    if (auto acted = find(lastReleaseAction, Button::back); acted && elapsed(*acted, t) < timing.mirrorWindow)
        return std::nullopt;
    lastReleaseAction[Button::back] = t;
    return elapsed(*down, t) >= timing.longPress ? Button::home : Button::back;
}

std::vector<Button> SiriRemoteMap::Gestures::tick(Instant t) {
    // Stuck cap first, judged on the presses held when the tick begins.
    for (auto it = downSince.begin(); it != downSince.end();) {
        if (elapsed(it->second, t) >= timing.stuckAfter) {
            // Erased before the entry in downSince, because the key is read through the iterator
            // that the next line invalidates.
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
        // The inner call gives repeatDelay - repeatEvery, and the outer one subtracts that from
        // `held`. With 500 and 100, a hold of 500 gives 500 - 400 = 100, just enough for the first
        // repeat.
        Micros sinceRepeat = last ? elapsed(*last, t) : elapsed(elapsed(timing.repeatEvery, timing.repeatDelay), held);
        if (sinceRepeat >= timing.repeatEvery) {
            // Set to the tick's time, not the due time, so a late tick yields one repeat and does
            // not catch up on missed ones.
            lastRepeat[b] = t;
            out.push_back(b);
        }
    }
    // Sorting by name makes the result independent of the map's own order: down, left, right, up.
    std::sort(out.begin(), out.end(), [](Button a, Button b) { return rawValue(a) < rawValue(b); });
    return out;
}

// True only for held directions, the presses from which tick can produce repeats; anyDown also
// counts Select, Back and Home.
bool SiriRemoteMap::Gestures::holding() const {
    return std::any_of(downSince.begin(), downSince.end(), [](const auto& e) { return repeats(e.first); });
}

bool SiriRemoteMap::Gestures::anyDown() const { return !downSince.empty(); }

}  // namespace orlen
