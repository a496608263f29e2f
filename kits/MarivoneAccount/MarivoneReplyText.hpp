#pragma once
// A text member of a service reply: none when the reply is no object, or the
// member is missing or not text.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace marivone {

inline std::optional<std::string> replyText(const nlohmann::json& reply, const char* key) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace marivone
