/*
 * Reads typed members out of a parsed JSON reply and throws DecodeError at the first one that does
 * not fit. The typed readers go through two lookups: one answers null for a missing or null
 * member, the other builds on it and throws. After the lookup each reader checks the type itself,
 * so a conversion never runs on a value of another kind. The caller passes the place of the
 * enclosing object along, and the readers extend it by the key for the message.
 */
#include "MediaMetadata/ReplyDecoding.hpp"

namespace orlen::reply {

namespace {

const char* typeName(const json::Value& v) {
    switch (v.type()) {
        case json::Value::value_t::null: return "null";
        case json::Value::value_t::object: return "an object";
        case json::Value::value_t::array: return "an array";
        case json::Value::value_t::string: return "a string";
        case json::Value::value_t::boolean: return "a boolean";
        case json::Value::value_t::number_float: return "a number with a fraction";
        // Takes in both signed and unsigned integers, which are separate types in the JSON
        // library.
        default: return "a number";
    }
}

[[noreturn]] void wrongType(const std::string& place, const char* wanted, const json::Value& v) {
    throw DecodeError(place + ": expected " + wanted + " but found " + typeName(v));
}

// The member, or null when it is missing or null.
const json::Value* present(const json::Value& object, std::string_view key) {
    // The lookup expects an object, so callers check the enclosing value with requireObject first.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const json::Value& required(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value* v = present(object, key);
    if (!v) {
        // The first lookup folds missing and null into one answer; this second one tells them
        // apart for the message.
        bool missing = object.find(key) == object.end();
        throw DecodeError(member(where, key) + (missing ? " is missing" : " is null"));
    }
    return *v;
}

std::int64_t integerOf(const json::Value& v, const std::string& place) {
    // Going through strictInt rather than a plain conversion keeps a fraction from being dropped
    // silently; 12.5 ends in an error.
    auto n = json::strictInt(v);
    if (!n) wrongType(place, "an integer", v);
    return *n;
}

}  // namespace

json::Value parse(std::string_view body) {
    auto value = json::parse(body);
    if (!value) throw DecodeError("the data is not valid JSON");
    return std::move(*value);
}

// At the top level the place is empty and the key stands alone; otherwise "results[2]" and
// "vote_count" give "results[2].vote_count".
std::string member(const std::string& where, std::string_view key) {
    return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// Gives "results[2]" for index 2 of "results", and "the reply[2]" when the reply itself is the
// array.
std::string element(const std::string& where, std::size_t index) {
    return (where.empty() ? std::string("the reply") : where) + "[" + std::to_string(index) + "]";
}

const json::Value& requireObject(const json::Value& value, const std::string& where) {
    if (!value.is_object()) wrongType(where.empty() ? "the reply" : where, "an object", value);
    return value;
}

const json::Value& requireArray(const json::Value& value, const std::string& where) {
    if (!value.is_array()) wrongType(where.empty() ? "the reply" : where, "an array", value);
    return value;
}

// The result refers into the given object rather than to a copy, so it must not outlive that
// object. The same holds for the array reader and for the pointers of the optional readers.
const json::Value& requiredObject(const json::Value& object, std::string_view key, const std::string& where) {
    return requireObject(required(object, key, where), member(where, key));
}

const json::Value& requiredArray(const json::Value& object, std::string_view key, const std::string& where) {
    return requireArray(required(object, key, where), member(where, key));
}

std::string requiredString(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value& v = required(object, key, where);
    if (!v.is_string()) wrongType(member(where, key), "a string", v);
    return v.get<std::string>();
}

std::int64_t requiredInt(const json::Value& object, std::string_view key, const std::string& where) {
    return integerOf(required(object, key, where), member(where, key));
}

bool requiredBool(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value& v = required(object, key, where);
    if (!v.is_boolean()) wrongType(member(where, key), "a boolean", v);
    return v.get<bool>();
}

// Whole numbers pass as well as fractions: both 7 and 7.5 are read as a double.
double requiredNumber(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value& v = required(object, key, where);
    if (!v.is_number()) wrongType(member(where, key), "a number", v);
    return v.get<double>();
}

// Optional covers absence, not a wrong type: a missing or null member gives nullopt, but a number
// in this place still throws.
std::optional<std::string> optionalString(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value* v = present(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongType(member(where, key), "a string", *v);
    return v->get<std::string>();
}

std::optional<std::int64_t> optionalInt(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value* v = present(object, key);
    if (!v) return std::nullopt;
    return integerOf(*v, member(where, key));
}

std::optional<double> optionalNumber(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value* v = present(object, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) wrongType(member(where, key), "a number", *v);
    return v->get<double>();
}

// Null stands for a missing or null member, so the type check must run only on a pointer that is
// set.
const json::Value* optionalObject(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value* v = present(object, key);
    if (v && !v->is_object()) wrongType(member(where, key), "an object", *v);
    return v;
}

const json::Value* optionalArray(const json::Value& object, std::string_view key, const std::string& where) {
    const json::Value* v = present(object, key);
    if (v && !v->is_array()) wrongType(member(where, key), "an array", *v);
    return v;
}

}  // namespace orlen::reply
