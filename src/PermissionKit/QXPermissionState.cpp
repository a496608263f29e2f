#include "PermissionKit/QXPermissionState.hpp"

#include <cerrno>
#include <ctime>
#include <fstream>

#include "Core/Json.hpp"
#include "PermissionKit/PermissionKitSettings.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/Log.hpp"

namespace qx {

namespace fs = std::filesystem;
using orlen::json::Value;


QXPermissionState::QXPermissionState(Services services) : s_(std::move(services)) {}

fs::path QXPermissionState::fileURL() const {
    if (s_.fileOverride) return *s_.fileOverride;
    // Without a home folder there is no place for the record: a relative
    // path would land wherever the process was started.
    if (s_.identity.home.empty() || fs::path(s_.identity.home).is_relative()) return {};
    const fs::path folder = fs::path(s_.identity.home) / ("." + s_.wizard.product().slug);
    std::error_code ec;
    if (!fs::exists(folder, ec) && fs::create_directories(folder, ec))
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return folder / s_.fileName;
}

fs::path QXPermissionState::besideRecord(const std::string& name) const {
    const fs::path record = fileURL();
    return record.empty() ? record : record.parent_path() / name;
}

std::string QXPermissionState::ownBundleID() const { return s_.identity.bundleID; }

QXPermissionState::Read QXPermissionState::readCapped(const fs::path& path) {
    Read out;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        out.state = ec && ec != std::errc::no_such_file_or_directory ? Read::State::unreadable : Read::State::missing;
        return out;
    }
    // A folder, a device or a pipe is no record; a pipe would never end.
    if (!fs::is_regular_file(status)) {
        out.state = Read::State::unreadable;
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.state = Read::State::unreadable;
        return out;
    }
    out.bytes.resize(QXSurvivalCore::maxReadBytes + 1);
    in.read(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
    out.bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad() || out.bytes.size() > QXSurvivalCore::maxReadBytes) {
        out.bytes.clear();
        out.state = Read::State::unreadable;
        return out;
    }
    out.state = Read::State::read;
    return out;
}

std::string QXPermissionState::internetTime(double secondsSince1970) {
    const std::time_t whole = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<std::string> QXPermissionState::recordBytes() const {
    Read read = readCapped(fileURL());
    if (read.state != Read::State::read) return std::nullopt;
    return std::move(read.bytes);
}

QXPermissionState::WriteOutcome QXPermissionState::write(const std::vector<QXPermission>& permissions,
                                                         const std::set<std::string>& skipped) {
    const orlen::AppIdentity& me = s_.identity;
    if (!s_.fileOverride) {
        if (s_.wizard.isCLIQuestion()) return WriteOutcome::notThisCopy;
        if (!QXSurvivalCore::mayWriteRecord(me.bundlePath, me.resolvedPath, me.arguments, me.home))
            return WriteOutcome::notThisCopy;
    }

    // The readings come first, outside the lock: a probe may take its time.
    std::set<std::string> readsOnNow;
    Value entries = Value::array();
    for (const QXPermission& p : permissions) {
        const bool reading = p.probe() ? p.probe()() : false;
        if (reading) readsOnNow.insert(p.id());
        entries.push_back({{"capability_probe", reading},
                           {"id", p.id()},
                           {"optional", p.isOptional()},
                           {"rows_to_tick", p.rowsToTick()},
                           {"skipped", skipped.contains(p.id())},
                           {"title", p.title()}});
    }

    const fs::path file = fileURL();
    if (file.empty()) return WriteOutcome::failed;
    // Without a lock file the write goes on unserialised.
    auto lock = orlen::FileLock::open(file.string() + ".lock",
                                      {.create = true, .exclusive = false, .mode = 0600, .followLinks = false});
    const int locked = lock ? lock->lockWithin(orlen::FileLock::Kind::exclusive, lockWaitSeconds, lockRetrySeconds) : 0;
    if (locked == EWOULDBLOCK) {
        orlen::Log::line(busyLine);
        return WriteOutcome::busy;
    }

    // What another writer of this application stored since joins the held set.
    const Read existing = readCapped(file);
    if (existing.state == Read::State::read) {
        auto record = orlen::json::parse(existing.bytes);
        if (record && record->is_object()) {
            const auto theirs = orlen::json::stringMember(*record, "bundle_id");
            const std::string mine = ownBundleID();
            const bool same = theirs ? (!mine.empty() && *theirs == mine) : (mine.empty() && !record->contains("bundle_id"));
            auto held = record->find(QXSurvivalCore::heldOnceKey);
            if (same && held != record->end())
                if (auto ids = QXSurvivalCore::heldOnceList(*held))
                    for (const std::string& id : *ids)
                        if (!confirmedLost_.contains(id)) storedHeldOnce_.insert(id);
        }
    }

    heldOnce_ = QXSurvivalCore::mergeHeldOnce(storedHeldOnce_, readsOnNow, confirmedLost_);
    storedHeldOnce_ = heldOnce_;
    const std::vector<std::string> sorted(heldOnce_.begin(), heldOnce_.end());
    if (!s_.fileOverride) PermissionKitSettings::heldOnce.at(s_.wizard.product().slug).write(s_.store, sorted);

    const Value record = {
        {"app_path", me.bundlePath},
        {"bundle_id", me.bundleID.empty() ? std::string("unknown") : me.bundleID},
        {"held_once", sorted},
        {"permissions", entries},
        {"product", s_.wizard.product().name},
        {"team_id", me.ownTeamID.value_or("")},
        {"writer_kind", QXSurvivalCore::rawValue(QXSurvivalCore::writerKind(me.bundlePath, std::nullopt, me.arguments, me.home))},
        {"written_at", internetTime(s_.clock.wall())},
    };
    std::string text;
    try {
        text = orlen::json::write(record, {.indent = 2}) + "\n";
    } catch (const std::invalid_argument&) {
        return WriteOutcome::failed;
    }
    // Replaced in one step; not waited onto the disk (writes come from the
    // main loop, and a record lost to a crash falls back on the mirror).
    if (orlen::AtomicFile::replace(file, text, recordFileOptions)) return WriteOutcome::failed;
    return WriteOutcome::written;
}

std::optional<std::string> QXPermissionState::recordWrittenByOtherIdentity() const {
    auto bytes = recordBytes();
    if (!bytes) return std::nullopt;
    auto record = orlen::json::parse(*bytes);
    if (!record || !record->is_object()) return std::nullopt;
    auto theirs = orlen::json::stringMember(*record, "bundle_id");
    const std::string mine = ownBundleID();
    if (!theirs || mine.empty() || *theirs == mine) return std::nullopt;
    return theirs;
}

bool QXPermissionState::isForeignRecord(const std::string& bytes) {
    auto record = orlen::json::parse(bytes);
    if (!record || !record->is_object()) return false;
    auto permissions = record->find("permissions");
    return permissions == record->end() || !QXSurvivalCore::readTrue(*permissions);
}

bool QXPermissionState::defaultFileHeldByAnotherWriter() const {
    if (s_.fileName != defaultFileName || s_.fileOverride) return false;
    auto bytes = recordBytes();
    return bytes && isForeignRecord(*bytes);
}

std::set<std::string> QXPermissionState::grantedIDs(const std::string& bytes,
                                                    const std::optional<std::string>& ownBundleID) {
    std::set<std::string> ids;
    if (bytes.size() > QXSurvivalCore::maxReadBytes) return ids;
    auto record = orlen::json::parse(bytes);
    if (!record || !record->is_object()) return ids;
    auto theirs = orlen::json::stringMember(*record, "bundle_id");
    if (theirs && ownBundleID && *theirs != *ownBundleID) return ids;
    auto permissions = record->find("permissions");
    if (permissions == record->end()) return ids;
    return QXSurvivalCore::readTrue(*permissions).value_or(ids);
}

}  // namespace qx
