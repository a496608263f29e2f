/*
 * Reads and changes the manual marks directly in the preferences, with no copy held in between, so
 * mark sees what set last wrote.
 */
#include "ChannelModel/SignInOverrides.hpp"

namespace orlen {

std::optional<bool> SignInOverrides::mark(const std::string& id) const {
    auto value = ChannelModelSettings::signedInOverride.value(defaults_);
    if (!value || !value->is_object()) return std::nullopt;
    auto it = value->find(id);
    if (it == value->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

void SignInOverrides::set(const std::string& id, std::optional<bool> signedIn) {
    auto value = ChannelModelSettings::signedInOverride.value(defaults_);
    nlohmann::json marks = nlohmann::json::object();
    // Marks are changed inside the stored dictionary to keep the other entries. A stored null
    // counts as nothing there and is not set aside.
    if (value && value->is_object())
        marks = *value;
    else if (value && !value->is_null())
        ChannelModelSettings::signedInOverrideUnreadable.write(defaults_, *value);
    if (signedIn)
        marks[id] = *signedIn;
    else
        marks.erase(id);
    ChannelModelSettings::signedInOverride.write(defaults_, marks);
}

}  // namespace orlen
