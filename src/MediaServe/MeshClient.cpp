#include <algorithm>

#include "MediaServe/MeshClient.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen {

namespace {

constexpr std::size_t rangeSlack = 64 * 1024;

// Connecting and each silence are limited to the time-out, the whole attempt
// to the time-out plus 2 s; a late answer is never waited for.
HttpClient::Response fetch(std::string url, std::vector<std::pair<std::string, std::string>> headers, double timeout,
                           std::size_t maxBody, const std::atomic<bool>* abandon = nullptr) {
    HttpClient::Options options;
    options.connectTimeout = timeout;
    options.idleTimeout = timeout;
    HttpClient client(options);
    HttpClient::Request request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.totalLimit = timeout + 2;
    request.maxBody = maxBody;
    request.abandon = abandon;
    return client.get(request);
}

}  // namespace

std::string MeshClient::Err::text() const {
    return (which == Case::unreachable ? "peer unreachable: " : "peer returned an unreadable library: ") + peer;
}

MeshClient::Result<PeerLibrary> MeshClient::library(std::string_view body, std::string_view base,
                                                    std::string_view peer) {
    auto entries = MeshWire::decode(body);
    if (!entries) return std::unexpected(Err::badPayload(std::string(peer)));
    return PeerLibrary{std::string(peer), std::string(base), std::move(*entries)};
}

MeshClient::Result<PeerLibrary> MeshClient::fetchLibrary(std::string_view base, std::string_view peer,
                                                         double timeout, const std::atomic<bool>* abandon) {
    auto reply = fetch(appendingPath(base, "library"), {}, timeout, listingCap, abandon);
    if (reply.tooLarge) return std::unexpected(Err::badPayload(std::string(peer)));
    if (reply.error || reply.status == 0) return std::unexpected(Err::unreachable(std::string(peer)));
    return library(reply.body, base, peer);
}

MeshClient::Result<MeshClient::RangeReply> MeshClient::fetchRange(const UnifiedItem& item, std::int64_t first,
                                                                  std::int64_t last, double timeout) {
    // The range asked, with room for a short error page; a server that sends
    // a whole file instead of its range does not fill the memory.
    std::size_t cap = listingCap;
    if (first >= 0 && last >= first && static_cast<std::uint64_t>(last - first) < cap)
        cap = std::max<std::size_t>(static_cast<std::size_t>(last - first) + 1, rangeSlack);
    auto reply = fetch(item.streamURL, {{"Range", "bytes=" + std::to_string(first) + "-" + std::to_string(last)}},
                       timeout, cap);
    if (reply.error) return std::unexpected(Err::unreachable(item.peer));
    return RangeReply{reply.status, std::move(reply.body)};
}

}  // namespace orlen
