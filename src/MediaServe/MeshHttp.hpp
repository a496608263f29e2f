#pragma once
// The library server's HTTP rules, apart from its sockets: the request head,
// the routes' paths, byte ranges and the reply head.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct MeshHttp {
    // A request head is read up to its blank line, within this many bytes.
    static constexpr std::size_t maxHead = 8192;

    // The length of the head (through the CR LF of its first empty line) when
    // `bytes` holds one.
    static std::optional<std::size_t> headLength(std::string_view bytes);

    struct Request {
        std::string target;
        std::optional<std::string> rangeLine;  // the whole first "range:" line
    };
    // None for a request line of fewer than two words (a 400). The method and
    // version are not examined.
    static std::optional<Request> parse(std::string_view head);

    // The target before its first "?" (the first non-empty piece), for the
    // added routes.
    static std::string_view shortPath(std::string_view target);

    struct Range {
        enum class Kind { whole, partial, unsatisfiable };
        Kind kind = Kind::whole;
        std::int64_t first = 0;
        std::int64_t last = 0;  // inclusive
    };
    // A Range line against a file of `size` bytes. "bytes=-N" means the last
    // N bytes.
    static Range range(const std::optional<std::string>& line, std::int64_t size);

    static std::string_view reason(int status);
    // "HTTP/1.1 <status> <reason>", Content-Type, Content-Length, the extra
    // lines, then "Connection: close" and the blank line.
    static std::string head(int status, std::string_view contentType, std::uint64_t length,
                            const std::vector<std::string>& extra = {});
};

}  // namespace orlen
