/*
 * Keeps the play queue in three pieces: the tracks as given, a private permutation of their
 * positions, and an index into that permutation. Shuffling rewrites the permutation and the index
 * and leaves the tracks alone. Starting a queue stores the tracks, rebuilds the permutation and
 * starts the track that current() finds through it; stepping moves the index and starts the same
 * way. The queue must be stored before the rebuild, which takes its length from it.
 */
#include "MediaShell/MusicState.hpp"

#include <numeric>
#include <utility>

namespace orlen {

std::string MusicState::readingTagsLine(std::string_view tagged, std::string_view total) {
    return "Reading tags, " + std::string(tagged) + " of " + std::string(total);
}

// secure_ is declared before random_, so it already exists when the reference binds to its
// content; swapping the two members would break this constructor.
MusicState::MusicState() : secure_(std::in_place), random_(*secure_) {}

MusicState::MusicState(RandomSource& random) : random_(random) {}

MusicState::~MusicState() { link(nullptr); }

void MusicState::link(ShellState* shell) {
    // Clears the old shell's pointer only while it still names this state, so a shell since linked
    // to another state keeps that one.
    if (shell_ && shell_ != shell && shell_->music.get() == this) shell_->music = nullptr;
    shell_ = shell;
    if (shell_) shell_->music = this;
}

void MusicState::setAlbums(std::vector<AlbumGroup> groups) {
    // arrange also sorts groups in place, so it has to run before groups is moved from.
    auto grouped = MusicOrder::arrange(groups);
    albums = std::move(groups);
    artists = std::move(grouped);
    if (const auto& open = openAlbum.get()) {
        std::optional<AlbumGroup> replacement;
        for (const auto& group : albums.get())
            if (group.id() == open->id()) {
                replacement = group;
                break;
            }
        openAlbum = std::move(replacement);
    }
}

void MusicState::setShuffle(bool on) {
    shuffle = on;
    reshuffle(true);
}

std::optional<AlbumTrack> MusicState::current() const {
    const auto i = index.get();
    if (queue->empty() || i < 0 || static_cast<std::size_t>(i) >= order_.size()) return std::nullopt;
    // The order always covers the queue outside an operation; an observer
    // that asks in the middle of one finds nothing rather than a stale slot.
    if (order_[static_cast<std::size_t>(i)] >= queue->size()) return std::nullopt;
    return queue.get()[order_[static_cast<std::size_t>(i)]];
}

std::vector<AlbumTrack> MusicState::upNext() const {
    std::vector<AlbumTrack> out;
    if (!current()) return out;
    for (std::size_t at = static_cast<std::size_t>(index.get()) + 1; at < order_.size(); ++at)
        if (order_[at] < queue->size()) out.push_back(queue.get()[order_[at]]);
    return out;
}

void MusicState::rebuildOrder(int start) {
    order_.resize(queue->size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    index = start;
    if (shuffle.get()) reshuffle(true);
}

// Example with five tracks and track 2 current: shuffling permutes 0, 1, 3, 4 into, say, 4, 0, 3,
// 1 and gives the order 2, 4, 0, 3, 1 with index 0, so the kept track does not come up twice.
// Turning shuffle off restores 0 to 4 with index 2, and playback goes on from the track's natural
// place.
void MusicState::reshuffle(bool keepCurrent) {
    const std::size_t count = queue->size();
    if (count == 0) return;
    std::optional<std::size_t> kept;
    const int i = index.get();
    if (keepCurrent && i >= 0 && static_cast<std::size_t>(i) < order_.size() &&
        order_[static_cast<std::size_t>(i)] < count)
        kept = order_[static_cast<std::size_t>(i)];
    if (!shuffle.get()) {
        order_.resize(count);
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        index = kept ? static_cast<int>(*kept) : 0;
        return;
    }
    std::vector<std::size_t> rest;
    rest.reserve(count);
    for (std::size_t at = 0; at < count; ++at)
        if (at != kept) rest.push_back(at);
    Shuffle::permute(rest, random_);
    order_.clear();
    if (kept) order_.push_back(*kept);
    order_.insert(order_.end(), rest.begin(), rest.end());
    index = 0;
}

void MusicState::startCurrent() {
    auto track = current();
    if (!track) return;
    if (shell_) shell_->play(track->item(), true);
    onPlay.emit(*track);
}

void MusicState::play(const AlbumGroup& album, const std::optional<AlbumTrack>& from) {
    const auto& tracks = album.tracks();
    int start = 0;
    if (from)
        for (std::size_t at = 0; at < tracks.size(); ++at)
            if (tracks[at] == *from) {
                start = static_cast<int>(at);
                break;
            }
    queue = tracks;
    rebuildOrder(start);
    startCurrent();
}

void MusicState::playAll(std::vector<AlbumTrack> tracks, bool shuffled) {
    queue = std::move(tracks);
    // Shuffle must be set before the rebuild, which reads it; the rebuild then replaces the order
    // this call made around the old index.
    setShuffle(shuffled);
    rebuildOrder(0);
    startCurrent();
}

void MusicState::next() {
    if (queue->empty()) return;
    // Under repeat one the index stays, so a step asked for by hand starts the same track again
    // too.
    if (repeatMode.get() != Repeat::one) {
        if (static_cast<std::size_t>(index.get()) + 1 < order_.size()) {
            index = index.get() + 1;
        } else if (repeatMode.get() == Repeat::off) {
            if (shell_) shell_->stopPlaying();
            return;
        } else {
            index = 0;
            // Nothing is kept here, so the new round may open with the track that just ended.
            if (shuffle.get()) reshuffle(false);
        }
    }
    startCurrent();
}

void MusicState::previous() {
    if (queue->empty()) return;
    const bool restart = shell_ && shell_->startAt.get() > 3.0;
    if (!restart && index.get() > 0) index = index.get() - 1;
    startCurrent();
}

void MusicState::playbackEnded(const std::optional<std::string>& itemID) {
    auto track = current();
    if (!track || !itemID || *itemID != track->id()) return;
    next();
}

void MusicState::clear() {
    queue = std::vector<AlbumTrack>{};
    order_.clear();
    index = 0;
}

std::optional<std::string> MusicState::firstAlbumPeer() const {
    if (albums->empty()) return std::nullopt;
    return albums->front().peer();
}

std::optional<std::string> MusicState::currentTrackID() const {
    auto track = current();
    if (!track) return std::nullopt;
    return track->id();
}

}  // namespace orlen
