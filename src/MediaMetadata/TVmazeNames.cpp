/*
 * Picks the one listed show that a given name surely means, by comparing names in a normal form
 * and giving up when several fit.
 */
#include "MediaMetadata/TVmaze.hpp"

#include "I18n/CaseMapping.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaMetadata/TextPattern.hpp"

namespace orlen {

namespace {

// Neither a word character (letters, marks, decimal digits, connector
// punctuation) nor white space, in ICU's Unicode sense.
const TextPattern notWordOrSpace(R"([^\w\s])");
const TextPattern spaceRun(R"(\s{2,})");

}  // namespace

std::string TVmaze::normalize(std::string_view name) {
    std::string text = unicode::lower(name);
    // Punctuation goes before the runs are closed up, since its removal can leave a double space:
    // "Tom & Jerry" turns into "tom  jerry", then "tom jerry".
    text = notWordOrSpace.replaceAll(text, "");
    text = spaceRun.replaceAll(text, " ");
    return std::string(unicode::trimSpaces(text));
}

std::optional<TVmaze::Show> TVmaze::confidentMatch(const std::string& name, const std::optional<std::string>& year,
                                                   const std::vector<Show>& shows) {
    const std::string key = normalize(name);
    if (key.empty()) return std::nullopt;
    const Show* found = nullptr;
    for (const Show& show : shows) {
        if (normalize(show.name) != key) continue;
        // With a year given, a show without a premiere year does not match.
        if (year && show.premiereYear() != *year) continue;
        // Two matches are ambiguous, so neither is returned.
        if (found) return std::nullopt;
        found = &show;
    }
    if (!found) return std::nullopt;
    return *found;
}

}  // namespace orlen
