#include "Core/Json.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace orlen::json {
namespace {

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

}  // namespace

std::string write(const Value& value, WriteOptions options) {
    if (!allFinite(value)) throw std::invalid_argument("JSON cannot carry a non-finite number");
    std::string out;
    try {
        // nlohmann::json keeps object members in a std::map: byte order of the keys.
        out = value.dump(-1, ' ', false, Value::error_handler_t::strict);
    } catch (const Value::type_error& e) {
        throw std::invalid_argument(std::string("JSON text is not UTF-8: ") + e.what());
    }
    if (options.escapeSlash) {
        // Outside strings JSON text never holds "/", so every one is inside a string.
        std::string escaped;
        escaped.reserve(out.size() + 8);
        for (char c : out) {
            if (c == '/') escaped += "\\/";
            else escaped += c;
        }
        return escaped;
    }
    return out;
}

std::optional<Value> parse(std::string_view text) {
    Value v = Value::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> strictInt(const Value& value) {
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> strictInt(const Value& object, std::string_view key) {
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
