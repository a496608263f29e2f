// The tagging pass of the Dropbox music store: every file not read yet is
// read over HTTP ranges by four workers, one file of each album first, and
// each result is stored and counted on the main loop.
#include <algorithm>
#include <limits>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <sqlite3.h>

#include "MediaShell/MusicModel.hpp"
#include "MediaTags/TagFormat.hpp"
#include "MediaTags/TagReader.hpp"
#include "Music/DropboxMusic.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {

namespace fs = std::filesystem;
using sqlite::Statement;

namespace {

constexpr int workerCount = 4;
// A failed read is tried again after a week.
constexpr double retryAfter = 604'800;
constexpr std::string_view storeSql =
    "INSERT OR REPLACE INTO tracks(path,title,artist,album,album_artist,track,disc,year,artwork,tagged_at,failed_at) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?);";

std::optional<int> narrowed(const std::optional<std::int64_t>& value) {
    if (!value) return std::nullopt;
    return static_cast<int>(
        std::clamp<std::int64_t>(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// The pass's queue, shared by its workers: the next index is taken under
// the lock.
struct DropboxMusic::Cursor {
    std::vector<MeshEntry> items;
    std::size_t i = 0;
    std::mutex lock;
    // Workers still in the pass; the last to leave asks for the finish step.
    std::atomic<int> working{workerCount};
};

struct DropboxMusic::Workers {
    boost::asio::thread_pool pool{workerCount};
};

DropboxMusic::~DropboxMusic() {
    // Workers stop taking files and a read under way ends; their results,
    // still to reach the main loop, find the store gone.
    flags_->gone = true;
    flags_->stop = true;
    // A batch waiting for the main loop, or pausing between requests, is
    // let go; its steps no longer run.
    link_->end();
    nextCovers_.cancel();
    nextSound_.cancel();
    joinBatch(coverThread_);
    joinBatch(soundThread_);
    if (workers_) workers_->pool.join();
}

void DropboxMusic::setStopRequested(bool stop) {
    stopRequested_ = stop;
    flags_->stop = stop;
}

DropboxMusic::TagQueue DropboxMusic::tagQueue(const std::vector<MeshEntry>& entries, const MusicRows& rows,
                                              double now) {
    const double cutOff = now - retryAfter;
    // One file of each album first (albums as the folders name them), so
    // that every album gets its tag names early.
    TagQueue queue;
    std::vector<const MeshEntry*> rest;
    std::unordered_set<std::string> seen;
    for (const MeshEntry& e : entries) {
        auto row = rows.find(e.id);
        if (row != rows.end() && (row->second.taggedAt || (row->second.failedAt && *row->second.failedAt > cutOff)))
            continue;
        MusicNames::Names n = MusicNames::names(e.id, nullptr);
        if (seen.insert(AlbumGroup::key(n.artist, n.album)).second)
            queue.items.push_back(e);
        else
            rest.push_back(&e);
    }
    queue.albums = queue.items.size();
    queue.items.reserve(queue.items.size() + rest.size());
    for (const MeshEntry* e : rest) queue.items.push_back(*e);
    return queue;
}

std::optional<double> DropboxMusic::nextRetry(const std::vector<MeshEntry>& entries, const MusicRows& rows,
                                              double now) {
    const double cutOff = now - retryAfter;
    std::optional<double> first;
    for (const MeshEntry& e : entries) {
        auto row = rows.find(e.id);
        if (row == rows.end() || row->second.taggedAt || !row->second.failedAt || *row->second.failedAt <= cutOff)
            continue;
        const double due = *row->second.failedAt + retryAfter;
        if (!first || due < *first) first = due;
    }
    return first;
}

void DropboxMusic::startTagging() {
    if (running.get() || !base_ || entries_.empty()) return;
    const double now = services_.clock->wall();
    // The same listing and records as a scan that found nothing: nothing
    // again until a failed read comes due (a listing of other ids, another
    // order or another base has another version).
    const bool unchanged = idleScan_ && listingVersion_ && idleScan_->listing == *listingVersion_ &&
                           idleScan_->rows == rowsVersion_ && now < idleScan_->due;
    TagQueue queue = unchanged ? TagQueue{} : tagQueue(entries_, rows_, now);
    if (queue.items.empty()) {
        if (!unchanged && listingVersion_)
            idleScan_ = IdleScan{*listingVersion_, rowsVersion_,
                                 nextRetry(entries_, rows_, now).value_or(std::numeric_limits<double>::infinity())};
        running = false;
        ++soundPassRequests_;
        identifyUntagged();
        return;
    }
    idleScan_.reset();
    const std::size_t albums = queue.albums;
    auto cursor = std::make_shared<Cursor>();
    cursor->items = std::move(queue.items);

    running = true;
    setStopRequested(false);
    const std::int64_t generation = generation_;
    const std::string base = *base_;
    const fs::path art = homeUsable_ ? artDir() : fs::path();
    if (!workers_) workers_ = std::make_unique<Workers>();
    std::shared_ptr<PassFlags> flags = flags_;
    std::weak_ptr<PassFlags> alive = flags_;
    Reading reading{services_.ranges, *services_.clock, services_.rangeLimits, &flags_->gone};
    std::shared_ptr<const Clock> clock = services_.clock;
    for (int w = 0; w < workerCount; ++w) {
        boost::asio::post(workers_->pool, [this, cursor, flags, alive, reading, clock, generation, base, art, albums] {
            for (;;) {
                MeshEntry item;
                std::size_t index = 0;
                {
                    std::lock_guard g(cursor->lock);
                    if (cursor->i >= cursor->items.size()) break;
                    index = cursor->i++;
                    item = cursor->items[index];
                }
                // The main loop's decision, as it last wrote it: the store
                // going away or a rebuild asking the pass to stop.
                if (flags->gone || flags->stop) break;
                Row row = readOne(item, base, art, reading);
                MainQueue::post([this, alive, id = item.id, row = std::move(row), index, albums, generation]() mutable {
                    auto f = alive.lock();
                    if (!f || f->gone) return;
                    takeResult(id, std::move(row), index, albums, generation);
                });
            }
            if (--cursor->working == 0)
                MainQueue::post([this, alive] {
                    auto f = alive.lock();
                    if (!f || f->gone) return;
                    finishTagging();
                });
        });
    }
}

void DropboxMusic::takeResult(const std::string& id, Row row, std::size_t index, std::size_t albums,
                              std::int64_t generation) {
    if (generation != generation_) return;
    store(id, row);
    const bool read = row.taggedAt.has_value();
    std::optional<std::string> note = row.note;
    rows_[id] = std::move(row);
    if (read) tagged = tagged.get() + 1;
    if (note) lastError = *note;
    if (republishes(index, albums)) publishGroups();
}

void DropboxMusic::finishTagging() {
    running = false;
    publishGroups();
    services_.notifications.post("orlen.dropbox.changed");
    if (pendingRestart_) {
        pendingRestart_ = false;
        startTagging();
    } else {
        // A pass that ran to its end lifts a stop AcoustID asked for.
        soundStopped_ = false;
        ++soundPassRequests_;
        identifyUntagged();
    }
}

DropboxMusic::Row DropboxMusic::readOne(const MeshEntry& entry, const std::string& base, const fs::path& artDir,
                                        const Reading& reading) {
    Row row;
    const std::string& id = entry.id;
    auto format = TagFormat::forExtension(MusicNames::extension(id));
    if (!format) {
        row.failedAt = reading.clock.wall();
        return row;
    }
    HTTPByteSource source(reading.ranges, MusicGrouping::streamAddress(base, id), entry.size, reading.limits,
                          reading.abandon);
    std::optional<AudioTags> tags;
    try {
        tags = TagReader::read(source, *format);
    } catch (const std::exception& e) {
        row.failedAt = reading.clock.wall();
        row.note = id + ": " + e.what();
        return row;
    }
    if (!tags) {
        row.failedAt = reading.clock.wall();
        return row;
    }
    row.title = tags->title;
    row.artist = tags->artist;
    row.album = tags->album;
    row.albumArtist = tags->albumArtist;
    row.track = narrowed(tags->track);
    row.disc = narrowed(tags->disc);
    row.year = narrowed(tags->year);
    if (tags->artwork && tags->artwork->size() > smallestCover && !artDir.empty()) {
        std::optional<std::string> artist = MusicNames::real(tags->albumArtist);
        if (!artist) artist = MusicNames::real(tags->artist);
        std::optional<std::string> album = MusicNames::real(tags->album);
        if (!artist || !album) {
            MusicNames::Derived folders = MusicNames::derive(id);
            if (!artist) artist = folders.artist;
            if (!album) album = folders.album;
        }
        const fs::path file =
            artDir / coverName(AlbumGroup::key(*artist, *album), tags->artworkMIME && *tags->artworkMIME == "image/png");
        std::error_code ignored;
        if (!fs::exists(file, ignored)) {
            // Two workers may write the same album's cover at once: each
            // write is whole, and the file stays whichever lands last.
            AtomicFile::Options options;
            options.createFolders = false;
            const auto& bytes = *tags->artwork;
            (void)AtomicFile::replace(
                file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
        }
        row.artwork = file.string();
    }
    row.taggedAt = reading.clock.wall();
    return row;
}

void DropboxMusic::store(const std::string& id, const Row& row) {
    ++rowsVersion_;
    if (!db_) return;
    auto s = Statement::prepare(db_.get(), storeSql);
    if (!s) return;
    auto text = [&](int at, const std::optional<std::string>& value) { s->bind(at, value); };
    auto number = [&](int at, const std::optional<int>& value) {
        if (value)
            s->bind(at, static_cast<std::int64_t>(*value));
        else
            s->bindNull(at);
    };
    auto time = [&](int at, const std::optional<double>& value) {
        if (value)
            s->bind(at, *value);
        else
            s->bindNull(at);
    };
    s->bind(1, std::string_view(id));
    text(2, row.title);
    text(3, row.artist);
    text(4, row.album);
    text(5, row.albumArtist);
    number(6, row.track);
    number(7, row.disc);
    number(8, row.year);
    text(9, row.artwork);
    time(10, row.taggedAt);
    time(11, row.failedAt);
    s->step();
}

}  // namespace orlen
