// The film queue's and episode ticks' operation makers: every change to the
// queue is a pref op under a queue key, and marking a run of episodes seen
// adds a seen op that moves the show's watermark.
#include <algorithm>

#include "I18n/CharacterClass.hpp"
#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerError.hpp"
#include "MediaLedger/QueueKey.hpp"

namespace orlen {
namespace {

constexpr const char* kFilmReason = "a queued film needs a positive TMDB movie id and a name";
constexpr const char* kEpisodeReason = "an episode tick needs a positive TMDB TV id and non-negative numbers";

bool isBlankName(std::string_view name) { return unicode::trimCodePoints(name, unicode::isBlank).empty(); }

LedgerOpFields flag(std::string key, bool value) { return {.key = std::move(key), .value = JSONValue::boolean(value)}; }

}  // namespace

std::vector<LedgerOp> Ledger::queueFilm(std::int64_t tmdbMovieID, const FilmSeed& seed, std::int64_t at) {
    std::string seedKey = QueueKey::filmSeed(tmdbMovieID);
    if (tmdbMovieID < 1 || isBlankName(seed.name)) throw LedgerError::malformedOp(seedKey, kFilmReason);
    // A film held by the queue always has a readable seed, so the seed is
    // written exactly when the seed key's winner is missing or unreadable. The
    // winner is the last pref op of that key in ledger order.
    bool readableSeed = false;
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const LedgerOp& op = held_[*it].op;
        if (op.op == LedgerOpKind::pref && op.key && *op.key == seedKey) {
            readableSeed = FilmSeed::readable(op.value.get()).has_value();
            break;
        }
    }
    std::vector<LedgerOp> ops;
    if (!readableSeed) {
        std::string text = seed.storedText();  // before anything is held: it may throw
        ops.push_back(nextOp(LedgerOpKind::pref, at, {.key = seedKey, .value = JSONValue::string(std::move(text))}));
    }
    ops.push_back(nextOp(LedgerOpKind::pref, at, flag(QueueKey::filmIn(tmdbMovieID), true)));
    return ops;
}

LedgerOp Ledger::removeFilm(std::int64_t tmdbMovieID, std::int64_t at) {
    std::string key = QueueKey::filmIn(tmdbMovieID);
    // A key that no copy could read would be synced and reported forever.
    if (tmdbMovieID < 1) throw LedgerError::malformedOp(std::move(key), kFilmReason);
    return nextOp(LedgerOpKind::pref, at, flag(std::move(key), false));
}

LedgerOp Ledger::setFilmWatched(std::int64_t tmdbMovieID, bool watched, std::int64_t at) {
    std::string key = QueueKey::filmWatched(tmdbMovieID);
    if (tmdbMovieID < 1) throw LedgerError::malformedOp(std::move(key), kFilmReason);
    return nextOp(LedgerOpKind::pref, at, flag(std::move(key), watched));
}

LedgerOp Ledger::setEpisodeSeen(std::int64_t tmdbTVID, const EpisodeKey& episode, bool seen, std::int64_t at) {
    std::string key = QueueKey::episode(tmdbTVID, episode);
    if (tmdbTVID < 1 || episode.season < 0 || episode.number < 0)
        throw LedgerError::malformedOp(std::move(key), kEpisodeReason);
    return nextOp(LedgerOpKind::pref, at, flag(std::move(key), seen));
}

std::vector<LedgerOp> Ledger::markSeenThrough(std::int64_t tmdbTVID, const EpisodeKey& through,
                                              const std::vector<EpisodeKey>& episodes, std::int64_t at) {
    // Nothing of season 0 or below is marked, and every regular episode comes after it.
    if (through.season < 1) return {};
    // Judged against the progress before this call: its own ticks do not count.
    const EpisodeProgress before = showProgress(tmdbTVID);
    const bool watermarkMoves = !before.watermark || before.watermark->through < through;

    std::vector<EpisodeKey> targets;
    targets.reserve(episodes.size() + 1);
    for (const auto& e : episodes)
        if (e.season >= 1 && e <= through) targets.push_back(e);
    targets.push_back(through);
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

    // Every target is checked before the first op is held, so a refusal leaves
    // the ledger as it was.
    std::vector<EpisodeKey> unseen;
    for (const auto& target : targets) {
        if (before.isSeen(target)) continue;
        if (tmdbTVID < 1 || target.number < 0)
            throw LedgerError::malformedOp(QueueKey::episode(tmdbTVID, target), kEpisodeReason);
        unseen.push_back(target);
    }

    std::vector<LedgerOp> ops;
    ops.reserve(unseen.size() + 1);
    for (const auto& target : unseen)
        ops.push_back(nextOp(LedgerOpKind::pref, at, flag(QueueKey::episode(tmdbTVID, target), true)));
    if (watermarkMoves)
        ops.push_back(nextOp(LedgerOpKind::seen, at, {.show = tmdbTVID, .s = through.season, .e = through.number}));
    return ops;
}

}  // namespace orlen
