#pragma once
// The one observable model of the music library and of music playback: the
// album and artist lists the music views show, the open album page and the
// albums-or-artists choice, a status line, and the play queue (the tracks, the
// order they play in, natural or shuffled, the position and the repeat mode).
//
// It plays nothing itself: a track starts through the linked shell state's
// `play` (from its start), and the end of the queue stops the shell. Without
// a linked shell the queue still moves and nothing plays or stops. The shell
// keeps the state as its `music` while they are linked.
//
// Every field announces before it changes and the state emits `changed` once
// per main-loop turn. Main thread only, no locks.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/sigc++.h>

#include "MediaShell/MusicModel.hpp"
#include "MediaShell/PublishedBy.hpp"
#include "MediaShell/RawEnum.hpp"
#include "MediaShell/ShellState.hpp"
#include "MediaShell/Shuffle.hpp"

namespace orlen {

class MusicState final : public Observable, public MusicQueue {
public:
    struct RepeatCases {
        enum Value { off, all, one };
        static constexpr std::array<std::string_view, 3> raw{"off", "all", "one"};
    };
    struct ViewCases {
        enum Value { albums, artists };
        static constexpr std::array<std::string_view, 2> raw{"albums", "artists"};
    };
    using Repeat = RawEnum<RepeatCases>;
    // What the music home shows.
    using MusicView = RawEnum<ViewCases>;

    // Shuffles with the system's secure random source.
    MusicState();
    // Shuffles with `random`, which outlives the state.
    explicit MusicState(RandomSource& random);
    // Unlinks the shell.
    ~MusicState() override;
    MusicState(const MusicState&) = delete;
    MusicState& operator=(const MusicState&) = delete;

    // Every album in album order; written by setAlbums only.
    PublishedBy<std::vector<AlbumGroup>, MusicState> albums{this};
    // The albums grouped by artist, in artist order; written by setAlbums only.
    PublishedBy<std::vector<ArtistGroup>, MusicState> artists{this};
    // The music home's status line, set by the music library.
    Published<std::optional<std::string>> progressLine{this};
    // The status line while tags are read: "Reading tags, 212 of 480", the
    // counts already written in the user's number style.
    static std::string readingTagsLine(std::string_view tagged, std::string_view total);
    // The tracks being played, in the order they were given (copies: later
    // album lists do not change them).
    PublishedBy<std::vector<AlbumTrack>, MusicState> queue{this};
    // The current track's position in the play order.
    PublishedBy<int, MusicState> index{this, 0};
    // Set through setShuffle only.
    PublishedBy<bool, MusicState> shuffle{this, false};
    Published<Repeat> repeatMode{this, Repeat::off};
    // The album whose page is open; setAlbums replaces it with its new group,
    // or closes it when its id is gone.
    Published<std::optional<AlbumGroup>> openAlbum{this};
    Published<MusicView> view{this, MusicView::albums};
    // Emitted with each track the queue has just started.
    sigc::signal<void(const AlbumTrack&)> onPlay;

    // Links the state with `shell` (the shell's `music` becomes this state);
    // none unlinks. The shell outlives the link.
    void link(ShellState* shell);
    ShellState* shell() const { return shell_; }

    // Publishes `groups` in album order and their artists, and refreshes the
    // open album. The queue and the settings stay as they are.
    void setAlbums(std::vector<AlbumGroup> groups);
    // Publishes `on`, then reorders the queue keeping the current track
    // current (also when `on` is the value it had).
    void setShuffle(bool on);

    // The track at the current position of the play order, none when idle.
    std::optional<AlbumTrack> current() const override;
    // The tracks after the current one in play order.
    std::vector<AlbumTrack> upNext() const;

    // Makes the album's tracks the queue and starts at the first track equal
    // to `from`, else at the first.
    void play(const AlbumGroup& album, const std::optional<AlbumTrack>& from = std::nullopt);
    // Makes `tracks` the queue, sets shuffle and starts at the first position
    // of the new order (the first track, also shuffled).
    void playAll(std::vector<AlbumTrack> tracks, bool shuffled);
    // One step on under the repeat mode, then starts the current track; at the
    // end with repeat off the shell stops and the last track stays current.
    void next() override;
    // Restarts the track when the shell's playback began more than 3 s into
    // its item, else steps back one (not before the first); then starts it.
    void previous() override;
    // Library playback of `itemID` reached its end: with the queue's current
    // track that is a step on (as next), any other item is not the queue's.
    void playbackEnded(const std::optional<std::string>& itemID);
    // Empties the queue; playback is not touched.
    void clear();

    // MusicQueue
    std::optional<std::string> firstAlbumPeer() const override;
    std::optional<std::string> currentTrackID() const override;
    const std::vector<AlbumGroup>& albumList() const override { return albums.get(); }

private:
    void rebuildOrder(int start);
    void reshuffle(bool keepCurrent);
    void startCurrent();

    std::optional<SecureRandom> secure_;
    RandomSource& random_;
    ShellState* shell_ = nullptr;
    // A permutation of the queue's positions; order_[index] is the current
    // track's.
    std::vector<std::size_t> order_;
};

}  // namespace orlen
