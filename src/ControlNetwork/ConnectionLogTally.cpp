/*
 * Keeps one window per kind and detail, and decides for each line whether it is written now or
 * counted. note() opens a window and returns its line, or adds to the open window; due() turns
 * counted windows into text and drops the quiet ones; nextDue() tells the caller when to ask
 * again. The caller passes in the time, and no lock is taken here.
 */
#include "ControlNetwork/ConnectionLogTally.hpp"

namespace orlen {

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<std::string> ConnectionLogTally::note(Kind kind, const std::string& detail, std::string line,
                                                   const std::string& address, Time now) {
    std::pair<Kind, std::string> key{kind, detail};
    // With 64 windows in use, a new detail falls back to its kind's entry with an empty detail.
    // That entry may still be added, so the map can reach 64 plus one per kind.
    if (!windows_.contains(key) && windows_.size() >= details) key.second.clear();
    Window& w = windows_[key];
    // An expired window with nothing counted gives way, and this line goes out in full. One that
    // has counted lines stays open and takes this line too, until due() sums it up.
    if (w.open && now - w.since >= window && w.count == 0) w.open = false;
    if (!w.open) {
        w.open = true;
        w.since = now;
        return line;
    }
    ++w.count;
    w.last = std::move(line);
    if (w.addresses.size() < distinctAddresses)
        w.addresses.insert(address);
    else if (!w.addresses.contains(address))
        w.moreAddresses = true;
    return std::nullopt;
}

std::vector<std::string> ConnectionLogTally::due(Time now) {
    std::vector<std::string> out;
    for (auto it = windows_.begin(); it != windows_.end();) {
        Window& w = it->second;
        // A window opened at 10.0 s with two lines counted is left alone at 10.9, summed up at
        // 11.0 and reopened from there; if nothing more comes, the call at 12.0 erases it.
        if (w.open && now - w.since < window) {
            ++it;
            continue;
        }
        if (!w.open || w.count == 0) {
            it = windows_.erase(it);
            continue;
        }
        out.push_back(w.count == 1 ? std::move(w.last)
                                   : summary(it->first.first, it->first.second, w.count, w.addresses.size(),
                                             w.moreAddresses));
        // The summary opens the next second.
        w = Window{true, now, 0, {}, {}, false};
        ++it;
    }
    return out;
}

std::optional<ConnectionLogTally::Time> ConnectionLogTally::nextDue() const {
    std::optional<Time> next;
    // Windows with a count of zero are included, so that due() gets called to erase them.
    for (const auto& [key, w] : windows_)
        if (w.open && (!next || w.since + window < *next)) next = w.since + window;
    return next;
}

std::string ConnectionLogTally::summary(Kind kind, const std::string& detail, std::size_t count, std::size_t addresses,
                                        bool atLeast) {
    const std::string n = counted(count, "connection", "connections");
    const std::string from = " from " + std::string(atLeast ? "at least " : "") +
                             counted(addresses, "address", "addresses");
    // Only refusedRequest and endedEarly show it: three requests, two addresses, atLeast and
    // detail "bad path" give "refused 3 requests from at least 2 addresses: bad path".
    const std::string why = detail.empty() ? "" : ": " + detail;
    switch (kind) {
    case Kind::connection: return n + from;
    case Kind::request: return counted(count, "request", "requests") + from;
    case Kind::refusedRequest: return "refused " + counted(count, "request", "requests") + from + why;
    case Kind::refusedBudget:
        return "refused " + n + from + ": no handshakes left this second for addresses with no signed requests";
    case Kind::refusedFromAddress: return "refused " + n + from + ": too many connections from one address";
    case Kind::refusedAllAtWork: return "refused " + n + from + ": every connection is at work on a request";
    case Kind::refusedOutranked:
        return "refused " + n + from + ": every connection it could replace is from an address with signed requests";
    case Kind::refusedNoTLS: return "refused " + n + from + ": no TLS for it";
    case Kind::madeRoom: return "closed " + n + from + " to make room";
    case Kind::madeRoomSigned: return "closed " + n + from + " with signed requests to make room";
    case Kind::idleCut: return "closed " + n + from + " after 10 s with no request";
    case Kind::closedByPeer: return n + from + " closed by the other end with no request";
    case Kind::endedEarly: return n + from + " ended before any request" + why;
    }
    return n + from;
}

}  // namespace orlen
