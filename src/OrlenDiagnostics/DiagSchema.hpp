#pragma once
// The report schema's constants and its one error type. A description is the
// sentence callers log and show; it never repeats the text of a key the
// schema does not know, only its length.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Core/Json.hpp"

namespace orlen {

struct DiagSchemaError {
    enum class Kind { field, unknownKey, unknownValue };

    Kind kind = Kind::field;
    // field: the field path and the message; unknownKey: the key path;
    // unknownValue: the field and the kind of value.
    std::string first;
    std::string second;

    static DiagSchemaError field(std::string path, std::string message) {
        return {Kind::field, std::move(path), std::move(message)};
    }
    static DiagSchemaError unknownKey(std::string path) { return {Kind::unknownKey, std::move(path), {}}; }
    static DiagSchemaError unknownValue(std::string field, std::string kind) {
        return {Kind::unknownValue, std::move(field), std::move(kind)};
    }

    std::string description() const;
    bool operator==(const DiagSchemaError&) const = default;
};

namespace DiagSchema {

// The only schema version written or accepted.
inline constexpr std::int64_t version = 1;
// The largest count, and the largest duration-bucket value, a report may
// carry; the smallest is 0.
inline constexpr std::int64_t maxCount = 9'999'999;

// Fails with `unknownKey` for the first member of `object` (an object) whose
// name is none of `allowed`. The path is `path` (the keys leading to the
// object joined by "."), then ".<", the key's length in characters, " chars>".
std::optional<DiagSchemaError> refuseUnknown(const json::Value& object, std::string_view path,
                                             std::initializer_list<std::string_view> allowed);

}  // namespace DiagSchema

}  // namespace orlen
