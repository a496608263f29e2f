/*
 * Keeps the watch ledger of the current owner in memory and on disk, and records changes to it.
 * The constructor settles the device id and the owner, then openLog picks the file and load reads
 * it. Recorders hand mint a small function; mint re-checks the owner, gives the change a time,
 * saves the ledger and takes the change back if the save fails. A recorded change raises
 * generation_, marks the ledger as pending in the meta file and arms a delayed push. While
 * blocked_ is set, mint and save refuse; openLog clears it unless the meta file was the cause.
 */
#include "OrlenApp/Ledger/MacLedger.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>

#include <nlohmann/json.hpp>

#include "Core/Ascii.hpp"
#include "Core/Uuid.hpp"
#include "MediaLedger/LedgerDocument.hpp"
#include "MediaLedger/LedgerOwnership.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/SignInBinding.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

// Keeps the first 12 hex digits of a random UUID, without its dashes: "0a1b2c3d-4e5f-..." becomes
// "mac-0a1b2c3d4e5f".
std::string newDeviceId() {
    std::string hex;
    for (char c : Ascii::lower(Uuid::random().text())) {
        if (c != '-') hex += c;
        if (hex.size() == 12) break;
    }
    return "mac-" + hex;
}

// One missing or mistyped field rejects the whole file, and the constructor then starts over with
// a new device id and migrated = false. An absent or null pendingOwners is accepted and stays
// nullopt.
std::optional<MacLedger::Meta> decodeMeta(const std::string& bytes) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    nlohmann::json j = nlohmann::json::parse(bytes, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto id = j.find("deviceId");
    auto migrated = j.find("migrated");
    auto dirty = j.find("dirty");
    if (id == j.end() || !id->is_string() || migrated == j.end() || !migrated->is_boolean() || dirty == j.end() ||
        !dirty->is_boolean())
        return std::nullopt;
    MacLedger::Meta meta{id->get<std::string>(), migrated->get<bool>(), dirty->get<bool>(), std::nullopt};
    if (auto pending = j.find("pendingOwners"); pending != j.end() && !pending->is_null()) {
        if (!pending->is_array()) return std::nullopt;
        std::vector<std::string> owners;
        for (const auto& o : *pending) {
            if (!o.is_string()) return std::nullopt;
            owners.push_back(o.get<std::string>());
        }
        meta.pendingOwners = std::move(owners);
    }
    return meta;
}

std::string encodeMeta(const MacLedger::Meta& meta) {
    nlohmann::json j = {{"deviceId", meta.deviceId}, {"migrated", meta.migrated}, {"dirty", meta.dirty}};
    // The key is left out for nullopt, while an empty list is written as [], so both states
    // survive a round trip through decodeMeta.
    if (meta.pendingOwners) j["pendingOwners"] = *meta.pendingOwners;
    return j.dump();
}

// Whole UTC seconds: 0.9 gives "1970-01-01T00:00:00Z". floor rounds towards the past for times
// before 1970 as well.
std::string utcStamp(double wall) {
    std::time_t t = static_cast<std::time_t>(std::floor(wall));
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Copied into a string at once, because a later strerror call may reuse its buffer.
std::string errorText(int error) { return std::strerror(error); }

}  // namespace

MacLedger::MacLedger(Options options) : options_(std::move(options)), ledger_(std::string()) {
    // Start-up: meta file (read even in fixtures mode), owner, open ledger,
    // and the meta file written back.
    bool metaRead = false;
    if (auto bytes = AtomicFile::read(options_.support / metaFileName)) {
        if (auto meta = decodeMeta(*bytes); meta && !meta->deviceId.empty()) {
            meta_ = std::move(*meta);
            metaRead = true;
        }
    }
    // A file that is absent, invalid or has an empty id counts as a first run. In fixtures mode
    // this new id lives only in memory.
    if (!metaRead) meta_ = Meta{newDeviceId(), false, false, std::nullopt};
    deviceId_ = meta_.deviceId;
    // Replaces the ledger that the initializer list built with an empty id, as the real id is
    // known only after the meta file is read.
    ledger_ = Ledger(deviceId_);
    // The owner must be set before openLog, which chooses the file by it. Fixtures mode keeps no
    // owner.
    if (!options_.fixtures) owner_ = deriveOwner();
    openLog();
    // Makes a newly made device id last until the next start; without this write each run would
    // appear as another device.
    if (!options_.fixtures) writeMeta();
}

// The timer's callback holds a bare this, so it must not fire after destruction. A flush already
// posted to the main queue is stopped by alive_ expiring instead.
MacLedger::~MacLedger() { pushTimer_.cancel(); }

// Whole seconds with the fraction cut off, so two changes can easily share one value; mint
// separates them.
std::int64_t MacLedger::now() const { return static_cast<std::int64_t>(std::trunc(options_.time->wall())); }

std::optional<std::string> MacLedger::deriveOwner() const {
    if (!options_.account.token()) return std::nullopt;
    return SignInBinding::accountOf(options_.account.email());
}

// With no owner, or with an owner whose key yields no name, this is the local file. For the second
// case openLog's refused branch blocks the store, so save does not reach that file.
fs::path MacLedger::fileOf(const std::optional<std::string>& owner) const {
    auto name = LedgerOwnership::fileName(owner ? std::optional<std::string_view>(*owner) : std::nullopt);
    return options_.support / name.value_or(LedgerOwnership::kLocalFileName);
}

void MacLedger::block(std::string reason) {
    blocked_ = std::move(reason);
    lastLine_ = "sync blocked: " + *blocked_;
}

void MacLedger::writeMeta() {
    if (options_.fixtures) return;
    const std::string bytes = encodeMeta(meta_);
    // Mode 0600 leaves the file to the user alone, and readBack has the write checked. On failure
    // meta_ keeps its new value in memory, but the store blocks.
    auto failed = AtomicFile::replace(options_.support / metaFileName, bytes, {.mode = 0600, .readBack = true});
    if (!failed) return;
    // Stays true for the life of the object, so a change of owner does not lift this block: the
    // meta file is shared by all owners.
    blockedByMeta_ = true;
    block("could not write ledger-meta.json");
}

void MacLedger::assignMeta(Meta meta) {
    meta_ = std::move(meta);
    writeMeta();
}

// An owner's unsent changes are marked by its name in pendingOwners, those of the local ledger by
// dirty. Nothing is written when the mark already stands, so a burst of changes rewrites the meta
// file only once.
void MacLedger::setPending(const std::optional<std::string>& owner, bool pending) {
    if (owner) {
        // The set drops duplicates and sorts, which makes the comparison below independent of
        // order: adding "b" to {"a", "c"} gives a, b, c. Removing the last name leaves an empty
        // list, not nullopt.
        std::set<std::string> owners;
        if (meta_.pendingOwners) owners.insert(meta_.pendingOwners->begin(), meta_.pendingOwners->end());
        if (pending) owners.insert(*owner);
        else owners.erase(*owner);
        std::vector<std::string> sorted(owners.begin(), owners.end());
        if (meta_.pendingOwners && *meta_.pendingOwners == sorted) return;
        Meta next = meta_;
        next.pendingOwners = std::move(sorted);
        assignMeta(std::move(next));
    } else {
        if (meta_.dirty == pending) return;
        Meta next = meta_;
        next.dirty = pending;
        assignMeta(std::move(next));
    }
}

bool MacLedger::openLedgerPending() const {
    if (owner_) {
        return meta_.pendingOwners &&
               std::find(meta_.pendingOwners->begin(), meta_.pendingOwners->end(), *owner_) !=
                   meta_.pendingOwners->end();
    }
    return meta_.dirty;
}

// Starts from an empty ledger and fills it only if the plan finds a file to load. Callers set
// owner_ first.
void MacLedger::openLog() {
    const fs::path& folder = options_.support;
    auto ownerView = owner_ ? std::optional<std::string_view>(*owner_) : std::nullopt;
    ledger_ = Ledger(LedgerOwnership::deviceID(deviceId_, ownerView, LedgerOwnership::anyAccountLog(folder)));
    maxAtSeen_ = 0;
    if (options_.fixtures) return;
    // A block caused by the former owner's file says nothing about the next one, so it is lifted
    // here.
    if (!blockedByMeta_) blocked_.reset();
    // Must be asked before the switch: adopting the local file creates an account file, and the
    // answer would change.
    const bool firstAccount = owner_ && !LedgerOwnership::anyAccountLog(folder);
    LedgerOwnership::Open plan = LedgerOwnership::plan(ownerView, folder);
    switch (plan.kind) {
    case LedgerOwnership::Open::Kind::own: load(); break;
    // No file yet: the ledger stays empty and the first save creates it.
    case LedgerOwnership::Open::Kind::fresh: break;
    case LedgerOwnership::Open::Kind::adoptLocal: {
        // The move never takes the place of a file of the same name.
        if (int error = FileSystem::renameNoReplace(plan.from, plan.location)) {
            block("could not give ledger.json to the signed-in account (" + errorText(error) + ")");
            return;
        }
        // The unsent mark follows the file: dirty is cleared and the owner's name is added to
        // pendingOwners, so openLedgerPending still reports the adopted changes.
        if (meta_.dirty) {
            setPending(std::nullopt, false);
            setPending(owner_, true);
        }
        lastLine_ = "this computer's watch history now belongs to the signed-in Marivone account";
        load();
        break;
    }
    case LedgerOwnership::Open::Kind::refused: block("the signed-in account's key cannot name a ledger file"); break;
    }
    // The marks are adopted only for the first account on this computer and only when its ledger
    // opened without a block.
    if (firstAccount && !blocked_ && owner_) options_.signInMarks.adoptFileMarks(*owner_);
}

void MacLedger::load() {
    if (options_.fixtures) return;
    const fs::path url = fileOf(owner_);
    bool missing = false;
    std::optional<std::string> bytes = AtomicFile::read(url, &missing);
    // A missing file is normal and leaves the empty ledger from openLog. A file that exists but
    // cannot be read goes on to the handler below.
    if (!bytes && missing) return;
    std::string problem;
    try {
        if (!bytes) throw std::runtime_error("the file could not be read");
        auto ownerView = owner_ ? std::optional<std::string_view>(*owner_) : std::nullopt;
        // Worked out again, not taken from openLog, because adopting the local file may have
        // changed what the folder holds.
        std::string device = LedgerOwnership::deviceID(deviceId_, ownerView, LedgerOwnership::anyAccountLog(options_.support));
        LedgerDocument document = LedgerDocument::decode(*bytes);
        Ledger opened(device, document);
        std::int64_t maxAt = 0;
        // The highest time in the file becomes the floor for new ones: with operations at 5, 9 and
        // 7, mint's next time is at least 10.
        for (const auto& op : document.ops) maxAt = std::max(maxAt, op.at);
        // Assigned only after decoding and building succeeded, so a failure leaves the empty
        // ledger in place.
        ledger_ = std::move(opened);
        maxAtSeen_ = maxAt;
        return;
    } catch (const std::exception& e) {
        problem = e.what();
    }
    fs::path aside = url;
    // The suffix goes after the full name, giving "<name>.refused-<UTC time>" in the same folder.
    aside += ".refused-" + utcStamp(options_.time->wall());
    // Set aside, never deleted, and never over an earlier refused file.
    if (int error = FileSystem::renameNoReplace(url, aside)) {
        // Blocking matters here: the bad file still has the ledger's name, and the next save would
        // replace it with a nearly empty ledger.
        block("ledger.json is unreadable (" + problem + ") and could not be set aside (" + errorText(error) + ")");
        return;
    }
    lastLine_ = "local ledger refused and set aside: " + problem;
}

// Failures set blocked_ directly and leave lastLine_ to the caller. The block then refuses every
// later save until openLog runs again. The caller also rolls back the change in memory.
bool MacLedger::save() {
    if (options_.fixtures) return true;
    if (blocked_) return false;
    std::string bytes;
    try {
        bytes = ledger_.canonicalJSON();
    } catch (const std::exception&) {
        blocked_ = "could not encode the ledger";
        return false;
    }
    const fs::path url = fileOf(owner_);
    if (auto failed = AtomicFile::replace(url, bytes, {.mode = 0600})) {
        blocked_ = "could not write ledger.json: " + failed->text();
        return false;
    }
    // A failed read gives nullopt, which also differs from bytes, so it counts as a failed save.
    if (AtomicFile::read(url) != bytes) {
        blocked_ = "ledger.json read back differently from what was written";
        return false;
    }
    return true;
}

// Runs one change as a unit: both the change in memory and the file are kept, or the ledger
// returns to its savepoint.
bool MacLedger::mint(const Maker& maker) {
    if (options_.fixtures) {
        lastLine_ = "not recorded: fixture data is showing";
        return false;
    }
    // Comes before the savepoint because it may replace ledger_ with another owner's.
    ensureOwner();
    if (blocked_) {
        lastLine_ = "not recorded: sync is blocked (" + *blocked_ + ")";
        return false;
    }
    // The change goes into the open ledger and is taken back when it cannot
    // be made whole or saved (a savepoint instead of a copy of every operation).
    const Ledger::Savepoint before = ledger_.savepoint();
    // Times rise even when the clock stands still or goes back: with maxAtSeen_ at 1000 and a
    // clock at 1000 or 900, the change gets 1001. A rolled-back change does not return its time,
    // so a number may be skipped.
    const std::int64_t at = std::max(now(), maxAtSeen_ + 1);
    maxAtSeen_ = at;
    try {
        maker(ledger_, at);
    } catch (const std::exception& e) {
        ledger_.rollback(before);
        lastLine_ = std::string(couldNotRecord) + e.what();
        return false;
    }
    if (!save()) {
        ledger_.rollback(before);
        // A refused save says so: the change is not kept.
        lastLine_ = "not recorded: " + blocked_.value_or("could not save ledger.json");
        return false;
    }
    // flush compares this number when its push ends; a change made meanwhile keeps the pending
    // mark and leads to another push.
    ++generation_;
    setPending(owner_, true);
    schedulePush();
    return true;
}

bool MacLedger::noteWatch(const std::string& channel, const std::string& title, const std::string& day,
                          std::int64_t seconds) {
    return mint([&](Ledger& l, std::int64_t at) { l.noteWatch(channel, title, day, seconds, at); });
}

bool MacLedger::seen(std::int64_t show, std::optional<std::int64_t> season, std::optional<std::int64_t> episode,
                     std::optional<std::string> url) {
    return mint([&](Ledger& l, std::int64_t at) {
        LedgerOpFields fields;
        fields.show = show;
        fields.s = season;
        fields.e = episode;
        fields.url = url;
        l.nextOp(LedgerOpKind::seen, at, std::move(fields));
    });
}

bool MacLedger::follow(std::int64_t show, const FollowedShowSeed& seed) {
    return mint([&](Ledger& l, std::int64_t at) {
        LedgerOpFields fields;
        fields.show = show;
        fields.seed = seed;
        l.nextOp(LedgerOpKind::follow, at, std::move(fields));
    });
}

bool MacLedger::unfollow(std::int64_t show) {
    return mint([&](Ledger& l, std::int64_t at) {
        LedgerOpFields fields;
        fields.show = show;
        l.nextOp(LedgerOpKind::unfollow, at, std::move(fields));
    });
}

bool MacLedger::queueFilm(std::int64_t id, const FilmSeed& seed) {
    return mint([&](Ledger& l, std::int64_t at) { l.queueFilm(id, seed, at); });
}

bool MacLedger::removeFilm(std::int64_t id) {
    return mint([&](Ledger& l, std::int64_t at) { l.removeFilm(id, at); });
}

bool MacLedger::setFilmWatched(std::int64_t id, bool watched) {
    return mint([&](Ledger& l, std::int64_t at) { l.setFilmWatched(id, watched, at); });
}

bool MacLedger::setEpisodeSeen(std::int64_t show, const EpisodeKey& episode, bool seen) {
    return mint([&](Ledger& l, std::int64_t at) { l.setEpisodeSeen(show, episode, seen, at); });
}

bool MacLedger::setEpisodesSeen(std::int64_t show, const std::vector<EpisodeKey>& episodes, bool seen) {
    // All episodes share one time and one save, and an exception on any of them takes back the
    // whole batch. An empty list still passes through the save, the pending mark and the push.
    return mint([&](Ledger& l, std::int64_t at) {
        for (const auto& key : episodes) l.setEpisodeSeen(show, key, seen, at);
    });
}

bool MacLedger::markSeenThrough(std::int64_t show, const EpisodeKey& through, const std::vector<EpisodeKey>& episodes) {
    return mint([&](Ledger& l, std::int64_t at) { l.markSeenThrough(show, through, episodes, at); });
}

bool MacLedger::ensureOwner() {
    if (options_.fixtures) return false;
    std::optional<std::string> next = deriveOwner();
    if (next == owner_) return false;
    // The armed push was meant for the former owner's ledger; the new one gets its own timer below
    // if it has unsent changes.
    pushTimer_.cancel();
    pushTimer_ = {};
    // A push still under way for the former owner now finds another generation when it ends, so it
    // does not clear that owner's pending mark.
    ++generation_;
    owner_ = std::move(next);
    openLog();
    // Posted after openLog, so observers that read the ledger see the new owner's.
    options_.center.post(ledgerChanged, {{"merged", 0}});
    if (owner_ && openLedgerPending()) schedulePush();
    return true;
}

// Each call restarts the wait, so a burst ends in one push: changes at 0 s and 20 s lead to a push
// at 50 s.
void MacLedger::schedulePush() {
    pushTimer_.cancel();
    std::weak_ptr<const bool> life = alive_;
    pushTimer_ = options_.time->after(pushDelay, [this, life] {
        MainQueue::post([this, life] {
            // The store may be destroyed between posting and running, so this must be checked
            // before this is used.
            if (life.expired()) return;
            flush();
        });
    });
}

}  // namespace orlen
