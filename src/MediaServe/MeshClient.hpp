#pragma once
// The reading side of the household library: fetches one peer's "/library"
// listing, flattens fetched libraries into one sorted list of playable items
// with their stream and artwork addresses, and fetches a byte range of one
// item's stream. No state: the fetches block their caller (a worker thread)
// for at most the time-out plus 2 s, and calls may run in parallel.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "MediaServe/PeerLibrary.hpp"

namespace orlen {

// The pure half (unified, the address rules) is MeshItems, beside the values.
struct MeshClient : MeshItems {
    struct Err {
        enum class Case { unreachable, badPayload };
        Case which = Case::unreachable;
        std::string peer;
        static Err unreachable(std::string peer) { return {Case::unreachable, std::move(peer)}; }
        static Err badPayload(std::string peer) { return {Case::badPayload, std::move(peer)}; }
        // "peer unreachable: <peer>" / "peer returned an unreadable library: <peer>"
        std::string text() const;
        bool operator==(const Err&) const = default;
    };
    template <class T>
    using Result = std::expected<T, Err>;

    struct RangeReply {
        int status = 0;  // 0 when the answer was not HTTP
        std::string data;
    };

    // A listing larger than this is refused unread (5,000 entries are about 2 MB).
    static constexpr std::size_t listingCap = std::size_t{64} << 20;

    // GET base + "/library": connecting and silence limited to `timeout`, the
    // whole transfer to `timeout` + 2 s. The HTTP status is not examined: any
    // complete body must be a listing (badPayload otherwise, and past
    // listingCap); no answer is unreachable. When `abandon` turns true the
    // fetch ends at once, unreachable.
    static Result<PeerLibrary> fetchLibrary(std::string_view base, std::string_view peer, double timeout,
                                            const std::atomic<bool>* abandon = nullptr);
    // The listing step of fetchLibrary: a JSON array of entries read strictly.
    static Result<PeerLibrary> library(std::string_view body, std::string_view base, std::string_view peer);

    // GET the item's stream with "Range: bytes=first-last"; the status and the
    // bytes. An answer longer than the range asked (at least 64 KiB, at most
    // listingCap) is unreachable, as is no answer within `timeout` + 2 s.
    static Result<RangeReply> fetchRange(const UnifiedItem& item, std::int64_t first, std::int64_t last,
                                         double timeout);
};

}  // namespace orlen
