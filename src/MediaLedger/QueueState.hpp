#pragma once
// The film queue and the episode ticks as the ledger's queue preferences add
// them up: the films ever queued with their flags, each show's ticks and
// seen-watermark, and a line for every item that could not be read. Rebuilt
// from the ledger on every call; nothing is kept between calls.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MediaLedger/EpisodeKey.hpp"
#include "MediaLedger/FilmSeed.hpp"
#include "MediaLedger/LedgerOp.hpp"

namespace orlen {

// How a show's ticks and its watermark decide whether an episode is seen.
enum class EpisodeTickRule : std::uint8_t {
    // Each tick decides its own episode; between a tick and a watermark that
    // covers the episode, the later op in ledger order decides.
    perEpisode,
    // Faulty, for the engine's checks only: the show's latest tick alone
    // decides every episode and the watermark is ignored once a tick exists.
    collapsed,
};

struct QueueFilm {
    std::int64_t tmdbMovieID = 0;
    FilmSeed seed;
    bool inQueue = false;
    bool watched = false;
    std::int64_t changedAt = 0;  // `at` of the winning in-queue op

    bool operator==(const QueueFilm&) const = default;
};

struct EpisodeProgress {
    struct Tick {
        bool seen = false;
        LedgerStamp op;  // the winning pref op that set it
        bool operator==(const Tick&) const = default;
    };
    struct Watermark {
        EpisodeKey through;
        LedgerOp op;  // the show's winning seen op that carries a season or number
        bool operator==(const Watermark&) const = default;
    };

    std::int64_t tmdbTVID = 0;
    std::map<EpisodeKey, Tick> ticks;
    std::optional<Watermark> watermark;
    EpisodeTickRule rule = EpisodeTickRule::perEpisode;

    std::optional<EpisodeKey> watermarkEpisode() const {
        return watermark ? std::optional(watermark->through) : std::nullopt;
    }

    bool isSeen(const EpisodeKey& episode) const;
    // The greatest seen episode of season 1 or later among `episodes`, the
    // ticked episodes and the watermark; it may be one `episodes` lacks.
    std::optional<EpisodeKey> furthestSeen(const std::vector<EpisodeKey>& episodes) const;
    // The first regular episode of `episodes` after the furthest seen one (the
    // first of all when nothing is seen).
    std::optional<EpisodeKey> next(const std::vector<EpisodeKey>& episodes) const;
    // The same when `furthest` is already known (what `furthestSeen` gives
    // for `episodes`): a caller that needs both works the furthest out once.
    static std::optional<EpisodeKey> next(const std::vector<EpisodeKey>& episodes,
                                          const std::optional<EpisodeKey>& furthest);
    // The regular episodes of `episodes` before the furthest seen one that are
    // not seen, ascending, an episode listed twice returned twice.
    std::vector<EpisodeKey> earlierUnseen(const std::vector<EpisodeKey>& episodes) const;

    bool operator==(const EpisodeProgress&) const = default;
};

struct QueueState {
    std::map<std::int64_t, QueueFilm> films;
    std::map<std::int64_t, EpisodeProgress> progress;
    std::vector<std::string> diagnostics;  // sorted ascending
    EpisodeTickRule rule = EpisodeTickRule::perEpisode;

    // The films in the queue, longest queued first (ties by movie id).
    std::vector<QueueFilm> queuedFilms() const;
    // The show's progress, or an empty one under its id.
    EpisodeProgress progressFor(std::int64_t tmdbTVID) const;

    bool operator==(const QueueState&) const = default;
};

}  // namespace orlen
