#pragma once
// Rules over a streaming service's "who is watching" page: which labels manage
// profiles or the account rather than name a profile, whether a label names a
// given profile ("Ben", "Ben's profile. Select this profile.", "Ben profile"),
// whether the page is a profile picker at all, and which label to press for
// the household's preferred names. Labels are texts as the page shows them;
// comparisons lower-case them (full Unicode case mapping) and trim Unicode
// white space. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct ProfilePicker {
    // The preference holding the preferred profile names, highest priority first.
    // The preferred names are stored as ChannelKeysSettings::preferredProfiles.
    // The names used when the preference holds none: none at all, so nothing
    // is pressed until the household names its own profiles.
    static std::vector<std::string> defaultPreference() { return {}; }

    // The 18 lower-case phrases a managing control's label equals or begins with.
    static const std::vector<std::string>& administrativePhrases();
    // The possessive endings tried in order, at most one removed.
    static const std::vector<std::string>& possessiveEndings();

    // Lower-cased, then trimmed of white space and line breaks.
    static std::string normalized(std::string_view label);
    // A control that manages profiles or the account ("Manage Profiles",
    // "Sign out", "Who's watching?", and anything beginning "done").
    static bool isAdministrative(std::string_view label);
    // The label names the profile `name`.
    static bool names(std::string_view label, std::string_view name);
    // The label to press, as the page shows it: the first preferred name (in
    // priority order) that a non-administrative label names (in page order).
    static std::optional<std::string> choose(const std::vector<std::string>& labels,
                                             const std::vector<std::string>& preference);
    // The page asks who is watching or manages profiles, and shows at least
    // two profile candidates.
    static bool looksLikePicker(const std::vector<std::string>& labels);
};

}  // namespace orlen
