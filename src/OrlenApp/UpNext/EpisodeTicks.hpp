#pragma once
// What the episode checklist needs of the Up Next store: the household's
// episode ticks as the queue holds them, the two tick edits (each followed
// by the queue's refresh), the clock, and word when the queue is republished.
// The store implements it; a picture of the checklist uses the fixture queue.
#include <cstdint>
#include <vector>

#include <sigc++/signal.h>

#include "MediaLedger/EpisodeKey.hpp"
#include "MediaLedger/QueueState.hpp"

namespace orlen {

class EpisodeTicks {
public:
    virtual ~EpisodeTicks() = default;
    virtual const QueueState& ticks() const = 0;
    // Whether the ledger recorded it; the queue is refreshed either way.
    virtual bool setEpisodeSeen(std::int64_t show, const EpisodeKey& episode, bool seen) = 0;
    virtual bool markSeenThrough(std::int64_t show, const EpisodeKey& through,
                                 const std::vector<EpisodeKey>& episodes) = 0;
    virtual double now() const = 0;
    // Emitted after the published state changed (the queue among it).
    virtual sigc::signal<void()>& republished() = 0;
};

}  // namespace orlen
