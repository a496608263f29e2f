#pragma once
// Follow offers and automatic following apart from the store: the offers the
// watch evidence gives, the keys worth following on their own, the search
// result an accepted offer follows, and the blocking look-up that decides
// whether TMDB and TVmaze agree on a title. Evidence keys are the channel
// key, "|" and the normalised show name.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaMetadata/TMDBTelevisionTypes.hpp"
#include "MediaMetadata/WatchEvidence.hpp"
#include "UpNext/EvidenceFiles.hpp"
#include "UpNext/FollowOffer.hpp"
#include "UpNext/FollowedShow.hpp"
#include "UpNext/LiveCheck.hpp"
#include "UpNext/WatchedTitles.hpp"

namespace orlen::FollowOffers {

// Seconds of one key on one day that make the day count for an offer, and
// the days an offer needs.
inline constexpr double offerDaySeconds = 1200;
inline constexpr std::int64_t offerDays = 2;
// Seconds of one key on one day that make it a candidate for a follow.
inline constexpr double autoDaySeconds = 900;
// From the start of a key's tried day until it is tried again.
inline constexpr double retryAfter = 604800;
// Search results: for a follow of its own, and for an accepted offer; the
// most votes at which an accepted offer's match must be exact.
inline constexpr std::size_t autoResults = 20;
inline constexpr std::size_t acceptResults = 5;
inline constexpr std::int64_t exactUpToVotes = 4;
// The days of evidence looked at, today included.
inline constexpr int offerWindowDays = 30;
inline constexpr int autoWindowDays = 7;

// Seconds per evidence key and day: this computer's, and the household's
// from the ledger. A day counts with the larger of the two.
using WatchSeconds = std::map<std::string, std::map<std::string, double>>;
using HouseholdSeconds = std::map<std::string, std::map<std::string, std::int64_t>>;

// What the offers and candidates are worked out from.
struct Evidence {
    const WatchSeconds& seconds;
    const HouseholdSeconds& household;
    const EvidenceRecord& record;
    const std::vector<FollowedShow>& shows;
    const std::vector<WatchedTitles::Entry>& recent;
};

// The offers, most days first (stably), counting days from `firstDay`
// ("yyyy-MM-dd") on.
std::vector<FollowOffer> offers(const Evidence& evidence, const std::string& firstDay);

struct Candidate {
    std::string key;
    std::string channelID;
    std::string title;
    bool operator==(const Candidate&) const = default;
};
// The keys to follow on their own at `now`, counting days from `firstDay` on;
// `tried` holds each key's last attempt ("yyyy-MM-dd", a day that does not
// read counting as never).
std::vector<Candidate> candidates(const Evidence& evidence, const std::string& firstDay,
                                  const WatchEvidence::Domains& playbackDomains, double now);

// The result an accepted offer titled `title` follows: the first exact name,
// else the first that begins with the title or that the title begins with
// (at a word's end), which needs more than `exactUpToVotes` votes.
std::optional<TMDBSeries> acceptable(const std::vector<TMDBSeries>& results, const std::string& title);

// Blocking: the show TMDB and TVmaze agree `title` names, none at every doubt.
std::optional<TMDBSeries> resolve(const std::string& title, const LiveCheck::Clients& clients);

// Each word with its first letter upper case ("the office" gives "The Office").
std::string capitalised(std::string_view name);

}  // namespace orlen::FollowOffers
