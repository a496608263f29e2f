#include "ChannelModel/SignInOverrides.hpp"

namespace orlen {

std::optional<bool> SignInOverrides::mark(const std::string& id) const {
    auto value = defaults_.value(key_);
    if (!value || !value->is_object()) return std::nullopt;
    auto it = value->find(id);
    if (it == value->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

void SignInOverrides::set(const std::string& id, std::optional<bool> signedIn) {
    auto value = defaults_.value(key_);
    nlohmann::json marks = nlohmann::json::object();
    if (value && value->is_object())
        marks = *value;
    else if (value && !value->is_null())
        defaults_.set(unreadableKey(), *value);
    if (signedIn)
        marks[id] = *signedIn;
    else
        marks.erase(id);
    defaults_.set(key_, marks);
}

}  // namespace orlen
