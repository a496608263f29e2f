// The Up Next store's schedule refresh: a snapshot of the shows on the main
// loop, TMDB and TVmaze asked on the refresh queue, the answers applied to
// the shows as they are by then; the staleness check that starts it; and the
// re-reading of the film queue and seen marks from the ledger.
#include <algorithm>

#include "Platform/ThreadPriority.hpp"
#include "UpNext/ScheduleRefresh.hpp"
#include "UpNext/UpNextLedgerStore.hpp"

namespace orlen {

void UpNextLedgerStore::refresh(std::optional<std::vector<std::int64_t>> only) {
    if (fixtures()) return;
    if (only && only->empty()) return;
    if (refreshing.get()) {
        // Asked again while one runs: after that one's answers are in.
        if (!only)
            refreshAllNext_ = true;
        else
            refreshNext_.insert(refreshNext_.end(), only->begin(), only->end());
        return;
    }
    std::vector<FollowedShow> selected;
    for (const FollowedShow& show : shows.get())
        if (!only || std::find(only->begin(), only->end(), show.tmdbID) != only->end()) selected.push_back(show);
    if (selected.empty()) return;
    startRefresh(selected);
}

void UpNextLedgerStore::startRefresh(const std::vector<FollowedShow>& selected) {
    refreshing = true;
    std::vector<ScheduleRefresh::Work> work;
    for (const FollowedShow& show : selected) work.push_back({show.tmdbID, show.tvmazeID});
    worker(refreshWorker_, "up next refresh").post([this, work = std::move(work), clients = services_.clients] {
        ThreadPriority::background();
        auto fetched = ScheduleRefresh::fetch(work, clients);
        later([fetched = std::move(fetched)](UpNextLedgerStore& store) {
            const double now = store.services_.time->wall();
            auto list = store.shows.get();
            const int failures = ScheduleRefresh::apply(list, fetched, now);
            if (store.services_.ledger.meta().migrated)
                for (FollowedShow& show : list) markSeen(show, store.queue.get());
            store.shows = std::move(list);
            store.refreshing = false;
            store.lastRefresh = now;
            store.problem = ScheduleRefresh::problem(fetched, failures);
            store.save();
            // What was asked for meanwhile.
            const bool all = std::exchange(store.refreshAllNext_, false);
            auto ids = std::exchange(store.refreshNext_, {});
            if (all)
                store.refresh();
            else if (!ids.empty())
                store.refresh(std::move(ids));
        });
    });
}

void UpNextLedgerStore::refreshIfStale() {
    if (fixtures()) return;
    const double now = services_.time->wall();
    const auto& list = shows.get();
    if (std::any_of(list.begin(), list.end(), [&](const FollowedShow& s) { return ScheduleRefresh::isDue(s, now); }))
        refresh();
}

bool UpNextLedgerStore::usesTVmaze() const {
    const auto& list = shows.get();
    return std::any_of(list.begin(), list.end(), [](const FollowedShow& s) { return s.scheduleOKAt.has_value(); });
}

void UpNextLedgerStore::refreshQueue() {
    if (fixtures() || !services_.ledger.meta().migrated) return;
    queue = services_.ledger.ledger().queue();
    auto list = shows.get();
    for (FollowedShow& show : list) markSeen(show, queue.get());
    if (list == shows.get()) return;
    shows = std::move(list);
    save();
    rebuildOffers();
}

const std::map<std::int64_t, std::string>& UpNextLedgerStore::providerChannels() {
    return ScheduleRefresh::providerChannels();
}

}  // namespace orlen
