/*
 * Answers the library views by combining the published fields with the view model. The model holds
 * its own copies of mode, search and watch state, so each operation that depends on them calls
 * `synchronise` first. The selected source is unknown to the model here and is applied afterwards,
 * by filtering its lists.
 */
#include "MediaShell/ShellState.hpp"

#include <stdexcept>

namespace orlen {

void ShowOnlyActions::markWatched(const UnifiedItem&) {
    throw std::logic_error("a shell state that is only shown was asked to mark an item watched");
}
void ShowOnlyActions::markUnwatched(const UnifiedItem&) {
    throw std::logic_error("a shell state that is only shown was asked to mark an item unwatched");
}
void ShowOnlyActions::openAttention() {
    throw std::logic_error("a shell state that is only shown was asked to open the attention sheet");
}

ShellState::ShellState(ShellActions& actions) : actions(actions) {
    // The view model's copy of the watch state is refreshed only when the
    // published one was written since the last query.
    watchState.willSet.connect([this](const WatchState&) { watchDirty_ = true; });
}

// Mode and search are cheap to compare; the watch state is guarded by a flag instead. `willSet`
// fires before the new value is stored, so the handler only marks it and the value is read here.
void ShellState::synchronise() {
    if (model.mode() != mode.get()) model.setMode(mode.get());
    if (model.search() != search.get()) model.setSearch(search.get());
    if (watchDirty_) {
        model.setWatchState(watchState.get());
        watchDirty_ = false;
    }
}

ItemList ShellState::ofSelectedPeer(const ItemList& list) const {
    const auto& peer = selectedPeer.get();
    if (!peer) return list;
    return list.where([&](const UnifiedItem& item) { return item.peer == *peer; });
}

ItemList ShellState::items() {
    synchronise();
    return ofSelectedPeer(model.visibleItems());
}

std::int64_t ShellState::counts(std::string_view peer) {
    synchronise();
    return model.counts(peer);
}

ItemList ShellState::keepWatching() {
    synchronise();
    return ofSelectedPeer(model.keepWatching());
}

ItemList ShellState::items(ShelfID shelf) {
    // Leaves early because this shelf ignores mode and search, while the other two filter
    // `items()`.
    if (shelf == ShelfID::keepWatching) return keepWatching();
    const bool audio = shelf == ShelfID::music;
    // Compares two booleans: for films `audio` is false, so an item whose kind is not "audio"
    // gives false == false and stays.
    return items().where([&](const UnifiedItem& item) { return (item.entry.kind == "audio") == audio; });
}

// Reads the published state directly, so no synchronising is needed; the pointer leads into that
// map.
const PlaybackProgress* ShellState::progress(const UnifiedItem& item) const {
    const auto& state = watchState.get();
    auto it = state.find(ProgressPolicy::key(item.peer, item.entry.id));
    return it == state.end() ? nullptr : &it->second;
}

void ShellState::play(const UnifiedItem& item, bool fromStart) {
    // `resumePoint` must see the latest watch progress, or playback could start from an old
    // position.
    synchronise();
    double start = fromStart ? 0 : model.resumePoint(item);
    startAt = start;
    nowPlaying = item;
    isPlaying = true;
}

void ShellState::stopPlaying() {
    isPlaying = false;
    nowPlaying = std::nullopt;
    startAt = 0.0;
}

void ShellState::applyMesh(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable) {
    model.update(std::move(reachable), std::move(unreachable));
    // Raised after the model update, so whoever reacts to it finds the new libraries.
    revision = revision.get() + 1;
}

}  // namespace orlen
