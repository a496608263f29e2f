/*
 * Works on the label texts of a page in two independent questions: whether the page is a profile
 * picker, and which label to press. Both first set aside administrative labels by their opening
 * words, so that a control is not taken for a profile. Choosing then compares each remaining label
 * with the preferred names after lower-casing and trimming both sides.
 */
#include "ChannelKeys/ProfilePicker.hpp"

#include <algorithm>

#include "I18n/CaseMapping.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

namespace {
bool labelHas(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The phrases that make a page ask who is watching (plain apostrophe only).
constexpr std::string_view askingPhrases[] = {"who's watching", "whos watching", "who is watching"};
}  // namespace

const std::vector<std::string>& ProfilePicker::administrativePhrases() {
    static const std::vector<std::string> phrases{
        "manage profile", "manage profiles", "add profile", "add a profile",  "edit profile",    "edit profiles",
        "delete profile", "done",            "add kid",     "add a kid",      "kids profile",    "new profile",
        "sign out",       "log out",         "switch account", "who's watching", "whos watching", "who is watching"};
    return phrases;
}

const std::vector<std::string>& ProfilePicker::possessiveEndings() {
    static const std::vector<std::string> endings{"'s profile", "\u2019s profile", " profile"};
    return endings;
}

std::string ProfilePicker::normalized(std::string_view label) {
    const std::string lower = unicode::lower(label);
    return std::string(unicode::trimWhiteSpace(lower));
}

bool ProfilePicker::isAdministrative(std::string_view label) {
    const std::string n = normalized(label);
    return std::any_of(administrativePhrases().begin(), administrativePhrases().end(),
                       [&](const std::string& phrase) { return n.starts_with(phrase); });
}

bool ProfilePicker::names(std::string_view label, std::string_view name) {
    const std::string l = normalized(label);
    const std::string n = normalized(name);
    // Without this an empty preferred name would equal a blank label.
    if (l.empty() || n.empty()) return false;
    // The whole label is tried before anything is cut, so a profile whose own name holds a full
    // stop or ends in "profile" can still match.
    if (l == n) return true;
    std::string_view reduced = l;
    // "Ben's profile. Select this profile." is cut to "ben's profile" here, and the loop below
    // leaves "ben".
    if (auto stop = reduced.find('.'); stop != std::string_view::npos)
        reduced = unicode::trimSpaces(reduced.substr(0, stop));
    // The order of the endings matters: with " profile" tried first, "ben's profile" would stop at
    // "ben's" and not match "ben".
    for (const std::string& ending : possessiveEndings())
        if (reduced.ends_with(ending)) {
            reduced = unicode::trimSpaces(reduced.substr(0, reduced.size() - ending.size()));
            break;
        }
    return reduced == n;
}

std::optional<std::string> ProfilePicker::choose(const std::vector<std::string>& labels,
                                                 const std::vector<std::string>& preference) {
    // Points into labels, which outlives the call, so the text returned keeps the page's own
    // spelling.
    std::vector<const std::string*> kept;
    for (const std::string& label : labels)
        if (!isAdministrative(label)) kept.push_back(&label);
    // Names form the outer loop, so a lower-priority name earlier on the page does not win over a
    // higher one.
    for (const std::string& name : preference)
        for (const std::string* label : kept)
            if (names(*label, name)) return *label;
    return std::nullopt;
}

bool ProfilePicker::looksLikePicker(const std::vector<std::string>& labels) {
    bool asks = false, manages = false;
    std::size_t candidates = 0;
    for (const std::string& label : labels) {
        const std::string lower = unicode::lower(label);
        const bool administrative = isAdministrative(label);
        for (std::string_view phrase : askingPhrases) asks = asks || labelHas(lower, phrase);
        // A control such as "Sign out" is administrative but is no sign of a picker; the label
        // must also mention a profile.
        manages = manages || (administrative && labelHas(lower, "profile"));
        if (!administrative && !unicode::trimSpaces(label).empty()) ++candidates;
    }
    // "Who's watching?" with "Ben" and "Ana" passes: the heading asks but is no candidate itself,
    // which leaves two. With "Ben" alone it fails.
    return (asks || manages) && candidates >= 2;
}

}  // namespace orlen
