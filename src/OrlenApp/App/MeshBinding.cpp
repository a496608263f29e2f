/*
 * Builds the watch progress and the mesh coordinator, and stands between the coordinator and the
 * rest of the application. The coordinator receives this object in several roles, and the calls it
 * makes are passed on to the Dropbox source, the music model, the speaker rooms, the now-playing
 * installer and the shell's notes. Watched marks go through hooks that can be set after
 * construction. Progress is made before the coordinator and destroyed after it.
 */
#include "App/MeshBinding.hpp"

#include <stdexcept>

#include "Core/CompilerAlarms.hpp"
#include "Dropbox/DropboxSource.hpp"
#include "MediaFingerprint/AcoustIDIdentifier.hpp"
#include "MediaMetadata/MetadataClients.hpp"
#include "Music/DropboxMusic.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Log.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "Support/AppPaths.hpp"

namespace orlen {

MeshBinding::MeshBinding(ShellState& shell, Defaults& defaults, NotificationCenter& notifications,
                         const AppPaths& paths, bool testInstance, std::string soundKey, RemoteControl& remote,
                         MetadataClients& metadata, NowPlayingInstaller& installer,
                         std::shared_ptr<MeshRoutes> routes, DropboxMusic& music,
                         std::function<DropboxSource&()> dropbox, SpeakerRooms& rooms)
    : shell_(shell),
      installer_(installer),
      music_(music),
      dropbox_(std::move(dropbox)),
      rooms_(rooms),
      metadata_(metadata),
      roots_(paths) {
    // Made on a thread of its own: a first start creates the file, and its flush
    // would hold the start-up (a file launch's first picture among it).
    progress_ = std::make_unique<WatchProgress>(*this, paths.progressPath(), WatchProgress::Opening::inBackground);
    MeshCoordinator::Setup setup;
    setup.defaults = &defaults;
    setup.clock = Clock::system();
    setup.testInstance = testInstance;
    setup.soundKey = std::move(soundKey);
    setup.support = paths.support();
    setup.roots = &roots_;
    // Given as a function, so the record is read when it is asked for and not fixed now. This and
    // the metadata functions below capture references, so both objects must outlive the
    // coordinator.
    setup.txtRecord = [&remote] { return remote.txtRecord(); };
    setup.sound = this;
    setup.makeTMDB = [&metadata] { return metadata.installedTMDB(); };
    setup.makeBrainz = [&metadata] { return metadata.libraryMusicBrainz(); };
    setup.enricher = metadata.enricherOptions();
    setup.routes = std::move(routes);
    // Made last, because it receives this object while the constructor is still running, and the
    // members its calls may reach have to be in place.
    mesh_ = std::make_unique<MeshCoordinator>(*this, MeshNeighbours{*this, *this, *this, *this}, notifications,
                                              std::move(setup));
}

// The source is fetched through the function at each query and not held, so it need not be ready
// when the binding is constructed.
std::optional<PeerLibrary> MeshBinding::library() const { return dropbox_().library(); }

std::vector<MeshEntry> MeshBinding::entries() const { return dropbox_().entries(); }

std::vector<std::string> MeshBinding::folders() const { return dropbox_().folders(); }

std::optional<std::string> MeshBinding::problem() const { return dropbox_().problem.get(); }

MeshBinding::~MeshBinding() {
    // The explicit order lets the coordinator's teardown still reach the progress, which goes only
    // afterwards.
    mesh_.reset();
    progress_.reset();
}

void MeshBinding::setSourceNote(const std::string& source, const std::optional<std::string>& note) {
    // Edits a copy so that the shell's map is assigned only on a real change. Setting the note a
    // source already has, or clearing one it lacks, leaves the map unassigned.
    auto notes = shell_.sourceNotes.get();
    if (note)
        notes[source] = *note;
    else
        notes.erase(source);
    if (notes != shell_.sourceNotes.get()) shell_.sourceNotes = std::move(notes);
}

// Replaces both hooks together. An empty one turns its mark into a no-op, as before the first
// call.
void MeshBinding::setMarkHooks(ItemHook watched, ItemHook unwatched) {
    markWatched_ = std::move(watched);
    markUnwatched_ = std::move(unwatched);
}

void MeshBinding::markWatched(const UnifiedItem& item) {
    if (markWatched_) markWatched_(item);
}

void MeshBinding::markUnwatched(const UnifiedItem& item) {
    if (markUnwatched_) markUnwatched_(item);
}

// Links the music state to the ShellState held here, the same pair that install() gives to the
// installer.
void MeshBinding::attach(MeshShell&) { music_.state().link(&shell_); }
void MeshBinding::update(const std::vector<MeshEntry>& entries, const std::optional<std::string>& base) {
    music_.update(entries, base);
}
void MeshBinding::playbackEnded(const std::optional<std::string>& itemID) { music_.state().playbackEnded(itemID); }
void MeshBinding::install() { installer_.installNowPlaying(shell_, &music_.state()); }
void MeshBinding::refresh() { rooms_.refresh(); }

std::shared_ptr<RecordingIdentifier> MeshBinding::identifier(const std::string& appName, const std::string& version,
                                                             const std::string& clientKey) {
    // The key travels as a one-entry environment map, so the maker is given the caller's key under
    // the name it would have as a variable.
    auto made = AcoustIDIdentifier::make(appName, version, {{AcoustID::keyEnvironment, clientKey}},
                                         metadata_.acoustIDSetup());
    // A missing identifier is not an error: the fallback to file names is logged and the null is
    // returned, so callers must accept it.
    if (!made) {
        ORLEN_STRING_COPY_ALARMS_OFF
        AcoustIDIdentifier::log(std::string("path=filename: untagged music is matched by file name (no AcoustID "
                                            "client key; ") +
                                AcoustID::keyEnvironment + " is not set)");
        ORLEN_STRING_COPY_ALARMS_ON
    }
    return made;
}

}  // namespace orlen
