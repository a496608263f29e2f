#pragma once
// Reading the account service's answers for the organisation requests: the
// text parsed by simdjson (the answers carry whole settings documents, read
// several times faster than a tree parser reads them) and handed on as the
// JSON tree the kit's readers take. Same answers as nlohmann's strict
// parser: a member named twice keeps its last value, and a text simdjson
// refuses (an integer beyond 64 bits, deep nesting) goes to nlohmann, which
// reads such an integer as a floating number.
// Pure; any thread.
#include <string_view>

#include <nlohmann/json.hpp>

namespace marivone::MarivoneTeam {

// The value `text` holds; a discarded value when it is no JSON.
nlohmann::json readJSON(std::string_view text);

}  // namespace marivone::MarivoneTeam
