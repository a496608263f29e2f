#include "ChannelKeys/BigScreenArrival.hpp"

#include <cstdio>

namespace orlen {

namespace {

using Screen = BigScreenArrival::Screen;

// The byte length of the white space (not a line break) that begins `s` at
// `i`: space, tab and the Unicode space separators; 0 for anything else.
std::size_t spaceAt(const std::string& s, std::size_t i) {
    const auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (b(0) == ' ' || b(0) == '\t') return 1;
    if (b(0) == 0xC2 && b(1) == 0xA0) return 2;                          // U+00A0
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;          // U+1680
    if (b(0) == 0xE2 && b(1) == 0x80 && b(2) >= 0x80 && b(2) <= 0x8A) return 3;  // U+2000..200A
    if (b(0) == 0xE2 && b(1) == 0x80 && b(2) == 0xAF) return 3;          // U+202F
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;          // U+205F
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;          // U+3000
    return 0;
}

std::string trimmed(const std::string& s) {
    std::size_t start = 0;
    while (start < s.size()) {
        const auto n = spaceAt(s, start);
        if (!n) break;
        start += n;
    }
    // The end: the last position after which only spaces follow.
    std::size_t end = start, i = start;
    while (i < s.size()) {
        const auto n = spaceAt(s, i);
        if (n) {
            i += n;
        } else {
            ++i;
            end = i;
        }
    }
    return s.substr(start, end - start);
}

bool externalHas(const std::vector<Screen>& screens, const std::string& key) {
    for (const auto& s : screens)
        if (!s.builtin && s.key == key) return true;
    return false;
}

}  // namespace

const char* BigScreenArrival::text(Choice choice) {
    switch (choice) {
    case Choice::move: return "move";
    case Choice::off: return "off";
    case Choice::offer: break;
    }
    return "offer";
}

std::optional<BigScreenArrival::Choice> BigScreenArrival::choiceFrom(const std::string& t) {
    if (t == "offer") return Choice::offer;
    if (t == "move") return Choice::move;
    if (t == "off") return Choice::off;
    return std::nullopt;
}

BigScreenArrival::Action BigScreenArrival::decide(const std::vector<Screen>& previous,
                                                  const std::vector<Screen>& current, const Context& c, double now) {
    if (c.openOffer && !externalHas(current, *c.openOffer)) return Action::withdraw(*c.openOffer);

    // Each earlier external key with its app-only mark; the first entry wins.
    std::map<std::string, bool> earlier;
    for (const auto& s : previous)
        if (!s.builtin) earlier.emplace(s.key, s.appOnly);

    for (const auto& s : current) {
        if (s.builtin) continue;
        const auto was = earlier.find(s.key);
        const bool arriving = was == earlier.end() || (was->second && !s.appOnly);
        if (!arriving) continue;

        if (c.televisionOn) return Action::none();
        if (!s.appOnly && c.leftBecauseGone && c.leftBecauseGone->key == s.key &&
            now - c.leftBecauseGone->at <= resumeWindow)
            return Action::resume(s);
        if (c.choice == Choice::off) return Action::none();
        if (c.declined.contains(s.key)) return Action::none();
        if (!s.appOnly && c.always.contains(s.key)) return Action::move(s);
        if (const auto at = c.offeredAt.find(s.offerKey()); at != c.offeredAt.end() && now - at->second < quietPeriod)
            return Action::none();
        if (c.choice == Choice::move && !s.appOnly) return Action::move(s);
        return Action::offer(s);
    }
    return Action::none();
}

BigScreenArrival::LaunchAction BigScreenArrival::atLaunch(const std::vector<Screen>& roster,
                                                          const std::optional<std::string>& rememberedName,
                                                          bool wasOnTVAtQuit, Choice choice,
                                                          const std::set<std::string>& declined,
                                                          const std::set<std::string>& always) {
    using K = LaunchAction::Kind;
    if (choice == Choice::off) return {};
    std::vector<const Screen*> candidates;
    for (const auto& s : roster)
        if (!s.builtin && !s.appOnly && !declined.contains(s.key)) candidates.push_back(&s);
    if (candidates.empty()) return {};
    for (const auto* s : candidates)
        if (always.contains(s->key)) return {K::move, *s};
    if (rememberedName)
        for (const auto* s : candidates)
            if (s->name && *s->name == *rememberedName)
                return {(choice == Choice::move || wasOnTVAtQuit) ? K::move : K::offer, *s};
    return {K::offer, *candidates.front()};
}

bool BigScreenArrival::nativeFullScreenAtLaunch(bool wasFull, bool always, bool televisionPending) {
    return (wasFull || always) && !televisionPending;
}

std::string BigScreenArrival::displayName(const Screen& screen) {
    if (!screen.name) return fallbackName;
    std::string t = trimmed(*screen.name);
    if (t.empty()) return fallbackName;
    if (const auto cut = t.find(" *"); cut != std::string::npos) t.resize(cut);
    for (std::size_t at; (at = t.find("  ")) != std::string::npos;) t.erase(at, 1);
    t = trimmed(t);
    return t.empty() ? std::string(fallbackName) : t;
}

std::string BigScreenArrival::headline(const Screen& s) {
    if (s.appOnly) return displayName(s) + " is plugged in but not in use";
    if (s.mirrored) return displayName(s) + " is showing a copy of this computer's screen";
    return displayName(s) + " is connected";
}

std::string BigScreenArrival::detail(const Screen& s) {
    if (s.appOnly)
        return "This computer sees it but does not use it as a screen. Turn it on in the display settings, and "
               "Orlen can fill it.";
    if (s.mirrored) return "Orlen can have the whole screen while your computer keeps its own.";
    return "Orlen fills it and your computer's screen stays yours. Your phone is the remote.";
}

std::string BigScreenArrival::actionTitle(const Screen& s) {
    if (s.appOnly) return "Open Display Settings";
    if (s.mirrored) return "Give Orlen the Whole Screen";
    return "Put Orlen on " + displayName(s);
}

std::optional<std::string> BigScreenArrival::edidKey(const std::vector<std::uint8_t>& e) {
    if (e.size() < 16 || e[0] != 0x00 || e[1] != 0xFF || e[7] != 0x00) return std::nullopt;
    const unsigned maker = (unsigned(e[8]) << 8) | e[9];
    const unsigned product = unsigned(e[10]) | (unsigned(e[11]) << 8);
    const std::uint32_t serial = std::uint32_t(e[12]) | (std::uint32_t(e[13]) << 8) |
                                 (std::uint32_t(e[14]) << 16) | (std::uint32_t(e[15]) << 24);
    char text[40];
    std::snprintf(text, sizeof text, "%x-%x-%x", maker, product, unsigned(serial));
    return std::string(text);
}

namespace {

std::string screenText(const Screen& s) {
    std::string out = s.key;
    out += s.name ? " \"" + *s.name + "\"" : std::string(" unnamed");
    if (s.builtin) out += " built-in";
    if (s.mirrored) out += " mirrored";
    if (s.appOnly) out += " app-only";
    return out;
}

}  // namespace

std::string BigScreenArrival::describe(const Action& a) {
    switch (a.kind) {
    case Action::Kind::offer: return "offer(" + screenText(a.screen) + ")";
    case Action::Kind::move: return "move(" + screenText(a.screen) + ")";
    case Action::Kind::resume: return "resume(" + screenText(a.screen) + ")";
    case Action::Kind::withdraw: return "withdraw(" + a.key + ")";
    case Action::Kind::none: break;
    }
    return "none";
}

std::string BigScreenArrival::describe(const LaunchAction& a) {
    switch (a.kind) {
    case LaunchAction::Kind::offer: return "offer(" + screenText(a.screen) + ")";
    case LaunchAction::Kind::move: return "move(" + screenText(a.screen) + ")";
    case LaunchAction::Kind::none: break;
    }
    return "none";
}

std::vector<std::string> BigScreenArrival::selftest() {
    std::vector<std::string> fails;
    const double now = 1'800'000'000.0;
    const Screen laptop{"610-a050-0", "Color LCD", true, false, false};
    const Screen tv{"4dd9-77c-1010101", "SONY TV  *30", false, false, false};
    const Screen monitor{"10ac-42a8-3", "DELL U2723QE", false, false, false};
    const Screen mirroredTv{tv.key, std::nullopt, false, true, false};
    const Screen appOnlyTv{tv.key, tv.name, false, false, true};
    const Context base{};
    const auto with = [&](auto change) {
        Context c = base;
        change(c);
        return c;
    };
    const auto check = [&](bool ok, const std::string& line) {
        if (!ok) fails.push_back(line);
    };
    using A = Action;
    using L = LaunchAction;
    const std::vector<Screen> lap{laptop}, lapTv{laptop, tv};

    // 1-9: arrivals, saved and declined televisions.
    check(decide(lap, lapTv, base, now) == A::offer(tv), "control: a new television was not offered");
    check(decide(lapTv, lapTv, base, now) == A::none(), "inert: an unchanged roster produced an action");
    check(decide({}, lap, base, now) == A::none(), "decoy: offered the computer's own built-in display");
    const auto saved = with([&](Context& c) { c.always = {tv.key}; });
    check(decide(lap, lapTv, saved, now) == A::move(tv), "control: a saved television was not moved to on sight");
    check(decide(lap, {laptop, monitor}, saved, now) == A::offer(monitor),
          "control: saving one screen changed what an unsaved screen does");
    check(decide(lap, lapTv, with([&](Context& c) { c.always = c.declined = {tv.key}; }), now) == A::none(),
          "decoy: a saved television overrode a screen he had forgotten");
    check(decide(lap, lapTv, with([&](Context& c) { c.always = {tv.key}; c.choice = Choice::off; }), now) ==
              A::none(),
          "decoy: a saved television overrode the off switch");
    check(decide(lap, {laptop, appOnlyTv}, saved, now) == A::offer(appOnlyTv),
          "decoy: an app-only screen was taken automatically because it was saved");
    check(decide(lap, lapTv, with([&](Context& c) { c.always = {tv.key}; c.televisionOn = true; }), now) ==
              A::none(),
          "decoy: a saved television interrupted a film already playing on another");
    // 10-12: launch with saved televisions.
    check(atLaunch(lapTv, tv.name, false, Choice::offer, {}, {tv.key}) == L{L::Kind::move, tv},
          "control: a saved television was not moved to at launch");
    check(atLaunch(lapTv, std::nullopt, false, Choice::offer, {tv.key}, {tv.key}) == L{},
          "decoy: at launch a saved television overrode a forgotten one");
    check(atLaunch(lapTv, tv.name, false, Choice::offer, {}, {}) == L{L::Kind::offer, tv},
          "control: launch changed for a television that is not saved");
    // 13-21: the choice, television mode, blinks and the quiet period.
    check(decide(lap, {laptop, monitor}, with([&](Context& c) { c.declined = {monitor.key}; }), now) == A::none(),
          "decoy: re-offered a screen he said Not This Screen to");
    check(decide(lap, lapTv, with([](Context& c) { c.choice = Choice::off; }), now) == A::none(),
          "decoy: offered with arrival offers switched off");
    check(decide(lap, lapTv, with([](Context& c) { c.choice = Choice::move; }), now) == A::move(tv),
          "move setting did not move");
    check(decide(lapTv, {laptop, tv, monitor}, with([](Context& c) { c.televisionOn = true; }), now) == A::none(),
          "decoy: interrupted a film on the television with an offer for another screen");
    const auto blinked = [&](double ago) {
        return with([&](Context& c) { c.leftBecauseGone = Left{tv.key, now - ago}; });
    };
    check(decide(lap, lapTv, blinked(30), now) == A::resume(tv), "a television that blinked did not get Orlen back");
    auto blinkedOff = blinked(30);
    blinkedOff.choice = Choice::off;
    check(decide(lap, lapTv, blinkedOff, now) == A::resume(tv),
          "a blink was not resumed with arrival offers switched off");
    check(decide(lap, lapTv, blinked(121), now) == A::offer(tv),
          "decoy: moved Orlen onto a screen that returned long after it left");
    check(decide(lap, {laptop, monitor}, blinked(30), now) == A::offer(monitor),
          "decoy: resumed onto a different screen than the one that blinked");
    check(decide(lap, lapTv, with([&](Context& c) { c.offeredAt[tv.key] = now - 120; }), now) == A::none(),
          "a flickering screen was offered twice inside the quiet period");
    // 22-31: withdrawal, mirrored and app-only screens, words.
    check(decide(lapTv, lap, with([&](Context& c) { c.openOffer = tv.key; }), now) == A::withdraw(tv.key),
          "the card stayed up after its screen was unplugged");
    check(decide(lap, {laptop, mirroredTv}, base, now) == A::offer(mirroredTv), "a mirrored television was not offered");
    check(headline(mirroredTv).find("copy") != std::string::npos,
          "the mirrored headline does not say the TV is copying the computer");
    if (const auto n = displayName(tv); n != "SONY TV") fails.push_back("EDID name not cleaned: " + n);
    if (const auto t = actionTitle(tv); t != "Put Orlen on SONY TV") fails.push_back("action title: " + t);
    check(decide(lap, {laptop, appOnlyTv}, base, now) == A::offer(appOnlyTv), "an app-only television was not offered");
    check(decide(lap, {laptop, appOnlyTv}, with([](Context& c) { c.choice = Choice::move; }), now) ==
              A::offer(appOnlyTv),
          "decoy: tried to auto-move onto a television that is not in use as a screen");
    {
        const auto t = actionTitle(appOnlyTv), h = headline(appOnlyTv);
        if (t != "Open Display Settings" || h.find("not in use") == std::string::npos)
            fails.push_back("app-only card words: " + h + " / " + t);
    }
    check(decide({laptop, appOnlyTv}, lapTv, with([&](Context& c) { c.offeredAt[tv.key + "#app-only"] = now - 30; }),
                 now) == A::offer(tv),
          "app-only turning into a real screen was not offered");
    check(decide(lapTv, {laptop, appOnlyTv}, base, now) == A::none(),
          "decoy: treated a real screen becoming app-only as a new arrival");
    // 32-33: the screen key.
    {
        const std::vector<std::uint8_t> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                               0x4D, 0xD9, 0x7C, 0x07, 0x01, 0x01, 0x01, 0x01};
        const auto k = edidKey(header);
        if (k != "4dd9-77c-1010101") fails.push_back("EDID key: " + k.value_or("nil"));
        check(!edidKey({0x01, 0x02}), "decoy: made a key from a truncated EDID");
    }
    // 34-42: launch.
    check(atLaunch(lapTv, tv.name, true, Choice::offer, {}, {}) == L{L::Kind::move, tv},
          "launch: did not return to the TV it was on at quit");
    check(atLaunch(lapTv, tv.name, false, Choice::offer, {}, {}) == L{L::Kind::offer, tv},
          "launch: forced onto a TV he had left before quitting");
    check(atLaunch(lapTv, tv.name, false, Choice::move, {}, {}) == L{L::Kind::move, tv},
          "launch: move-automatically did not move onto a known TV");
    check(atLaunch({laptop, monitor}, tv.name, true, Choice::offer, {}, {}) == L{L::Kind::offer, monitor},
          "decoy: launch moved Orlen onto a screen it has never been on");
    check(atLaunch(lapTv, tv.name, true, Choice::offer, {tv.key}, {}) == L{}, "decoy: launch used a declined screen");
    check(atLaunch(lapTv, tv.name, true, Choice::off, {}, {}) == L{}, "decoy: launch moved with the setting off");
    check(atLaunch({laptop, appOnlyTv}, tv.name, true, Choice::offer, {}, {}) == L{},
          "decoy: launch tried to move onto an app-only TV");
    check(atLaunch(lap, tv.name, true, Choice::offer, {}, {}) == L{}, "decoy: launch acted with only the laptop screen");
    check(decide({}, {}, base, now) == A::none(), "decoy: acted on an empty roster");
    return fails;
}

}  // namespace orlen
