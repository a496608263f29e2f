/*
 * Holds the decisions about the lid-closed setting and the sentences shown beside it, worked out
 * entirely from the arguments. sleepDisabled reads a listing by splitting it with lines, then
 * words, and testing each word with isName. The yes-or-no rules combine flags and the charge,
 * while factsLine and costSentence turn readings into text for the person.
 */
#include "ChannelKeys/ClamshellPolicy.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace orlen {

namespace {

// The lines of `text`, broken at every line break (LF, VT, FF, CR, CR LF,
// NEL, LS, PS); empty lines dropped.
std::vector<std::string_view> lines(std::string_view text) {
    // The pieces are views into `text`, so they must not outlive it.
    std::vector<std::string_view> out;
    std::size_t start = 0, i = 0;
    // Ends the current line at `end` and skips the `width` bytes of the break, moving `i` and
    // `start` together so the next line begins after it.
    auto cut = [&](std::size_t end, std::size_t width) {
        if (end > start) out.push_back(text.substr(start, end - start));
        i = end + width;
        start = i;
    };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') cut(i, 2);
        else if (c == '\n' || c == '\v' || c == '\f' || c == '\r') cut(i, 1);
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) cut(i, 2);
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            cut(i, 3);
        else ++i;
    }
    // Takes a last line that has no break after it; when the text ends in a break, `start` equals
    // the size and nothing is added.
    cut(text.size(), 0);
    return out;
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        // Trailing blanks leave `j` at `i`, and this test keeps them from adding an empty word.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool isName(std::string_view word) {
    static constexpr std::string_view name = "sleepdisabled";
    // Equal length makes this a whole-word match, so a longer word that merely begins with the
    // name is refused.
    if (word.size() != name.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    const char* space = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

bool ClamshellPolicy::shouldOffer(bool televisionAttached, bool onBattery, bool alreadyAllowed) {
    return televisionAttached && onBattery && !alreadyAllowed;
}

bool ClamshellPolicy::mustRestore(bool orlenEnabled, bool televisionAttached, bool quitting, int batteryPercent,
                                  int floor) {
    // The floor itself counts as low: with a floor of 20, a charge of 20 restores and 21 does not
    // while a television is attached and nothing is quitting.
    return orlenEnabled && (quitting || !televisionAttached || batteryPercent <= floor);
}

bool ClamshellPolicy::needsSystemChange(bool orlenEnabled, bool systemFlagOn) { return orlenEnabled && systemFlagOn; }

bool ClamshellPolicy::sleepDisabled(std::string_view listing) {
    for (const auto line : lines(listing)) {
        const auto w = words(line);
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (!isName(w[i])) continue;
            // Returns at the first match whatever its value, so later lines cannot overrule it. A
            // name that ends its line reads as off; the value is not looked for on the next line.
            return i + 1 < w.size() && trimmed(w[i + 1]) == "1";
        }
    }
    return false;
}

std::optional<std::string> ClamshellPolicy::factsLine(const std::vector<Holder>& holders, unsigned ownPid,
                                                      std::string_view handleLidSwitch,
                                                      std::string_view handleLidSwitchDocked) {
    // Compares whole items of the colon-separated list: "sleep:handle-lid-switch" matches at its
    // second item, while a longer name that only contains the text does not.
    auto blocksLid = [](std::string_view what) {
        while (!what.empty()) {
            const auto colon = what.find(':');
            if (what.substr(0, colon) == "handle-lid-switch") return true;
            if (colon == std::string_view::npos) break;
            what.remove_prefix(colon + 1);
        }
        return false;
    };
    // The first matching holder in list order is named, and it takes precedence over the lid
    // settings below. Holds in a mode other than "block" are passed over.
    for (const auto& h : holders)
        if (h.pid != ownPid && h.mode == "block" && blocksLid(h.what))
            return "Right now " + (h.who.empty() ? std::string("another program") : h.who) +
                   " already holds the lid switch.";
    if (handleLidSwitchDocked == "ignore" || handleLidSwitch == "ignore")
        return std::string("With a television attached, this computer already ignores the lid (docked).");
    return std::nullopt;
}

std::string ClamshellPolicy::costSentence(bool televisionOn, bool onBattery, std::optional<double> percentPerHour) {
    // A missing, infinite or NaN rate takes the general sentence at the end.
    if (televisionOn && onBattery && percentPerHour && std::isfinite(*percentPerHour)) {
        // Rounded before the test and the division, so the hours agree with the printed rate and
        // zero is never a divisor. 12.34 becomes 12.3 and gives 8.1 hours; 0.04 becomes 0 and
        // takes the general sentence.
        const double rate = std::round(*percentPerHour * 10) / 10;
        if (rate > 0) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Right now this computer uses %.1f%% of its battery an hour, so about %.1f hours from full.",
                          rate, 100 / rate);
            return text;
        }
    }
    return "How long the battery lasts depends on the computer and the television.";
}

}  // namespace orlen
