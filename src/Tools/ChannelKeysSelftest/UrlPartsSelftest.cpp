/*
 * Checks parse() against a table of texts, then three finer points outside it: user information,
 * an empty query and path segments. A text that must not parse has only that fact checked, so the
 * other columns of its row are not read.
 */
#include "ChannelKeysSelftest/UrlPartsSelftest.hpp"

namespace orlen {

std::vector<std::string> UrlPartsSelftest::selftest() {
    std::vector<std::string> failures;
    struct Case {
        const char* text;
        bool parses;
        const char* host;  // nullptr: absent
        int port;          // -1: absent
        const char* path;
    };
    const Case cases[] = {
        {"https://www.example.com/a/b?x=1#f", true, "www.example.com", -1, "/a/b"},
        {"http://[::1]:3000/", true, "::1", 3000, "/"},
        {"http://host:/", true, "host", -1, "/"},
        {"https://", true, "", -1, ""},
        {"example.com/path", true, nullptr, -1, "example.com/path"},
        {"https://exa mple.com", false, nullptr, -1, ""},
        {"https://example.com/%zz", false, nullptr, -1, ""},
        {"https://example.com/%4", false, nullptr, -1, ""},
        {"http://host:99999/", false, nullptr, -1, ""},
        {"http://[::1/", false, nullptr, -1, ""},
        {"1http://x", false, nullptr, -1, ""},
        {"https://example.com/a|b", false, nullptr, -1, ""},
    };
    for (auto& c : cases) {
        auto u = parse(c.text);
        std::string name = std::string("\"") + c.text + "\"";
        if (bool(u) != c.parses) {
            failures.push_back(name + (c.parses ? " did not parse" : " parsed"));
            continue;
        }
        if (!u) continue;
        // Presence is compared first, so the host is dereferenced only when both sides have one.
        // With a null c.host and a parsed host, true != false already reports the fault.
        if ((c.host == nullptr) != !u->host || (c.host && *u->host != c.host))
            failures.push_back(name + " gave the wrong host");
        // The port follows the same pattern, with -1 in the table for absent.
        if ((c.port < 0) != !u->port || (c.port >= 0 && *u->port != c.port))
            failures.push_back(name + " gave the wrong port");
        if (u->path != c.path) failures.push_back(name + " gave the path " + u->path);
    }
    if (auto u = parse("http://user:pw@h/"); !u || u->user != "user" || u->password != "pw")
        failures.push_back("user information was not read");
    if (auto u = parse("http://h/?"); !u || !u->query || !u->query->empty())
        failures.push_back("an empty query did not count as present");
    // Doubled and trailing slashes add no segments: "//a//b/" gives just "a" and "b".
    if (auto u = parse("https://h//a//b/"); !u || u->pathSegments() != std::vector<std::string>{"a", "b"})
        failures.push_back("path segments kept empty parts");
    return failures;
}

}  // namespace orlen
