#pragma once
// What the household library needs of its neighbours, as interfaces the
// composition root binds: the shell model it publishes into, the Dropbox
// source and music library it composes with, the Now Playing bridge and the
// speaker rooms it starts. Everything here is called on the main loop.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaLibrary/PlaybackProgress.hpp"
#include "MediaMetadata/Recording.hpp"
#include "MediaServe/PeerLibrary.hpp"

namespace orlen {

// The part of the shell state the coordinator and the progress bridge write.
class MeshShell {
public:
    virtual ~MeshShell() = default;
    virtual void setMyPeerName(const std::string& name) = 0;
    virtual void setAttentionCount(int count) = 0;
    // A source's note sentence; none removes it.
    virtual void setSourceNote(const std::string& source, const std::optional<std::string>& note) = 0;
    // Reachable libraries (own first) and the names of absent ones.
    virtual void applyMesh(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable) = 0;
    virtual void setWatchState(std::map<std::string, PlaybackProgress> state) = 0;
    // The library tiles' "mark watched" and "mark unwatched"; empty functions
    // remove them.
    using ItemHook = std::function<void(const UnifiedItem&)>;
    virtual void setMarkHooks(ItemHook watched, ItemHook unwatched) = 0;
};

// The Dropbox source as the sweep reads it.
class DropboxListing {
public:
    virtual ~DropboxListing() = default;
    // The "Dropbox" library, none when nothing is listed or nothing serves.
    virtual std::optional<PeerLibrary> library() const = 0;
    virtual std::vector<MeshEntry> entries() const = 0;
    virtual std::vector<std::string> folders() const = 0;
    // Why the source cannot list or serve, when it cannot.
    virtual std::optional<std::string> problem() const = 0;
};

// The music library made from the Dropbox listing.
class MeshMusic {
public:
    virtual ~MeshMusic() = default;
    // Hands the music state to the shell (once, at the Dropbox wiring).
    virtual void attach(MeshShell& shell) = 0;
    virtual void update(const std::vector<MeshEntry>& entries, const std::optional<std::string>& base) = 0;
    // Library playback of `itemID` reached its end: the queue goes on.
    virtual void playbackEnded(const std::optional<std::string>& itemID) = 0;
};

// Hands the shell state to the desktop's Now Playing (the Quick Player's
// bridge), once, when the Dropbox music is wired.
class NowPlayingInstall {
public:
    virtual ~NowPlayingInstall() = default;
    virtual void install() = 0;
};

class SpeakerRooms {
public:
    virtual ~SpeakerRooms() = default;
    // Starts speaker discovery (it waits for the local-network answer too).
    virtual void refresh() = 0;
};

// Names untagged music by its sound in enrichment runs. Asked off the main
// loop, once per run, and only when a client key is set.
class SoundIdentification {
public:
    virtual ~SoundIdentification() = default;
    // The identifier for one run with the AcoustID client key `clientKey`,
    // or none (it then says why in the log).
    virtual std::shared_ptr<RecordingIdentifier> identifier(const std::string& appName, const std::string& version,
                                                            const std::string& clientKey) = 0;
};

struct MeshNeighbours {
    DropboxListing& dropbox;
    MeshMusic& music;
    NowPlayingInstall& nowPlaying;
    SpeakerRooms& rooms;
};

}  // namespace orlen
