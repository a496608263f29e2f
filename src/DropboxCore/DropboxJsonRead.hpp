#pragma once
// Reading documents parsed by simdjson the way a document tree would answer:
// a member named twice counts by its last value, and values of another type
// read as absent. Included only by the readers' sources.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <simdjson.h>

namespace orlen::dropboxjson {

using Element = simdjson::dom::element;

// The last value of each member named in `names`; false when `value` is no object.
template <std::size_t N>
bool members(Element value, const std::array<std::string_view, N>& names, std::array<std::optional<Element>, N>& found) {
    simdjson::dom::object object;
    if (value.get(object) != simdjson::SUCCESS) return false;
    for (auto member : object)
        for (std::size_t i = 0; i < N; ++i)
            if (member.key == names[i]) found[i] = member.value;
    return true;
}

inline std::optional<std::string_view> text(const std::optional<Element>& value) {
    std::string_view out;
    if (!value || value->get(out) != simdjson::SUCCESS) return std::nullopt;
    return out;
}

// An integer that fits a signed 64-bit one; none for anything else (1.0 included).
inline std::optional<std::int64_t> integer(const std::optional<Element>& value) {
    if (!value) return std::nullopt;
    if (value->type() == simdjson::dom::element_type::INT64) return value->get_int64().value_unsafe();
    if (value->type() == simdjson::dom::element_type::UINT64) {
        auto number = value->get_uint64().value_unsafe();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

}  // namespace orlen::dropboxjson
