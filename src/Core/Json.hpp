#pragma once
// JSON helpers shared by every module: the byte-exact canonical writer (sorted
// keys, compact, optional "\/" escaping) and strict integer reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orlen::json {

using Value = nlohmann::json;

struct WriteOptions {
    bool escapeSlash = false;   // write "/" as "\/" (the platform encoder's habit)
    // Below 0: compact. Otherwise pretty-printed, one member or element a
    // line, each level indented this many blanks more (for files people read).
    int indent = -1;
};

// JSON text (compact unless `options.indent` says otherwise), object members in byte order of their keys. Throws std::invalid_argument for text that is not UTF-8 or
// for a non-finite number, so a caller never stores half-valid bytes.
std::string write(const Value& value, WriteOptions options = {});

// Sorted keys, compact, "/" left as is.
inline std::string canonical(const Value& value) { return write(value); }

// Pieces of the same text appended to `out`, for writers that stream a large
// document instead of building its tree first: a quoted string and a number,
// byte for byte as write() spells them, with the same errors (`out` is left
// as it was when they throw).
void appendString(std::string& out, std::string_view text, WriteOptions options = {});
void appendNumber(std::string& out, double value);

// Parses a whole document; nullopt on any syntax error.
std::optional<Value> parse(std::string_view text);

// An integer field read strictly: 1.0, "1", true or 1e20 are no integers.
std::optional<std::int64_t> strictInt(const Value& value);
std::optional<std::int64_t> strictInt(const Value& object, std::string_view key);

// A string member of an object, or nullopt.
std::optional<std::string> stringMember(const Value& object, std::string_view key);

}  // namespace orlen::json
