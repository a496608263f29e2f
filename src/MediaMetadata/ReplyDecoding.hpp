#pragma once
// Strict reading of a service's JSON reply: a required member missing or null,
// or a listed member of the wrong type, fails the whole reply with a
// description that names the member's place ("results[2].vote_count").
// Integers are strict: 12.0, "12" and true are no integers. An optional member
// may be missing or null.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Core/Json.hpp"

namespace orlen::reply {

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole body as JSON.
json::Value parse(std::string_view body);

// A place inside the reply, for messages.
std::string member(const std::string& where, std::string_view key);
std::string element(const std::string& where, std::size_t index);

const json::Value& requireObject(const json::Value& value, const std::string& where);
const json::Value& requireArray(const json::Value& value, const std::string& where);

// Members of `object` (which must be an object) at `where`.
const json::Value& requiredObject(const json::Value& object, std::string_view key, const std::string& where);
const json::Value& requiredArray(const json::Value& object, std::string_view key, const std::string& where);
std::string requiredString(const json::Value& object, std::string_view key, const std::string& where);
std::int64_t requiredInt(const json::Value& object, std::string_view key, const std::string& where);
bool requiredBool(const json::Value& object, std::string_view key, const std::string& where);
double requiredNumber(const json::Value& object, std::string_view key, const std::string& where);
std::optional<std::string> optionalString(const json::Value& object, std::string_view key, const std::string& where);
std::optional<std::int64_t> optionalInt(const json::Value& object, std::string_view key, const std::string& where);
std::optional<double> optionalNumber(const json::Value& object, std::string_view key, const std::string& where);
const json::Value* optionalObject(const json::Value& object, std::string_view key, const std::string& where);
const json::Value* optionalArray(const json::Value& object, std::string_view key, const std::string& where);

}  // namespace orlen::reply
