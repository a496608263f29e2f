/*
 * Keeps a record per audio file in memory and mirrors it in a SQLite database, and turns a listing
 * plus those records into the album groups handed to the music state. Construction settles the
 * home folder, then the database, then loads the records, and each step relies on the one before.
 * After that update() takes in listings and rebuild() drops the records; both set the counts first
 * and then go through publishGroups(), which reads the entries, the base, the records and the
 * counts as members. Version counters and stamps tell later steps whether what they hold is still
 * current.
 */
#include "Music/DropboxMusic.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <system_error>

#include <openssl/evp.h>
#include <sqlite3.h>

#include "I18n/NumberText.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Log.hpp"
#include "Platform/PrivateFolder.hpp"
#include "Support/AppPaths.hpp"

namespace orlen {

namespace fs = std::filesystem;
using sqlite::Statement;

namespace {

// The primary key on `k` is what lets metaSet's INSERT OR REPLACE overwrite a pair instead of
// adding a second one. `v` may be NULL, so a row that exists can still yield no value.
constexpr std::string_view createMetaSql = "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT);";
constexpr std::string_view createTracksSql =
    "CREATE TABLE IF NOT EXISTS tracks(path TEXT PRIMARY KEY, title TEXT, artist TEXT, album TEXT, "
    "album_artist TEXT, track INTEGER, disc INTEGER, year INTEGER, artwork TEXT, tagged_at REAL, failed_at REAL);";
constexpr std::string_view schemaSql = "SELECT v FROM meta WHERE k='schema';";
constexpr std::string_view dropTracksSql = "DROP TABLE IF EXISTS tracks;";
constexpr std::string_view metaGetSql = "SELECT v FROM meta WHERE k=?;";
constexpr std::string_view metaSetSql = "INSERT OR REPLACE INTO meta(k,v) VALUES(?,?);";
// loadRows reads these columns by position, 0 for path up to 10 for failed_at, so a change of
// order here has to be made there too.
constexpr std::string_view loadRowsSql =
    "SELECT path,title,artist,album,album_artist,track,disc,year,artwork,tagged_at,failed_at FROM tracks;";
constexpr std::string_view deleteTracksSql = "DELETE FROM tracks;";

// An optional sign followed by decimal digits and nothing else, equal to 1.
bool isSchemaOne(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // Leading zeros are skipped: "+001" loses its sign, `first` becomes 2 and the rest is "1",
    // which passes, while "10" leaves "10" and fails. For "000" no other digit is found; testing
    // for npos first matters because substr(npos) would throw.
    std::size_t first = text.find_first_not_of('0');
    return !negative && first != std::string_view::npos && text.substr(first) == "1";
}

// NULL stays distinct from 0. SQLite integers have 64 bits, so a larger value is clamped rather
// than wrapped: with a 32-bit int, 3000000000 becomes 2147483647.
std::optional<int> intColumn(const Statement& s, int column) {
    if (s.isNull(column)) return std::nullopt;
    std::int64_t v = s.integer(column);
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<double> timeColumn(const Statement& s, int column) {
    if (s.isNull(column)) return std::nullopt;
    return s.real(column);
}

// The user's locale for numbers, as POSIX names it: LC_ALL, then
// LC_NUMERIC, then LANG; "C" when none is set.
std::string numbersLocale(const EnvMap& environment) {
    // A variable that is set but empty counts as unset, so LC_ALL="" with LANG="de_DE" falls
    // through to "de_DE".
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
        if (auto v = lookup(environment, name); v && !v->empty()) return *v;
    return "C";
}

}  // namespace

DropboxMusic::Setup DropboxMusic::setupFor(const std::optional<fs::path>& privateHome, const AppPaths& paths,
                                           const EnvMap& environment) {
    Setup setup;
    setup.privateHome = privateHome.has_value();
    setup.home = privateHome ? *privateHome : paths.support();
    setup.numberLocale = numbersLocale(environment);
    return setup;
}

DropboxMusic::DropboxMusic(Setup setup, Services services)
    : setup_(std::move(setup)), services_(std::move(services)) {
    // A home that is not private is taken as it is, without a claim. The claim has to come before
    // open(), which would otherwise create the database file in a folder that may be refused.
    homeUsable_ = !setup_.privateHome || claimHome();
    if (homeUsable_)
        open(databasePath());
    else
        cannotOpen(databasePath());
    // Called without a database too: it then adds no records but still bumps the counters.
    loadRows();
}


bool DropboxMusic::claimHome() {
    // Made 0700 from the start, then opened without following a link in its
    // last part: what is checked and narrowed is the folder itself.
    const fs::path& home = setup_.home;
    const bool own = PrivateFolder::claim(home).folder.has_value();
    if (!own)
        Log::line("ORLEN_MUSIC: " + home.string() +
                  " is not a folder of this user's own; the music library runs from memory this session");
    return own;
}

fs::path DropboxMusic::artDir() const {
    fs::path dir = setup_.home / "artwork" / "dropbox";
    if (homeUsable_) {
        std::error_code ignored;
        fs::create_directories(dir, ignored);
    }
    return dir;
}

std::string DropboxMusic::coverName(std::string_view albumKey, bool png) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(albumKey.data(), albumKey.size(), digest.data(), &length, EVP_sha1(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    // Each byte gives two digits, so the 20-byte SHA-1 digest is cut after 12 bytes. A byte of
    // 0xAF becomes "af": the high half first, then the low half.
    for (unsigned int i = 0; i < length && name.size() < 24; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    name += png ? ".png" : ".jpg";
    return name;
}

fs::path DropboxMusic::coverPath(std::string_view albumKey, bool png) const {
    return artDir() / coverName(albumKey, png);
}

// Dropping the connection is what puts the store in its memory mode: the methods that use the
// database test `db_` and skip that work when it is null.
void DropboxMusic::cannotOpen(const fs::path& path) {
    db_.reset();
    lastError = "could not open " + path.string();
}

void DropboxMusic::open(const fs::path& path) {
    auto connect = [&]() -> bool {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // sqlite3_open_v2 usually hands back a handle even when it fails, so the handle gets its
        // owner before `rc` is judged; otherwise a failed open would leak it.
        db_ = sqlite::Connection(raw);
        if (rc == SQLITE_OK) sqlite::keepPrivate(path.string());
        return rc == SQLITE_OK;
    };
    if (!connect()) return cannotOpen(path);
    // SQLite reads the file at the first statement: one that is not a
    // database, or a damaged one, is kept aside for the user and a new one
    // takes its place.
    if (sqlite::exec(db_.get(), createMetaSql) &&
        (sqlite3_errcode(db_.get()) == SQLITE_NOTADB || sqlite3_errcode(db_.get()) == SQLITE_CORRUPT)) {
        // The connection is closed before the file is moved aside, so that no open handle still
        // refers to the old file when connect() makes a new one at the same path.
        db_.reset();
        auto aside = AtomicFile::setAside(path);
        if (!aside) return cannotOpen(path);
        Log::line("ORLEN_MUSIC: " + path.string() + " cannot be read as a database; kept as " + aside->string());
        if (!connect()) return cannotOpen(path);
        // The fresh file gets one attempt; a second failure ends in memory mode instead of setting
        // files aside repeatedly.
        if (sqlite::exec(db_.get(), createMetaSql)) return cannotOpen(path);
    }
    if (auto s = Statement::prepare(db_.get(), schemaSql); s && s->step() == SQLITE_ROW) {
        auto value = s->text(0);
        if (value && isSchemaOne(*value)) {
            s.reset();
            sqlite::exec(db_.get(), createTracksSql);
            return;
        }
    }
    // Reached for a new database and for a schema value other than 1, whose records are given up
    // and read again from the files. The SELECT above went out of scope with its `if`; SQLite
    // refuses to drop a table while a read on the same connection is pending.
    sqlite::exec(db_.get(), dropTracksSql);
    // If the run ends between this write and the CREATE below, the next open finds schema 1 and
    // creates the missing table on that path.
    metaSet("schema", "1");
    sqlite::exec(db_.get(), createTracksSql);
}

void DropboxMusic::loadRows() {
    ++rowsVersion_;
    ++rowKeysStamp_;
    if (!db_) return;
    auto s = Statement::prepare(db_.get(), loadRowsSql);
    if (!s) return;
    while (s->step() == SQLITE_ROW) {
        auto path = s->text(0);
        // SQLite allows NULL in a TEXT primary key, and a record without a path could not be
        // matched to an entry.
        if (!path) continue;
        Row row;
        row.title = s->text(1);
        row.artist = s->text(2);
        row.album = s->text(3);
        row.albumArtist = s->text(4);
        row.track = intColumn(*s, 5);
        row.disc = intColumn(*s, 6);
        row.year = intColumn(*s, 7);
        row.artwork = s->text(8);
        row.taggedAt = timeColumn(*s, 9);
        row.failedAt = timeColumn(*s, 10);
        rows_[*path] = std::move(row);
    }
}

std::optional<std::string> DropboxMusic::metaGet(std::string_view key) {
    if (!db_) return std::nullopt;
    auto s = Statement::prepare(db_.get(), metaGetSql);
    if (!s) return std::nullopt;
    // Parameters are numbered from 1, whereas the result columns read by text() start at 0.
    s->bind(1, key);
    if (s->step() != SQLITE_ROW) return std::nullopt;
    return s->text(0);
}

void DropboxMusic::metaSet(std::string_view key, std::string_view value) {
    if (!db_) return;
    auto s = Statement::prepare(db_.get(), metaSetSql);
    if (!s) return;
    s->bind(1, key);
    s->bind(2, value);
    s->step();
}

namespace {

// Folds one value into a running digest. The result depends on the order of the calls, so the same
// ids in another order give another signature. The arithmetic is unsigned and wraps by design.
std::uint64_t mixed(std::uint64_t digest, std::uint64_t value) {
    digest ^= value + 0x9e3779b97f4a7c15ULL + (digest << 6) + (digest >> 2);
    return digest * 0xff51afd7ed558ccdULL;
}

std::uint64_t textHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Absent gives 0, while a present value goes through mixed() first, so an empty text is told apart
// from none. Likewise in the overload below, a present number 0 gives a nonzero result.
std::uint64_t optionalHash(const std::optional<std::string>& text) {
    return text ? mixed(1, textHash(*text)) : 0;
}

std::uint64_t optionalHash(const std::optional<std::int64_t>& number) {
    return number ? mixed(1, static_cast<std::uint64_t>(*number)) : 0;
}

}  // namespace

void DropboxMusic::update(const std::vector<MeshEntry>& entries, const std::optional<std::string>& base) {
    // One walk over the listing, reading only what is handed in: the
    // signature of its music ids in order and the base (the seeded hash the
    // last listing left) says whether it is the same listing, nothing to
    // publish again; a digest of every field of its entries whether the
    // held copy may stay.
    std::uint64_t ids = mixed(signatureSeed_, base ? mixed(1, textHash(*base)) : 0);
    std::uint64_t whole = signatureSeed_;
    std::size_t count = 0;
    for (const MeshEntry& e : entries) {
        if (e.kind != "audio") continue;
        ++count;
        const std::uint64_t id = textHash(e.id);
        ids = mixed(ids, id);
        std::uint64_t fields = mixed(id, textHash(e.title));
        fields = mixed(fields, static_cast<std::uint64_t>(e.size));
        fields = mixed(fields, optionalHash(e.artwork));
        fields = mixed(fields, optionalHash(e.series));
        fields = mixed(fields, optionalHash(e.season));
        fields = mixed(fields, optionalHash(e.episode));
        fields = mixed(fields, optionalHash(e.episodeTitle));
        whole = mixed(whole, fields);
    }
    const bool sameCount = count == entries_.size();
    // The test of `listingVersion_` makes the first call count as a change even for an empty
    // listing. If a title changes but the ids do not, `unchanged` holds and `same` does not: the
    // entries are copied anew and stamped, without a publication here.
    const bool unchanged = listingVersion_.has_value() && sameCount && ids == heldSignature_;
    const bool same = listingVersion_.has_value() && sameCount && whole == heldDigest_;
    heldSignature_ = ids;
    heldDigest_ = whole;
    if (!same) {
        std::vector<MeshEntry> music;
        music.reserve(count);
        for (const MeshEntry& e : entries)
            if (e.kind == "audio") music.push_back(e);
        entries_ = std::move(music);
        ++entriesStamp_;
    }
    // Set before publishGroups(), which reads the member and not the argument.
    base_ = base;
    total = static_cast<int>(entries_.size());
    if (!unchanged) {
        listed_ = MusicGrouping::prepare(entries_, base_.value_or(""));
        ++entriesStamp_;
        listingVersion_ = listingVersion_.value_or(0) + 1;
        int read = 0;
        for (const MeshEntry& e : entries_)
            if (auto r = rows_.find(e.id); r != rows_.end() && r->second.taggedAt) ++read;
        // Counted in a local first, so the published value is assigned once, and before
        // publishGroups() builds the progress line from it.
        tagged = read;
        publishGroups();
    }
    // Asked for an unchanged listing as well, since a failed read may have come due in the
    // meantime.
    if (base_) startTagging();
}

void DropboxMusic::rebuild() {
    ++generation_;
    // The workers read this copy of the generation before each file, which tells them that the
    // records they were reading for have been dropped.
    flags_->generation = generation_;
    rows_.clear();
    ++rowsVersion_;
    ++rowKeysStamp_;
    if (db_) sqlite::exec(db_.get(), deleteTracksSql);
    tagged = 0;
    publishGroups();
    if (!running.get()) {
        startTagging();
    } else {
        // A running pass is asked to stop and the restart is noted, so that two passes do not
        // overlap.
        setStopRequested(true);
        pendingRestart_ = true;
    }
}

std::string DropboxMusic::progressNumber(int value) const {
    return unicode::groupedInteger(value, setup_.numberLocale);
}

void DropboxMusic::publishGroups() {
    if (!base_) {
        state_.setAlbums({});
        return;
    }
    // A differing size shows that `listed_` was not made from the present entries, so it is made
    // again before grouping uses the two together.
    if (listed_.size() != entries_.size()) {
        listed_ = MusicGrouping::prepare(entries_, *base_);
        ++entriesStamp_;
    }
    publishedRows_ = rowsVersion_;
    MusicGrouping::Result grouped =
        MusicGrouping::group(entries_, listed_, rows_, reuse_, entriesStamp_, rowKeysStamp_);
    // Replaced before setAlbums() runs, so artworkPath() already answers from the new grouping by
    // then.
    albumArt_ = std::move(grouped.albumArt);
    state_.setAlbums(std::move(grouped.albums));
    std::optional<std::string> line;
    if (total.get() > 0 && tagged.get() < total.get())
        line = MusicState::readingTagsLine(progressNumber(tagged.get()), progressNumber(total.get()));
    // Assigned even when empty, which clears the line: 40 of 200 read shows it, 200 of 200 or an
    // empty library removes it.
    state_.progressLine = line;
}

std::optional<std::string> DropboxMusic::artworkPath(const std::string& trackID) const {
    auto found = rows_.find(trackID);
    if (found == rows_.end()) return std::nullopt;
    if (found->second.artwork) return found->second.artwork;
    // The names are worked out with the record, because the key has to match the one the album was
    // grouped under; a track whose tags name another album than its folders do would otherwise
    // miss its cover.
    MusicNames::Names n = MusicNames::names(trackID, &found->second);
    auto art = albumArt_.find(AlbumGroup::key(n.artist, n.album));
    if (art == albumArt_.end()) return std::nullopt;
    return art->second;
}

}  // namespace orlen
