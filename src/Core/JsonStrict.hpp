#pragma once
// The strict reader of JSON documents from outside, for readers that refuse
// on any doubt. Besides every syntax error it refuses an object that names a
// member twice (json::parse keeps the last one silently) and arrays or
// objects nested deeper than `maxDepth`, the latter as soon as the parser
// reaches them, so a deep document costs neither stack nor memory. The error
// comes in words and names a byte offset, never the document's text.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "Core/Json.hpp"

namespace orlen::json {

std::expected<Value, std::string> parseStrict(std::string_view text, std::size_t maxDepth);

}  // namespace orlen::json
