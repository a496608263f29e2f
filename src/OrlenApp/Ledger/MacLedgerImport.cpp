// The one-time import of the older Up Next files ("shows.json" and
// "watch-days.json") into the ledger, after verified backups.
#include <cmath>
#include <ctime>

#include "MediaLedger/Migration.hpp"
#include "OrlenApp/Ledger/LedgerStoreError.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

// Local time for backup names, in the form "19700101-000000"; it has no colons or spaces.
std::string localStamp(double wall) {
    std::time_t t = static_cast<std::time_t>(std::floor(wall));
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// A failure of reading or backing up: the import runs again next time.
struct Deferral : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns a failed read into an exception that ends in the deferred result, so an unreadable file is
// not taken for an empty one.
std::string readOrDefer(const fs::path& file) {
    auto bytes = AtomicFile::read(file);
    if (!bytes) throw Deferral("could not read " + file.filename().string());
    return *bytes;
}

}  // namespace

// Reads and backs up first, then converts, merges, saves, and only then sets migrated. A deferral
// or a failed save leaves the flag unset, so a later call tries again.
MacLedger::MigrationResult MacLedger::migrateIfNeeded(const fs::path& showsFile, const fs::path& watchDaysFile) {
    using Kind = MigrationResult::Kind;
    if (options_.fixtures) return {Kind::skipped, 0, {}};
    // Checked before migrated, so a blocked store answers blocked, which is not ready(), even when
    // the import was done long ago.
    if (blocked_) return {Kind::blocked, 0, *blocked_};
    if (meta_.migrated) return {Kind::skipped, 0, {}};
    std::error_code ec;
    // The shows file alone decides: without it the import counts as done, and the watch days file
    // is not looked at.
    if (!fs::exists(showsFile, ec)) {
        Meta next = meta_;
        next.migrated = true;
        assignMeta(std::move(next));
        return {Kind::noLegacyFile, 0, {}};
    }

    std::string shows;
    std::optional<std::string> watchDays;
    LedgerDocument document;
    const Ledger::Savepoint before = ledger_.savepoint();
    std::int64_t added = 0;
    try {
        shows = readOrDefer(showsFile);
        // This file may be absent, but once it exists a failed read defers the whole import.
        if (fs::exists(watchDaysFile, ec)) watchDays = readOrDefer(watchDaysFile);
        const std::string stamp = localStamp(options_.time->wall());
        auto backUp = [&](const fs::path& source, const std::string& bytes) {
            fs::path backup = source;
            // Drops the old extension first: "shows.json" becomes "shows.pre-ledger-<stamp>.bak".
            backup.replace_extension();
            backup += ".pre-ledger-" + stamp + ".bak";
            // A backup never takes the place of an earlier one.
            if (auto failed = AtomicFile::replace(backup, bytes, {.mode = 0644, .noReplace = true}))
                throw Deferral("could not back up " + source.filename().string() + ": " + failed->text());
            if (AtomicFile::read(backup) != bytes)
                throw LedgerStoreError(LedgerStoreError::backupMismatch,
                                       "backup of " + source.filename().string() + " does not match its source");
        };
        // The bytes backed up are the same ones converted below, so a change to the source file in
        // between cannot separate the two.
        backUp(showsFile, shows);
        if (watchDays) backUp(watchDaysFile, *watchDays);
    } catch (const std::exception& e) {
        lastLine_ = std::string("migration deferred: ") + e.what();
        return {Kind::deferred, 0, e.what()};
    }
    try {
        document = Migration::fromLegacy(shows, watchDays ? std::optional<std::string_view>(*watchDays) : std::nullopt,
                                         deviceId_);
        added = static_cast<std::int64_t>(ledger_.merge(document));
    } catch (const std::exception& e) {
        // A merge that failed part of the way may have added operations already.
        ledger_.rollback(before);
        // Data that never converts would be retried (and backed up again) on
        // every start: mark the import done and keep the file and its backup.
        const std::string reason = e.what();
        Meta next = meta_;
        next.migrated = true;
        assignMeta(std::move(next));
        // assignMeta blocks the store when the flag could not be written, and that outranks the
        // unreadable result.
        if (blocked_) return {Kind::blocked, 0, *blocked_};
        lastLine_ = "migration skipped: " + reason;
        return {Kind::unreadable, 0, reason};
    }

    if (!save()) {
        ledger_.rollback(before);
        return {Kind::blocked, 0, blocked_.value_or("could not save ledger.json")};
    }
    // Done after the save, so that later changes get times above the imported ones.
    raiseMaxAt(document);
    Meta next = meta_;
    next.migrated = true;
    // The ledger is on disk before the flag is, so a stop between the two repeats the import
    // instead of losing it.
    assignMeta(std::move(next));
    if (blocked_) return {Kind::blocked, 0, *blocked_};
    lastLine_ = "migrated " + std::to_string(added) + " ops from shows.json";
    // When every operation was already present there is nothing new to push, and the generation
    // stays as it is.
    if (added >= 1) {
        ++generation_;
        setPending(owner_, true);
        schedulePush();
    }
    return {Kind::migrated, added, {}};
}

}  // namespace orlen
