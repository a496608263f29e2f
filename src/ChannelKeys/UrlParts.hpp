#pragma once
// A strict reading of an address (RFC 3986): text with a space, a stray "%",
// a character outside the URI alphabet or a bad port does not parse. The
// original text is kept as the address's absolute form.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct UrlParts {
    std::string text;                       // the whole address as given
    std::optional<std::string> scheme;      // as written
    bool hasAuthority = false;              // "//" follows the scheme
    std::optional<std::string> user;        // present when the authority holds "@"
    std::optional<std::string> password;    // present when the user part holds ":"
    std::optional<std::string> host;        // an IPv6 literal without its brackets
    std::optional<int> port;                // absent for "host" and "host:"
    std::string path;
    std::optional<std::string> query;       // "?" alone gives an empty, present query
    std::optional<std::string> fragment;

    // nullopt when the text is no valid URI reference.
    static std::optional<UrlParts> parse(std::string_view text);

    // Non-empty parts of the path between "/" separators.
    std::vector<std::string> pathSegments() const;
};

}  // namespace orlen
