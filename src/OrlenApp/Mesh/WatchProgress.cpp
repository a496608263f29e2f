/*
 * Keeps a cached copy of the stored watch state and hands it to the shell after opening and after
 * changes. Both ways of opening end in adopt(), which takes the store and publishes. While
 * waiting_ holds a list, marks and reports queue there; afterwards they go straight to the store,
 * or are dropped when there is none.
 */
#include "Mesh/WatchProgress.hpp"

#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

std::optional<WatchProgress::Opened> WatchProgress::open(const std::string& path) {
    auto store = ProgressStore::open(path);
    if (!store) return std::nullopt;
    Opened opened{std::move(*store), {}};
    // A store whose snapshot cannot be read is still used; the session then starts from an empty
    // state.
    if (auto snapshot = opened.store->snapshot()) opened.snapshot = std::move(*snapshot);
    return opened;
}

WatchProgress::WatchProgress(MeshShell& shell, std::string progressPath, Opening opening) : shell_(shell) {
    if (opening == Opening::now) {
        adopt(open(progressPath), progressPath);
        return;
    }
    waiting_.emplace();
    opener_ = std::thread([this, alive = std::weak_ptr<bool>(alive_), path = std::move(progressPath)] {
        // Opened owns a unique_ptr and cannot be copied, while a std::function must be copyable,
        // so the result travels in a shared_ptr.
        auto opened = std::make_shared<std::optional<Opened>>(open(path));
        MainQueue::post([this, alive, opened, path] {
            if (auto a = alive.lock(); a && *a) adopt(std::move(*opened), path);
        });
    });
}

WatchProgress::~WatchProgress() {
    *alive_ = false;
    // Destroying a std::thread that is still joinable ends the process, so the join must come
    // first.
    if (opener_.joinable()) opener_.join();
}

void WatchProgress::adopt(std::optional<Opened> opened, const std::string& path) {
    if (opened) {
        store_ = std::move(opened->store);
        cache_ = std::move(opened->snapshot);
    } else {
        Log::line("ORLEN_PROGRESS: could not open " + path + "; watch state is off this session");
    }
    // The list is taken out and waiting_ emptied before the replay: each queued write calls its
    // own method again, and with waiting_ still set it would queue itself once more. The reset is
    // needed because a moved-from optional still counts as set.
    auto writes = std::move(waiting_);
    waiting_.reset();
    if (writes)
        for (auto& write : *writes) write();
    shell_.setWatchState(cache_);
}

// Valid only while waiting_ is set, which the callers check first.
void WatchProgress::whenOpen(std::function<void()> write) { waiting_->push_back(std::move(write)); }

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
    if (waiting_) return whenOpen([this, item] { markWatched(item); });
    if (!store_) return;
    double duration = 0;
    // A mark carries no duration, so the one already known for the item is kept; an item never
    // recorded gets 0.
    if (auto it = cache_.find(ProgressPolicy::key(item.peer, item.entry.id)); it != cache_.end())
        duration = it->second.duration;
    (void)store_->markWatched(item.peer, item.entry.id, item.entry.title, item.entry.kind, duration);
    reload();
}

void WatchProgress::markUnwatched(const UnifiedItem& item) {
    if (waiting_) return whenOpen([this, item] { markUnwatched(item); });
    if (!store_) return;
    (void)store_->forget(item.peer, item.entry.id);
    reload();
}

void WatchProgress::record(const UnifiedItem& item, double position, double duration) {
    if (waiting_) return whenOpen([this, item, position, duration] { record(item, position, duration); });
    if (!store_) return;
    auto wrote = store_->record(item.peer, item.entry.id, item.entry.title, item.entry.kind, position, duration);
    // The shell is refreshed only when the store says it wrote something.
    if (wrote && *wrote) reload();
}

// If the snapshot fails, the earlier cache stays and is published again.
void WatchProgress::reload() {
    if (store_)
        if (auto snapshot = store_->snapshot()) cache_ = std::move(*snapshot);
    shell_.setWatchState(cache_);
}

}  // namespace orlen
