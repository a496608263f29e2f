/*
 * Chooses what to do with an external screen, once for a change of screens and once for launch,
 * and supplies the words and the key that go with it. The change decision compares two rosters and
 * returns a single action; the launch decision ranks the usable screens of one roster. In both,
 * the order of the checks is the priority of the rules, so moving a line changes which rule wins.
 * The caller records offers, refusals and departures and passes them in again.
 */
#include "ChannelKeys/BigScreenArrival.hpp"

#include <algorithm>
#include <cstdio>

namespace orlen {

namespace {

using Screen = BigScreenArrival::Screen;

// The byte length of the white space (not a line break) that begins `s` at
// `i`: space, tab and the Unicode space separators; 0 for anything else.
std::size_t spaceAt(const std::string& s, std::size_t i) {
    // Reading past the end gives 0, which matches none of the patterns, so a sequence cut short at
    // the end of the string counts as no space.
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
    // The scan runs forward because the separators differ in byte length and cannot be recognised
    // from their last byte alone. A string of nothing but spaces leaves start and end equal, and
    // the result is empty.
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

// Whether the roster holds a screen besides `screen` that can show a window
// (an app-only one cannot). The only such screen is the one the main window
// is on: offering it would offer the window its own place.
bool besideAnother(const std::vector<Screen>& roster, const Screen& screen) {
    // Screens are told apart by address, not by key, so the argument has to be an element of this
    // roster. A copy would count as another screen.
    for (const auto& s : roster)
        if (&s != &screen && !s.appOnly) return true;
    return false;
}

}  // namespace

const char* BigScreenArrival::text(Choice choice) {
    switch (choice) {
    case Choice::move: return "move";
    case Choice::off: return "off";
    // Breaking out to the final return gives a text for every value of the enum, and choiceFrom
    // reads each of the three texts back.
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
    // A stale card goes first, even while the television is on or the choice is off. An arrival in
    // the same change is not acted on in this call.
    if (c.openOffer && !externalHas(current, *c.openOffer)) return Action::withdraw(*c.openOffer);

    // Each earlier external key with its app-only mark; the first entry wins.
    std::map<std::string, bool> earlier;
    for (const auto& s : previous)
        if (!s.builtin) earlier.emplace(s.key, s.appOnly);

    for (const auto& s : current) {
        if (s.builtin) continue;
        const auto was = earlier.find(s.key);
        // A screen arrives when its key is new, or when it was app-only and can now hold a window.
        // Going from usable to app-only is no arrival.
        const bool arriving = was == earlier.end() || (was->second && !s.appOnly);
        // Past this line every path returns, so the first arrival in roster order settles the call
        // and later ones are not looked at.
        if (!arriving || s.computer) continue;

        if (c.televisionOn) return Action::none();
        // Tested before the choice and the refusals, so a returning television gets the window
        // back even when the choice is off. The limit is inclusive: gone at 1000, it resumes at
        // 1120 but not at 1121.
        if (!s.appOnly && c.leftBecauseGone && c.leftBecauseGone->key == s.key &&
            now - c.leftBecauseGone->at <= resumeWindow)
            return Action::resume(s);
        if (c.choice == Choice::off) return Action::none();
        // A refusal outranks an entry in always for the same key.
        if (c.declined.contains(s.key)) return Action::none();
        // Placed before the quiet period, so a screen that is always used moves again however
        // recently it was offered.
        if (!s.appOnly && c.always.contains(s.key)) return Action::move(s);
        // The lookup uses the offer key. A screen offered as app-only and turned on half a minute
        // later is therefore not silenced by that first offer.
        if (const auto at = c.offeredAt.find(s.offerKey()); at != c.offeredAt.end() && now - at->second < quietPeriod)
            return Action::none();
        // Comes after the quiet period, so automatic moves are held back by it as well.
        if (c.choice == Choice::move && !s.appOnly) return Action::move(s);
        // An app-only screen skips this test, since its card leads to the display settings and not
        // to a move of the window.
        if (!s.appOnly && !besideAnother(current, s)) return Action::none();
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
    // The pointers refer into the roster itself, which besideAnother needs for its comparison by
    // address.
    for (const auto& s : roster)
        if (!s.builtin && !s.computer && !s.appOnly && !declined.contains(s.key)) candidates.push_back(&s);
    if (candidates.empty()) return {};
    // Televisions before monitors, each in the roster's order.
    std::stable_partition(candidates.begin(), candidates.end(), [](const Screen* s) { return s->television; });
    // A screen in always is taken without checking for a second one, and with several the
    // television-first order decides.
    for (const auto* s : candidates)
        if (always.contains(s->key)) return {K::move, *s};
    // An offer needs a second screen: the window is on the only one.
    const auto offer = [&](const Screen* s) -> LaunchAction {
        if (!besideAnother(roster, *s)) return {};
        return {K::offer, *s};
    };
    // The first candidate with exactly this name ends the search, even if its offer comes to
    // nothing because no other usable screen exists.
    if (rememberedName)
        for (const auto* s : candidates)
            if (s->name && *s->name == *rememberedName)
                return (choice == Choice::move || wasOnTVAtQuit) ? LaunchAction{K::move, *s} : offer(s);
    // A screen that does not match the remembered name is at most offered here, even when the
    // choice is move.
    return offer(candidates.front());
}

bool BigScreenArrival::nativeFullScreenAtLaunch(bool wasFull, bool always, bool televisionPending) {
    // A pending television overrides both wishes for full screen.
    return (wasFull || always) && !televisionPending;
}

std::string BigScreenArrival::displayName(const Screen& screen) {
    if (!screen.name) return fallbackName;
    std::string t = trimmed(*screen.name);
    if (t.empty()) return fallbackName;
    // "Den   TV *2*" is cut to "Den   TV", and the loop below then shortens it to "Den TV".
    if (const auto cut = t.find(" *"); cut != std::string::npos) t.resize(cut);
    for (std::size_t at; (at = t.find("  ")) != std::string::npos;) t.erase(at, 1);
    // The cut can leave a space behind: "Den  *2" becomes "Den " first.
    t = trimmed(t);
    return t.empty() ? std::string(fallbackName) : t;
}

std::string BigScreenArrival::headline(const Screen& s) {
    // App-only is tested before mirrored here, in detail and in actionTitle, so the three texts on
    // a card agree when both marks are set.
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
    // The size test has to come first: the bytes read below run up to index 15.
    if (e.size() < 16 || e[0] != 0x00 || e[1] != 0xFF || e[7] != 0x00) return std::nullopt;
    const unsigned maker = (unsigned(e[8]) << 8) | e[9];
    const unsigned product = unsigned(e[10]) | (unsigned(e[11]) << 8);
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as a
    // signed int would not fit.
    const std::uint32_t serial = std::uint32_t(e[12]) | (std::uint32_t(e[13]) << 8) |
                                 (std::uint32_t(e[14]) << 16) | (std::uint32_t(e[15]) << 24);
    char text[40];
    // The numbers carry no leading zeros. Bytes 12 34 78 56 01 00 00 00 from index 8 give
    // "1234-5678-1". The longest result has 18 characters, well within the buffer.
    std::snprintf(text, sizeof text, "%x-%x-%x", maker, product, unsigned(serial));
    return std::string(text);
}

namespace {

std::string screenText(const Screen& s) {
    std::string out = s.key;
    // The quotes set a name apart from the bare word unnamed, which stands for a screen without
    // one.
    out += s.name ? " \"" + *s.name + "\"" : std::string(" unnamed");
    if (s.builtin) out += " built-in";
    if (s.mirrored) out += " mirrored";
    if (s.appOnly) out += " app-only";
    if (s.computer) out += " computer";
    if (s.television) out += " television";
    return out;
}

}  // namespace

std::string BigScreenArrival::describe(const Action& a) {
    switch (a.kind) {
    case Action::Kind::offer: return "offer(" + screenText(a.screen) + ")";
    case Action::Kind::move: return "move(" + screenText(a.screen) + ")";
    case Action::Kind::resume: return "resume(" + screenText(a.screen) + ")";
    // Withdraw prints the key, because its screen member is left at its defaults.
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

}  // namespace orlen
