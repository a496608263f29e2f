#pragma once
// The permission record: "permissions.json" in the product's hidden folder of
// the home folder (~/.<slug>/, made 0700), rewritten whole on every write by
// an installed copy only. It says which copy wrote it, under which bundle id
// and publisher key, each declared permission with its reading, which were
// skipped, and the held-once set: the permissions this user had at least
// once, which a later false reading does not remove (only a confirmed loss
// does). Writers of several processes are serialised by an advisory lock on
// "<record>.lock" (0600); a writer that cannot take it within half a second
// skips its write rather than hang. The held-once set is mirrored into the
// wizard's preference store for the launch that finds no usable record.
//
// Main loop only. Nothing here reports an error: failures are absorbed, and
// show in log lines only.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXWizardFacts.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {
class Clock;
class Defaults;
}  // namespace orlen

namespace qx {

class QXPermissionState {
public:
    static constexpr const char* defaultFileName = "permissions.json";
    static constexpr const char* busyLine = "permissions: record busy; not written";
    // How long a write waits for another writer's lock, and how often it looks.
    static constexpr double lockWaitSeconds = 0.5;
    static constexpr double lockRetrySeconds = 0.01;
    // How the record file is written: owner only, replaced atomically, not
    // flushed to the disk first.
    static constexpr orlen::AtomicFile::Options recordFileOptions{.mode = 0600, .durable = false};

    struct Services {
        const orlen::AppIdentity& identity;
        // The wizard's preference store.
        orlen::Defaults& store;
        const QXWizardFacts& wizard;
        orlen::Clock& clock;
        std::string fileName = defaultFileName;
        // The record's location used as is: no gate, no folder, no mirror, and
        // the decision log stays shut. The application never sets it.
        std::optional<std::filesystem::path> fileOverride{};
    };

    enum class WriteOutcome { written, notThisCopy, busy, failed };

    explicit QXPermissionState(Services services);

    // The record's path: the override, else ~/.<slug>/<fileName>, the folder
    // made (0700) when missing; empty without an absolute home folder.
    std::filesystem::path fileURL() const;
    bool isOverridden() const { return s_.fileOverride.has_value(); }
    // A file of `name` in the record's folder; empty when the record has no place.
    std::filesystem::path besideRecord(const std::string& name) const;

    // Writes the record of `permissions` (each read once) with the ids
    // skipped. Only an installed copy outside the wizard's tools writes (any
    // copy when the location is overridden).
    WriteOutcome write(const std::vector<QXPermission>& permissions, const std::set<std::string>& skipped);

    // The held-once set carried from before this launch (the prior reading's
    // `stored`), then updated by every write.
    const std::set<std::string>& storedHeldOnce() const { return storedHeldOnce_; }
    void setStoredHeldOnce(std::set<std::string> ids) { storedHeldOnce_ = std::move(ids); }
    // The held-once set of the last write.
    const std::set<std::string>& heldOnce() const { return heldOnce_; }
    // Ids whose loss the wizard confirmed in this process; a write drops them.
    const std::set<std::string>& confirmedLost() const { return confirmedLost_; }
    void confirmLost(const std::string& id) { confirmedLost_.insert(id); }

    // This copy's publisher key id (none when the build's key is malformed).
    const std::optional<std::string>& ownTeamID() const { return s_.identity.ownTeamID; }

    // The stored record's "bundle_id" when it is a text other than this
    // application's; none otherwise (and on any failure).
    std::optional<std::string> recordWrittenByOtherIdentity() const;
    // True when the default record file holds another program's format.
    bool defaultFileHeldByAnotherWriter() const;
    // The stored record's bytes; none when missing or unreadable.
    std::optional<std::string> recordBytes() const;

    // A JSON object whose "permissions" is missing or not an array of objects.
    static bool isForeignRecord(const std::string& bytes);
    // The ids whose "capability_probe" is true in a record of `ownBundleID`.
    static std::set<std::string> grantedIDs(const std::string& bytes, const std::optional<std::string>& ownBundleID);

    // A file read whole, refusing more than QXSurvivalCore::maxReadBytes.
    struct Read {
        enum class State { read, missing, unreadable };
        State state = State::missing;
        std::string bytes;
    };
    static Read readCapped(const std::filesystem::path& path);
    // "2026-12-17T17:55:15Z": whole seconds, UTC.
    static std::string internetTime(double secondsSince1970);

private:
    std::string ownBundleID() const;

    Services s_;
    std::set<std::string> storedHeldOnce_;
    std::set<std::string> heldOnce_;
    std::set<std::string> confirmedLost_;
};

}  // namespace qx
