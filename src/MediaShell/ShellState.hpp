#pragma once
// The one observable model of the household library and of library playback:
// what the user chose to see (mode, search, source, the open See All page),
// what the library handed the player (item, start position, playing), the
// watch progress of every item, the household's libraries inside the view
// model, and what the home mesh publishes for the views. It answers the
// library views' queries and carries the two playback commands.
//
// Each published field announces its new value before storing it (`willSet`),
// and the state emits `changed` once per main-loop turn, so `play`'s three
// assignments cause one rebuild. Setting a field has no other effect; the
// rules below run only when an operation is called. Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MediaLibrary/PlaybackProgress.hpp"
#include "MediaServe/PeerLibrary.hpp"
#include "MediaShell/LibraryViewModel.hpp"
#include "MediaShell/MusicModel.hpp"
#include "MediaShell/ShelfID.hpp"
#include "Platform/Published.hpp"

namespace orlen {

// What the library pane and Now Playing read of the music play queue, which
// the music library implements and owns.
class MusicQueue {
public:
    virtual ~MusicQueue() = default;
    // The library of the first album, none without albums.
    virtual std::optional<std::string> firstAlbumPeer() const = 0;
    // The entry id of the track the queue plays now, none when idle.
    virtual std::optional<std::string> currentTrackID() const = 0;
    // The track at the queue's index, none when the queue is empty.
    virtual std::optional<AlbumTrack> current() const = 0;
    // The album groups in display order.
    virtual const std::vector<AlbumGroup>& albumList() const = 0;
    // Steps along the play order (repeat and shuffle as the queue is set);
    // at the end with repeat off, the shell's playback stops.
    virtual void next() = 0;
    // Restarts the current track more than 3 s in, else steps back one.
    virtual void previous() = 0;
};

// What the library views' actions reach beyond the shell state: the watch
// progress's marks and the attention sheet. The composition root gives one to
// the shell state it makes; a test gives its own.
class ShellActions {
public:
    virtual ~ShellActions() = default;
    virtual void markWatched(const UnifiedItem& item) = 0;
    virtual void markUnwatched(const UnifiedItem& item) = 0;
    virtual void openAttention() = 0;
};

// The actions of a shell state that is only shown (a rendered preview, the
// rows of a palette): none is ever asked for, and one that is throws
// std::logic_error.
class ShowOnlyActions final : public ShellActions {
public:
    void markWatched(const UnifiedItem& item) override;
    void markUnwatched(const UnifiedItem& item) override;
    void openAttention() override;
};

class ShellState : public Observable {
public:
    using Mode = LibraryViewModel::Mode;
    using WatchState = LibraryViewModel::WatchState;

    // The views' actions reach `actions`, which outlives the state.
    explicit ShellState(ShellActions& actions);

    ShellActions& actions;

    Published<Mode> mode{this, Mode::all};
    Published<std::string> search{this};
    // Written only by play and stopPlaying.
    Published<std::optional<UnifiedItem>> nowPlaying{this};
    // Library playback runs (false while paused).
    Published<bool> isPlaying{this, false};
    // The source whose items alone the library shows; none shows everyone's.
    Published<std::optional<std::string>> selectedPeer{this};
    // The shelf whose See All page is open.
    Published<std::optional<ShelfID>> shelfFocus{this};
    // Where the player starts nowPlaying, in seconds.
    Published<double> startAt{this, 0.0};
    // Every item's progress, by ProgressPolicy::key.
    Published<WatchState> watchState{this};
    // The household's libraries; changed only by applyMesh and the
    // synchronising step of the queries.
    LibraryViewModel model;
    // Counts applyMesh calls.
    Published<int> revision{this, 0};
    Published<std::string> myPeerName{this};
    Published<int> attentionCount{this, 0};
    // The music play queue, owned by the music library; none until it is wired.
    Published<MusicQueue*> music{this, nullptr};
    // A problem sentence per library source.
    Published<std::map<std::string, std::string>> sourceNotes{this};

    // The visible items: the model's items of the mode matching the search,
    // kept to the selected source. The lists point into the model's items and
    // stay valid until the next applyMesh.
    ItemList items();
    // Videos in progress, newest first, whatever the mode and search; kept to
    // the selected source.
    ItemList keepWatching();
    // Films: visible items of any kind but audio; music: the audio ones.
    ItemList items(ShelfID shelf);
    // How many of the visible items of the current mode and search are the
    // library `peer`'s (whatever source is selected).
    std::int64_t counts(std::string_view peer);
    // The record of the published watch state, or none.
    const PlaybackProgress* progress(const UnifiedItem& item) const;

    // startAt (the saved position of a resumable record unless fromStart),
    // then nowPlaying, then isPlaying true.
    void play(const UnifiedItem& item, bool fromStart);
    // isPlaying false, nowPlaying none, startAt 0.
    void stopPlaying();
    // The sweep's libraries; adds 1 to revision every time.
    void applyMesh(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable);

private:
    void synchronise();
    ItemList ofSelectedPeer(const ItemList& list) const;

    bool watchDirty_ = false;
};

}  // namespace orlen
