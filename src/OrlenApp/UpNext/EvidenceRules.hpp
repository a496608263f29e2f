#pragma once
// The rules of watch evidence, apart from the store's files and ledger: the
// evidence key, the once-a-minute saves of watch seconds, the pending ticks
// that are ready for the ledger, the followed show a page's name points at,
// and whether an episode lies beyond a show's seen marks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "MediaLedger/EpisodeKey.hpp"
#include "UpNext/EvidenceFiles.hpp"
#include "UpNext/FollowedShow.hpp"

namespace orlen::EvidenceRules {

// The channel key (a hub's parent, else the channel itself), "|" and the
// normalised show name: the evidence record's, the pending ticks' and the
// ledger's watch key alike.
std::string key(const Channel& channel, std::string_view normalizedName);
std::string key(std::string_view channelKey, std::string_view normalizedName);

// Whether a tick of `seconds` that brought the day's seconds to `total`
// passed a whole minute: the whole part of total, modulo 60, is below the
// whole part of the tick. Never for a tick under a second.
bool passedMinute(double total, double seconds);

// Pending ticks split for a flush: those of a second or more (finite) go to
// the ledger, those between 0 and 1 s stay pending, the rest are dropped.
struct TickSplit {
    std::vector<PendingTick> ready;
    std::vector<PendingTick> remainders;
};
TickSplit split(const std::vector<PendingTick>& ticks);

// A ready tick's seconds to the nearest whole number, halves away from zero;
// none when the ledger could never hold them.
std::optional<std::int64_t> wholeSeconds(double seconds);

// The followed show a page's normalised name `name` points at: the first
// whose normalised name equals it, else (for a name of four characters or
// more) the first whose normalised name begins with it or that it begins
// with, at a word's end ("lost in space" reaches "Lost", "young sheldon"
// never reaches "You").
std::optional<std::size_t> matchingShow(const std::vector<FollowedShow>& shows, std::string_view name);

// `longer` begins with `shorter` (not empty) and goes on with white space.
bool beginsAtWordEnd(std::string_view longer, std::string_view shorter);

// Whether `episode` lies beyond the show's seen marks (absent marks count 0).
bool advances(const EpisodeKey& episode, const FollowedShow& show);

}  // namespace orlen::EvidenceRules
