#pragma once
// The music library made from the audio files of the Dropbox listing: one
// record per file in "dropbox-music.sqlite" (tables `meta` and `tracks`) in
// the store's home, the covers in its "artwork/dropbox" folder, and the album
// groups it hands to the application's one music state. Until a file's tags
// are read, its names come from its folders (MusicNames), so music shows at
// once.
//
// The composition root makes one store and hands it to whoever uses it (the
// household library's Dropbox wiring, the settings' Dropbox pane). Its
// database stays open for the store's life. A database that cannot be opened
// leaves the store working from memory: what it learns this run is published
// but not kept. Main thread only, no locks.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "MediaLibrary/Sqlite.hpp"
#include "MediaMetadata/AcoustID.hpp"
#include "MediaMetadata/MusicBrainz.hpp"
#include "MediaMetadata/Recording.hpp"
#include "MediaMetadata/RequestPacer.hpp"
#include "MediaServe/MeshWire.hpp"
#include "MediaShell/MusicState.hpp"
#include "MediaShell/PublishedBy.hpp"
#include "Music/MusicGrouping.hpp"
#include "Music/MusicNames.hpp"
#include "Music/MusicRow.hpp"
#include "Music/HTTPByteSource.hpp"
#include "Music/PassLink.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ServiceBase.hpp"

namespace orlen {

class AcoustIDIdentifier;
class AppPaths;
class Clock;
class NotificationCenter;
class Timeline;

class DropboxMusic final : public Observable {
public:
    using Row = MusicRow;
    using Derived = MusicNames::Derived;

    struct Setup {
        // The store's folder: the database and the artwork folder go in it.
        std::filesystem::path home;
        // The home is a shared place (the verification mode's folder in the
        // temporary folder): it is made this user's own (mode 0700), and
        // anything else found there, a link or another account's folder,
        // is not used: the store then runs from memory.
        bool privateHome = false;
        // The locale the progress line's numbers are written for ("en_US").
        std::string numberLocale = "en_US";
    };

    // The application's store: its support folder, or `privateHome` when
    // given (the verification mode's, made this user's own); the numbers in the user's locale as `environment`
    // names it (LC_ALL, LC_NUMERIC, then LANG).
    static Setup setupFor(const std::optional<std::filesystem::path>& privateHome, const AppPaths& paths,
                          const EnvMap& environment);

    // What the cover and sound identification passes reach the outside
    // services with, from the composition root.
    struct Lookups {
        ServiceBase musicBrainz{};
        ServiceBase coverArt{};
        // The product's contact address, named in the user agents.
        std::string contact{};
        // The build's version; "0" when it has none.
        std::string version = "0";
        // The program's one MusicBrainz pacer, shared with its other clients.
        RequestPacer& musicBrainzPacer;
        // What every AcoustID client of the program shares.
        AcoustID::Setup acoustID;
        // Where the AcoustID client key is read (ACOUSTID_CLIENT_KEY).
        EnvMap environment{};
        // The passes' one-shot timers: the next batch.
        std::shared_ptr<Timeline> timeline{};
        // Where the copies of tracks being identified go; empty: the user's
        // temporary folder (g_get_tmp_dir()).
        std::filesystem::path temporary{};
        // How a batch's MusicBrainz client reads the time and waits between
        // requests; none: the services' clock (monotonic), and a wait that
        // the store's end cuts short.
        std::function<double()> now{};
        std::function<void(double)> pause{};
    };

    // What the store's passes work with, from the composition root.
    struct Services {
        // The application's one client for range reads
        // (HTTPByteSource::clientOptions).
        HttpClient& ranges;
        // Where "orlen.dropbox.changed" goes at the end of a tagging pass.
        NotificationCenter& notifications;
        // The time of a read and the retry cut-off.
        std::shared_ptr<const Clock> clock;
        HTTPByteSource::Limits rangeLimits;
        Lookups lookups;
    };

    // What reading one file needs besides the file.
    struct Reading {
        HttpClient& ranges;
        const Clock& clock;
        HTTPByteSource::Limits limits{};
        // Ends a read under way (the store is going away); none: never.
        const std::atomic<bool>* abandon = nullptr;
    };

    DropboxMusic(Setup setup, Services services);
    ~DropboxMusic() override;
    DropboxMusic(const DropboxMusic&) = delete;
    DropboxMusic& operator=(const DropboxMusic&) = delete;

    // Current music entries whose record has a tagged-at time.
    PublishedBy<int, DropboxMusic> tagged{this, 0};
    // Current music entries.
    PublishedBy<int, DropboxMusic> total{this, 0};
    // A tagging pass is running (set by the pass).
    Published<bool> running{this, false};
    // "could not open " and the database path when the database could not be
    // opened, else the note of the latest stored result that had one.
    PublishedBy<std::optional<std::string>, DropboxMusic> lastError{this};

    // The application's one music state; it receives the album groups.
    MusicState& state() { return state_; }

    bool verifying() const { return setup_.privateHome; }
    const std::filesystem::path& home() const { return setup_.home; }
    // home/"artwork/dropbox", created with its intermediate folders on each
    // read (a failure is left to whoever writes there); not created in a
    // home that was refused.
    std::filesystem::path artDir() const;
    std::filesystem::path databasePath() const { return setup_.home / "dropbox-music.sqlite"; }
    // Where the cover of the album `albumKey` is kept: the first 24 hex
    // digits of the SHA-1 of the key's UTF-8 bytes, then ".png" for a PNG
    // picture and ".jpg" for any other.
    std::filesystem::path coverPath(std::string_view albumKey, bool png) const;
    static std::string coverName(std::string_view albumKey, bool png);

    // Takes a new Dropbox listing: the entries of kind "audio" in their order
    // and the stream server's base address. Publishes the album groups when
    // the listing or its base changed since the last one published; `total`
    // is set on every call. With a base, asks for a tagging pass.
    void update(const std::vector<MeshEntry>& entries, const std::optional<std::string>& base);
    // Forgets every record and reads all tags again (the meta table and the
    // covers stay).
    void rebuild();

    // Opens the database at `path` (made when missing) and brings its schema
    // to version 1. A file that is not a database is set aside as
    // "refused-<name>" and a new one made in its place.
    void open(const std::filesystem::path& path);
    // Fills the records from `tracks`.
    void loadRows();
    // The `meta` value of `key`; none when absent, NULL or unreadable.
    std::optional<std::string> metaGet(std::string_view key);
    // Writes a `meta` pair; a failure is ignored.
    void metaSet(std::string_view key, std::string_view value);

    // Hands the album groups and the progress line to the music state; with
    // no base an empty album list (the cover map and the line stay).
    void publishGroups();
    // The cover file of a listed track: its record's own, else its album's
    // from the last publication; none without a record.
    std::optional<std::string> artworkPath(const std::string& trackID) const;
    // Starts the tagging pass when none runs and there is a base and music:
    // every file not read yet (or whose read failed more than 7 days ago),
    // one file of each album first, read by four workers; each result is
    // stored on the main loop. When nothing needs reading it hands over to
    // the sound identification pass at once.
    void startTagging();
    // Reads one file's tags over HTTP ranges from its stream address below
    // `base`: the row to store (tags and `taggedAt`, or `failedAt` and a
    // note). Keeps a cover of more than 512 bytes in `artDir` (none: not
    // kept) under its album's name, written once. Never throws; runs on a
    // worker.
    static Row readOne(const MeshEntry& entry, const std::string& base, const std::filesystem::path& artDir,
                       const Reading& reading);
    // A tagging pass's reading order at wall time `now`: the entries with no
    // record, or whose record has no tagged-at time and no failure later
    // than 7 days ago, in listing order, the first file of each album (by
    // the folders' names) before all the others; `albums` is the number of
    // those first files.
    struct TagQueue {
        std::vector<MeshEntry> items;
        std::size_t albums = 0;
    };
    static TagQueue tagQueue(const std::vector<MeshEntry>& entries, const MusicRows& rows, double now);
    // When the first of the failed reads that `tagQueue` leaves out at
    // `now` comes due again; none when no failure waits.
    static std::optional<double> nextRetry(const std::vector<MeshEntry>& entries, const MusicRows& rows, double now);
    // Whether the result of the item at `index` republishes the groups: every
    // 20th among the albums' first files, every 100th after them.
    static bool republishes(std::size_t index, std::size_t albums) {
        return index < albums ? index % 20 == 0 : index % 100 == 0;
    }
    // Writes the record of `id` (INSERT OR REPLACE); nothing without a
    // database.
    void store(const std::string& id, const Row& row);
    // How often the sound identification pass was asked for (at the end of
    // a tagging pass, or when no file needed reading).
    std::uint64_t soundPassRequests() const { return soundPassRequests_; }

    // An album with tag names but no cover: the album key, its names as
    // names(for:row:) gives them, the title of its first track met and the
    // ids of its tracks in library order.
    struct CoverCandidate {
        std::string key, artist, album, title;
        std::vector<std::string> ids;
    };
    // The albums the cover pass may look up, most tracks first: tracks read
    // with tag names, whose album has no cover, whose names hold neither
    // "unknown" nor "loose tracks", with no miss recorded in the last 30
    // days.
    std::vector<CoverCandidate> coverCandidates();
    // Starts one cover batch of at most 60 albums on a thread of its own,
    // unless a batch or the tagging pass runs or the last batch started 120 s
    // ago or less. A batch that leaves albums waiting asks again 300 s after
    // it ends.
    void fetchMissingCovers();
    // The bytes of the picture at `url` ("User-Agent: OrlenPlayer ( contact
    // )"): the body of a 200 answer within 20 s, of at most
    // HttpClient::imageBodyCap bytes; none otherwise. Blocks.
    static std::optional<std::string> fetch(HttpClient& client, const std::string& url, const std::string& contact);

    // The entries the sound pass may identify, in library order: dealt with
    // by the tagging pass, without both a title and an artist (or album
    // artist), of 1 byte to 150 MiB, with no miss recorded in the last 30
    // days.
    std::vector<MeshEntry> soundCandidates();
    // Starts one sound batch of at most 25 files on a thread of its own when
    // there is an AcoustID client key, a base and candidates, no batch or
    // tagging pass runs and the last attempt was more than 120 s ago; hands
    // over to the cover pass otherwise and after every batch.
    void identifyUntagged();
    // Copies the entry's file below `base` into a fresh "orlen-acoustid-"
    // file of `temporary` (4 MiB ranges, made exclusively, mode 0600) and
    // has `identifier` name it; the copy is removed in every case. Blocks.
    static RecordingIdentification identifyOne(const MeshEntry& entry, const std::string& base,
                                               AcoustIDIdentifier& identifier, const std::string& label,
                                               const Reading& reading, const std::filesystem::path& temporary);
    // Removes this user's "orlen-acoustid-" files of `folder` last changed
    // more than a day before `now` (seconds since 1970): copies an ended
    // run left behind.
    static void removeStaleCopies(const std::filesystem::path& folder, double now);
    // The folder of the copies: the lookups' own, else the user's temporary
    // folder.
    std::filesystem::path temporaryFolder() const;

    bool coverPassRunning() const { return coverPassRunning_; }
    bool soundPassRunning() const { return soundPassRunning_; }

    // What the store holds, for its readers.
    const std::vector<MeshEntry>& entries() const { return entries_; }
    const std::optional<std::string>& base() const { return base_; }
    const MusicRows& rows() const { return rows_; }
    std::int64_t generation() const { return generation_; }
    bool stopRequested() const { return stopRequested_; }
    bool pendingRestart() const { return pendingRestart_; }
    const std::unordered_map<std::string, std::string>& albumArt() const { return albumArt_; }
    bool hasDatabase() const { return db_ != nullptr; }

    // The pure naming rules (MusicNames), as the passes reach them.
    static Derived derive(std::string_view path) { return MusicNames::derive(path); }
    static std::optional<std::string> real(const std::optional<std::string>& value) { return MusicNames::real(value); }
    static MusicNames::Names names(std::string_view id, const Row* row) { return MusicNames::names(id, row); }
    static bool sameAlbum(std::string_view a, std::string_view b) { return MusicNames::sameAlbum(a, b); }

private:
    bool claimHome();
    std::string progressNumber(int value) const;
    void setStopRequested(bool stop);
    // The result step of a tagging worker, on the main loop.
    void takeResult(const std::string& id, Row row, std::size_t index, std::size_t albums, std::int64_t generation);
    void finishTagging();

    // What the workers and the main loop share: written on the main loop,
    // read by the workers before each file.
    struct PassFlags {
        std::atomic<bool> gone{false};
        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> generation{0};
    };
    struct Cursor;
    struct Workers;
    // A picture this small is a placeholder, not a cover.
    static constexpr std::size_t smallestCover = 512;
    // How long a miss keeps an album or a file out of its pass: 30 days.
    static constexpr double missMemory = 2'592'000;
    // Whether the `meta` row `key` holds a time (seconds since 1970, as
    // decimal text) less than 30 days before `now`; any other value counts
    // as no record.
    bool missedLately(std::string_view key, double now);
    void recordMiss(std::string_view key, double now);
    struct CoverCounts;
    struct SoundCounts;
    void recordCover(const CoverCandidate& candidate, const std::optional<std::string>& path, CoverCounts& counts);
    void endCovers(int found, int missed, std::size_t waiting);
    void recordSound(const MeshEntry& entry, const std::string& label, const RecordingIdentification& outcome,
                     const std::optional<Recording>& recording, std::int64_t generation, SoundCounts& counts);
    void endSound(const SoundCounts& counts, std::size_t waiting, const std::optional<std::string>& stopText,
                  bool threeOutages);
    void joinBatch(std::thread& thread);
    // A batch's MusicBrainz client: the lookups' server, clock and waits.
    MusicBrainz::Options brainzOptions() const;
    void cannotOpen(const std::filesystem::path& path);

    Setup setup_;
    Services services_;
    bool homeUsable_ = true;
    MusicState state_;
    sqlite::Connection db_;
    std::vector<MeshEntry> entries_;
    // What each entry's id and the base give, made when they change.
    std::vector<MusicGrouping::Listed> listed_;
    // Bumped whenever `entries_` or `listed_` is made anew, and whenever
    // the records are all dropped or loaded: the stamps of `reuse_`.
    std::uint64_t entriesStamp_ = 0;
    std::uint64_t rowKeysStamp_ = 0;
    // What the last publication made, for the next one.
    MusicGrouping::Reuse reuse_;
    std::optional<std::string> base_;
    bool stopRequested_ = false;
    std::int64_t generation_ = 0;
    bool pendingRestart_ = false;
    MusicRows rows_;
    // Counts the listings handed in that differ from the one before (their
    // music ids, their order or the base); none before the first.
    std::optional<std::uint64_t> listingVersion_;
    // The last listing's signature (its music ids in order and the base)
    // and the digest of all its music entries' fields, seeded for this
    // store; never stored.
    std::uint64_t signatureSeed_ = std::random_device{}();
    std::uint64_t heldSignature_ = 0;
    std::uint64_t heldDigest_ = 0;
    std::unordered_map<std::string, std::string> albumArt_;
    // The cover and sound passes' own marks: running, and when each last
    // ran (seconds since 1970; never yet: the distant past).
    bool coverPassRunning_ = false;
    double lastCoverPass_ = -1e300;
    bool soundPassRunning_ = false;
    double lastSoundCheck_ = -1e300;
    bool loggedNoSoundKey_ = false;
    // AcoustID answered a batch with an error (a refused key): no batch
    // starts again before a tagging pass ends.
    bool soundStopped_ = false;
    std::uint64_t soundPassRequests_ = 0;
    // Bumped by every change of `rows_` (loading, rebuilding, store()).
    std::uint64_t rowsVersion_ = 0;
    // `rowsVersion_` as the last publication of the groups saw it (the
    // listing publishes itself whenever it changes).
    std::optional<std::uint64_t> publishedRows_;
    // The last scan that found nothing to read: for the same listing and
    // records it finds nothing again until the earliest failed read comes
    // due, so a listing handed in again is not scanned again.
    struct IdleScan {
        std::uint64_t listing = 0;
        std::uint64_t rows = 0;
        double due = 0;
    };
    std::optional<IdleScan> idleScan_;
    std::shared_ptr<PassFlags> flags_ = std::make_shared<PassFlags>();
    // The four tagging workers; made for the first pass.
    std::unique_ptr<Workers> workers_;
    // The cover and sound batches' threads and their hops to the main loop;
    // the next batch of each.
    std::shared_ptr<PassLink> link_ = std::make_shared<PassLink>();
    std::thread coverThread_;
    std::thread soundThread_;
    ScopedTimer nextCovers_;
    ScopedTimer nextSound_;
    // The cover pass's picture requests.
    std::unique_ptr<HttpClient> images_;
};

}  // namespace orlen
