/*
 * Words schema errors as sentences and reports an object's first key outside an allowed list.
 */
#include "OrlenDiagnostics/DiagSchema.hpp"

#include <algorithm>

#include "I18n/Graphemes.hpp"

namespace orlen {

std::string DiagSchemaError::description() const {
    switch (kind) {
        case Kind::field: return "field " + first + ": " + second;
        case Kind::unknownKey: return "unknown key at " + first;
        case Kind::unknownValue: return "unknown " + second + " in " + first;
    }
    // Reached only when kind holds none of the enumerators.
    return {};
}

// With path "meta" and the unlisted key "colour" the error's path is "meta.<6 chars>". An object
// with no members passes.
std::optional<DiagSchemaError> DiagSchema::refuseUnknown(const json::Value& object, std::string_view path,
                                                         std::initializer_list<std::string_view> allowed) {
    for (const auto& [key, value] : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), std::string_view(key)) != allowed.end()) continue;
        return DiagSchemaError::unknownKey(std::string(path) + ".<" + std::to_string(unicode::graphemeCount(key)) + " chars>");
    }
    return std::nullopt;
}

}  // namespace orlen
