/*
 * Writes and reads JSON through nlohmann::json, turning its UTF-8 errors into
 * std::invalid_argument and its parse failures into nullopt. write() checks the whole tree for
 * non-finite numbers before serialising, then escapes slashes in the finished text. The append
 * functions use the same serialiser for single pieces, except for plain strings, which they copy
 * directly.
 */
#include "Core/Json.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace orlen::json {
namespace {

// dump() would write NaN or infinity as null without an error, so the tree is searched first. It
// recurses once per nesting level.
bool allFinite(const Value& v) {
    switch (v.type()) {
    case Value::value_t::number_float:
        return std::isfinite(v.get<double>());
    case Value::value_t::array:
    case Value::value_t::object:
        for (const auto& item : v)
            if (!allFinite(item)) return false;
        return true;
    default:
        return true;
    }
}

std::string compact(const Value& value, int indent = -1) {
    try {
        // nlohmann::json keeps object members in a std::map: byte order of the keys.
        return value.dump(indent, ' ', false, Value::error_handler_t::strict);
    } catch (const Value::type_error& e) {
        throw std::invalid_argument(std::string("JSON text is not UTF-8: ") + e.what());
    }
}

// Outside strings JSON text never holds "/", so every one in `text` is inside
// a string.
void appendEscapingSlashes(std::string& out, std::string_view text) {
    // `run` is the start of the text not yet copied: "a/b" appends "a", then the escaped slash,
    // then "b" after the loop.
    std::size_t run = 0;
    for (std::size_t i = text.find('/'); i != std::string_view::npos; i = text.find('/', run)) {
        out.append(text, run, i - run);
        out += "\\/";
        run = i + 1;
    }
    out.append(text, run);
}

// Text the writer copies as it is: printable ASCII without quote or backslash.
bool copiesAsIs(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    return true;
}

}  // namespace

std::string write(const Value& value, WriteOptions options) {
    if (!allFinite(value)) throw std::invalid_argument("JSON cannot carry a non-finite number");
    // nlohmann takes only -1 as compact, so other negative indents are mapped to it.
    std::string out = compact(value, options.indent < 0 ? -1 : options.indent);
    if (!options.escapeSlash) return out;
    std::string escaped;
    escaped.reserve(out.size() + 8);
    appendEscapingSlashes(escaped, out);
    return escaped;
}

void appendString(std::string& out, std::string_view text, WriteOptions options) {
    // The fast path needs no Value and cannot meet bad UTF-8, as bytes from 0x80 up are excluded.
    if (copiesAsIs(text)) {
        out += '"';
        if (options.escapeSlash) appendEscapingSlashes(out, text);
        else out += text;
        out += '"';
        return;
    }
    // Serialised apart from `out`, so a throw for bad UTF-8 leaves `out` untouched.
    std::string quoted = compact(Value(text));
    if (options.escapeSlash) appendEscapingSlashes(out, quoted);
    else out += quoted;
}

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) throw std::invalid_argument("JSON cannot carry a non-finite number");
    // Going through Value keeps the floating-point spelling: 1 is written "1.0".
    out += Value(value).dump();
}

std::optional<Value> parse(std::string_view text) {
    // The final false turns exceptions off; a syntax error comes back as a discarded value
    // instead.
    Value v = Value::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> strictInt(const Value& value) {
    // Unsigned goes first because is_number_integer() is true for it as well. 9223372036854775808,
    // one past the signed maximum, would otherwise convert to a negative number.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> strictInt(const Value& object, std::string_view key) {
    // A non-object is answered here because find() with a key does not match inside arrays or
    // scalars; absent and wrongly typed members also give nullopt.
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return strictInt(*it);
}

std::optional<std::string> stringMember(const Value& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace orlen::json
