// The Up Next store's follow offers and automatic following: the offers
// rebuilt from the watch evidence, "Not this one", accepting an offer, and
// following a show watched on a playback page once TMDB and TVmaze agree on
// it.
#include <algorithm>

#include "Platform/Defaults.hpp"
#include "Platform/ThreadPriority.hpp"
#include "UpNext/FollowOffers.hpp"
#include "UpNext/LocalDays.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "UpNext/UpNextSettings.hpp"

namespace orlen {

// Counts today as one of the days: 1 gives today's date, 7 gives the date six days back. If either
// calendar step yields nothing, today's date is used.
std::string UpNextLedgerStore::firstDayOf(int days) const {
    LocalDays local;
    const double now = services_.time->wall();
    auto start = local.startOf(now);
    auto first = start ? local.addDays(*start, 1 - days) : std::nullopt;
    return local.isoDate(first.value_or(now));
}

bool UpNextLedgerStore::autoFollowOn() const { return UpNextSettings::autoFollow.read(services_.settings); }

// Empty until the ledger has been migrated, so before that the offers and candidates get no
// household seconds.
FollowOffers::HouseholdSeconds UpNextLedgerStore::householdSeconds() const {
    if (!services_.ledger.meta().migrated) return {};
    return services_.ledger.ledger().materialize().watchSeconds;
}

// Also gives automatic following its chance, so a caller that changes the evidence needs only this
// call.
void UpNextLedgerStore::rebuildOffers() {
    if (fixtures()) return;
    const auto household = householdSeconds();
    const auto recent = services_.history.recentTitles();
    offers = FollowOffers::offers({evidence_.seconds, household, evidence_, shows.get(), recent},
                                  firstDayOf(FollowOffers::offerWindowDays));
    considerAutoFollow();
}

// The id must be in the evidence before the rebuild, which reads it from there. resolved() checks
// the same list, so a dismissal made during a running lookup still stops the automatic follow.
void UpNextLedgerStore::dismissOffer(const FollowOffer& offer) {
    evidence_.dismissed.push_back(offer.id());
    saveLedger();
    rebuildOffers();
}

// The search runs on the worker with its own copy of the clients, and the follow is handed back
// through later(). The completion gets false when there is no TMDB client, no acceptable result, a
// failed search or a refused follow.
void UpNextLedgerStore::accept(const FollowOffer& offer, std::function<void(bool)> completion) {
    // User-initiated: the queue keeps the main thread's priority.
    worker(acceptWorker_, "up next accept").post([this, offer, completion = std::move(completion),
                                                  clients = services_.clients] {
        std::optional<TMDBSeries> chosen;
        try {
            auto tmdb = clients.tmdb ? clients.tmdb() : nullptr;
            if (tmdb) chosen = FollowOffers::acceptable(tmdb->searchTV(offer.title, FollowOffers::acceptResults),
                                                        offer.title);
            if (chosen) {
                // Has its own try so that a failed details request doesn't reach the outer catch,
                // which would throw away the match already found.
                try {
                    chosen = tmdb->tv(chosen->tmdbID);
                } catch (const std::exception&) {
                    // The search result stands in for the details.
                }
            }
        } catch (const std::exception&) {
            chosen.reset();
        }
        later([offer, completion, chosen = std::move(chosen)](UpNextLedgerStore& store) {
            // A follow the ledger refused is no success.
            const bool followed = chosen && store.follow(*chosen, offer.channelID, "watched");
            if (completion) completion(followed);
        });
    });
}

// Looks up one candidate at a time. resolved() calls back here after each answer, so the next
// candidate is picked from fresh evidence and the chain ends when none is found.
void UpNextLedgerStore::considerAutoFollow() {
    if (fixtures() || !autoFollowOn() || autoResolving_) return;
    const auto household = householdSeconds();
    const auto recent = services_.history.recentTitles();
    const double now = services_.time->wall();
    auto found = FollowOffers::candidates({evidence_.seconds, household, evidence_, shows.get(), recent},
                                          firstDayOf(FollowOffers::autoWindowDays), services_.playbackDomains, now);
    if (found.empty()) return;
    const FollowOffers::Candidate candidate = found.front();
    // Set before the work is posted, so a rebuild during the lookup can't start a second one.
    // resolved() clears it.
    autoResolving_ = true;
    // The attempt is on file before any network work.
    auto tried = evidence_.autoTried.value_or(std::map<std::string, std::string>{});
    // Replaces the date of an earlier attempt for the same key.
    tried[candidate.key] = today();
    evidence_.autoTried = std::move(tried);
    saveLedger();
    worker(resolveWorker_, "up next auto-follow").post([this, candidate, clients = services_.clients] {
        ThreadPriority::background();
        auto series = FollowOffers::resolve(candidate.title, clients);
        later([candidate, series = std::move(series)](UpNextLedgerStore& store) {
            store.resolved(candidate.key, candidate.channelID, series);
        });
    });
}

// Ends a lookup, with or without a series. Everything that could have changed while it ran is
// checked again before following.
void UpNextLedgerStore::resolved(const std::string& key, const std::string& channelID,
                                 const std::optional<TMDBSeries>& series) {
    // Must come first: considerAutoFollow() below returns at once while this is set.
    autoResolving_ = false;
    if (series && autoFollowOn()) {
        const auto& list = shows.get();
        const bool followed =
            std::any_of(list.begin(), list.end(), [&](const FollowedShow& s) { return s.tmdbID == series->tmdbID; });
        const auto& dismissed = evidence_.dismissed;
        const bool turnedDown = std::find(dismissed.begin(), dismissed.end(), key) != dismissed.end();
        bool unfollowed = false;
        // The ledger is materialized only if the cheaper checks pass. A show it holds as not
        // followed was given up earlier and isn't followed again automatically; a show it has no
        // entry for may be.
        if (!followed && !turnedDown && services_.ledger.meta().migrated) {
            const auto state = services_.ledger.ledger().materialize();
            auto entry = state.shows.find(series->tmdbID);
            unfollowed = entry != state.shows.end() && !entry->second.followed;
        }
        if (!followed && !turnedDown && !unfollowed) follow(*series, channelID, "auto");
    }
    // Runs after a failed or rejected lookup too, so one bad title doesn't hold up the others.
    considerAutoFollow();
}

}  // namespace orlen
