#include "Mesh/WatchProgress.hpp"

#include "Platform/Log.hpp"

namespace orlen {

WatchProgress::WatchProgress(MeshShell& shell, std::string progressPath) : shell_(shell) {
    if (auto opened = ProgressStore::open(progressPath))
        store_ = std::move(*opened);
    else
        Log::line("ORLEN_PROGRESS: could not open " + progressPath + "; watch state is off this session");
    if (store_)
        if (auto snapshot = store_->snapshot()) cache_ = std::move(*snapshot);
    shell_.setWatchState(cache_);
}

WatchProgress::~WatchProgress() { *alive_ = false; }

void WatchProgress::connect() {
    std::weak_ptr<bool> alive = alive_;
    shell_.setMarkHooks(
        [this, alive](const UnifiedItem& item) {
            if (auto a = alive.lock(); a && *a) markWatched(item);
        },
        [this, alive](const UnifiedItem& item) {
            if (auto a = alive.lock(); a && *a) markUnwatched(item);
        });
}

void WatchProgress::markWatched(const UnifiedItem& item) {
    if (!store_) return;
    double duration = 0;
    if (auto it = cache_.find(ProgressPolicy::key(item.peer, item.entry.id)); it != cache_.end())
        duration = it->second.duration;
    (void)store_->markWatched(item.peer, item.entry.id, item.entry.title, item.entry.kind, duration);
    reload();
}

void WatchProgress::markUnwatched(const UnifiedItem& item) {
    if (!store_) return;
    (void)store_->forget(item.peer, item.entry.id);
    reload();
}

void WatchProgress::record(const UnifiedItem& item, double position, double duration) {
    if (!store_) return;
    auto wrote = store_->record(item.peer, item.entry.id, item.entry.title, item.entry.kind, position, duration);
    if (wrote && *wrote) reload();
}

void WatchProgress::reload() {
    if (store_)
        if (auto snapshot = store_->snapshot()) cache_ = std::move(*snapshot);
    shell_.setWatchState(cache_);
}

}  // namespace orlen
