#pragma once
// The Settings window's nine sections and the rule that picks which of them
// the sidebar lists for a search text. Section ids are the one vocabulary for
// choosing a section: the sidebar's selection and pane switch, a request to
// open a section, and the verification switch that opens one. Pure.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SettingsSection {
    std::string id;
    std::string title;
    // The symbol of the sidebar row (the application's symbol table).
    std::string icon;
    // Search words, all lower case, in their stored order.
    std::vector<std::string> keywords;

    bool operator==(const SettingsSection&) const = default;

    // The nine sections in sidebar order.
    static const std::vector<SettingsSection>& all();

    // The sections listed for `query`: trimmed of white space and line breaks
    // at both ends and lower-cased, it is a substring of a section's
    // lower-cased title or of one of its keywords as stored; all of them for
    // an empty text. Ids and symbols are never searched. Table order, each
    // section at most once.
    static std::vector<const SettingsSection*> shown(std::string_view query);
    // A search is on: the trimmed text is not empty.
    static bool searching(std::string_view query);
    // The title of the first section with this id, "" when none has it.
    static std::string titleOf(std::string_view id);

    // The ids a rule lists for a query, in its order.
    using Rule = std::function<std::vector<std::string>(std::string_view query)>;
};

}  // namespace orlen
