#pragma once
// What the ledger's operations add up to: the shows, watch seconds per watch key
// and day, the channel order, the hidden channels and the preference values.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaLedger/LedgerOp.hpp"

namespace orlen {

struct ShowState {
    std::int64_t tmdbID = 0;
    bool followed = false;
    std::optional<std::string> name;
    std::optional<std::string> channelID;
    std::optional<std::string> posterPath;
    std::optional<std::int64_t> lastSeenSeason;
    std::optional<std::int64_t> lastSeenEpisode;
    std::optional<std::int64_t> lastWatchedAt;
    std::optional<std::string> lastURL;
    std::optional<std::string> addedHow;

    ShowState() = default;
    ShowState(std::int64_t tmdbID, bool followed) : tmdbID(tmdbID), followed(followed) {}

    void write(JsonTextWriter& writer) const;
    static ShowState read(JsonCursor& cursor);
    bool operator==(const ShowState&) const = default;
};

struct LedgerState {
    std::map<std::int64_t, ShowState> shows;
    std::map<std::string, std::map<std::string, std::int64_t>> watchSeconds;
    std::vector<std::string> channelOrder;
    std::vector<std::string> hiddenChannels;
    std::map<std::string, JSONValue> prefs;

    // The shows whose `followed` is true, by tmdbID ascending.
    std::vector<ShowState> followedShows() const;

    // Compact, keys sorted at every level (show ids as decimal text), "/" left
    // alone. Throws JsonEncodingError.
    std::string canonicalJSON() const;
    // Throws JsonDecodingError.
    static LedgerState decode(std::string_view bytes);

    bool operator==(const LedgerState&) const = default;
};

}  // namespace orlen
