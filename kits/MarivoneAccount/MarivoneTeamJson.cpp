/*
 * Turns a JSON text into an nlohmann tree in two steps: simdjson parses it, then tree() copies the
 * result value by value. When simdjson reports an error, nlohmann parses the same text again, and
 * its failure shows as a discarded value, not as an exception. The copy owns its strings, so
 * nothing in it depends on the parser once readJSON returns.
 */
#include "MarivoneAccount/MarivoneTeamJson.hpp"

#include <cstdint>
#include <string>

#include <simdjson.h>

namespace marivone::MarivoneTeam {

namespace {

nlohmann::json tree(simdjson::dom::element value) {
    simdjson::dom::object object;
    if (value.get(object) == simdjson::SUCCESS) {
        nlohmann::json out = nlohmann::json::object();
        for (auto member : object) out[std::string(member.key)] = tree(member.value);
        return out;
    }
    simdjson::dom::array array;
    if (value.get(array) == simdjson::SUCCESS) {
        nlohmann::json out = nlohmann::json::array();
        for (auto item : array) out.push_back(tree(item));
        return out;
    }
    std::string_view text;
    if (value.get(text) == simdjson::SUCCESS) return std::string(text);
    std::int64_t signedNumber = 0;
    // Values up to 9223372036854775807 come out signed; 9223372036854775808 reaches the unsigned
    // branch and stays exact. The type tests matter because simdjson's get also converts between
    // number types.
    if (value.is_int64() && value.get(signedNumber) == simdjson::SUCCESS) return signedNumber;
    std::uint64_t unsignedNumber = 0;
    if (value.is_uint64() && value.get(unsignedNumber) == simdjson::SUCCESS) return unsignedNumber;
    double number = 0;
    if (value.is_double() && value.get(number) == simdjson::SUCCESS) return number;
    bool flag = false;
    if (value.get(flag) == simdjson::SUCCESS) return flag;
    return nullptr;
}

}  // namespace

nlohmann::json readJSON(std::string_view text) {
    simdjson::dom::parser parser;
    // simdjson reads beyond the end of its input, so it gets a padded copy.
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    auto error = parser.parse(padded).get(root);
    if (error == simdjson::SUCCESS) return tree(root);
    // simdjson refuses a few texts that are JSON (integers beyond 64 bits,
    // deeper nesting than it keeps room for): nlohmann has the last word.
    return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace marivone::MarivoneTeam
