#include "QXUSwapHelper/SwapRecord.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "Core/Json.hpp"
#include "Core/Uuid.hpp"
#include "Platform/DescriptorCalls.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwap/UpdaterLog.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kLargest = 65536;
constexpr const char* kTempMark = ".qxu-record.tmp.";

std::string idText(const std::optional<FileID>& id) { return id ? id->description() : "missing"; }

// A removal of the record under the hook that makes it fail: 0 or the errno.
int removeRecord(SwapRun& run, const Folder& folder, const std::string& fileName) {
    if (run.hooks.recordUnlinkFailures > 0) {
        --run.hooks.recordUnlinkFailures;
        return EPERM;
    }
    int error = folder.handle().remove(fileName);
    return error == ENOENT ? 0 : error;
}

// Steps 3 to 8 of a read, on the open record.
MarkerRead readOpen(SwapRun& run, const Folder& folder, int fd, std::uint32_t owner) {
    int error = 0;
    auto st = orlen::FileStatus::ofDescriptor(fd, &error);
    if (!st || !st->isRegular()) return MarkerRead::problem(MarkerRead::Kind::malformed, "it is not a regular file");
    // A record this account owns is tightened to the folder's rule, never widened.
    if (st->owner == orlen::Process::effectiveUserID()) BesideLocks::settleBesideFile(run, folder, fd, false);

    std::string bytes;
    char chunk[kReadChunk];
    for (;;) {
        long n = orlen::DescriptorCalls::readSome(fd, chunk, sizeof chunk, &error);
        if (n < 0) return MarkerRead::problem(MarkerRead::Kind::unreadable, "read failed, errno " + std::to_string(error));
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > kLargest) return MarkerRead::problem(MarkerRead::Kind::malformed, "it is larger than 64 KB");
    }

    auto json = orlen::json::parse(bytes);
    if (!json) return MarkerRead::problem(MarkerRead::Kind::malformed, "its JSON does not parse (cut short, or not a record)");
    auto op = orlen::json::stringMember(*json, "op");
    auto folderText = orlen::json::stringMember(*json, "folder");
    auto dest = orlen::json::stringMember(*json, "dest");
    auto other = orlen::json::stringMember(*json, "other");
    if (!json->is_object() || orlen::json::strictInt(*json, "qxu-swap-record") != 1 || !op || !folderText || !dest ||
        !other)
        return MarkerRead::problem(MarkerRead::Kind::malformed, "it misses a field every record carries");

    if (*op != "swap" && *op != "move" && *op != "restore")
        return MarkerRead::problem(MarkerRead::Kind::malformed, "its op is " + *op);
    if (!plainName(*dest) || !plainName(*other))
        return MarkerRead::problem(MarkerRead::Kind::malformed,
                      "it names " + *dest + " and " + *other + ", which are not plain names");
    const std::string destText = orlen::json::stringMember(*json, "dest-id").value_or("");
    const std::string otherText = orlen::json::stringMember(*json, "other-id").value_or("");
    auto destID = FileID::parse(destText);
    auto otherID = FileID::parse(otherText);
    const bool fits = *op == "swap" ? destID && otherID : destText == "missing" && otherID;
    if (!fits)
        return MarkerRead::problem(MarkerRead::Kind::malformed, "its identities (" + destText + ", " + otherText +
                                                       ") are not the ones a " + *op + " records");

    Marker marker{*op, *folderText, *dest, *other, destID, otherID,
                  orlen::json::stringMember(*json, "state").value_or("intent")};
    MarkerRead read;
    read.kind = MarkerRead::Kind::complete;
    read.marker = std::move(marker);
    read.owner = owner;
    return read;
}

}  // namespace

std::optional<std::string> Marker::data() const {
    return data(static_cast<std::int32_t>(orlen::Process::id()), std::time(nullptr));
}

std::optional<std::string> Marker::data(std::int32_t pid, std::time_t when) const {
    orlen::json::Value object = {
        {"qxu-swap-record", 1},          {"op", op},   {"folder", folder}, {"dest", dest},
        {"other", other},                {"dest-id", idText(destID)},      {"other-id", idText(otherID)},
        {"pid", pid},                    {"time", UpdaterLog::stamp(when)}, {"state", state},
    };
    try {
        return orlen::json::write(object, {.escapeSlash = true});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string Marker::summary() const { return op + " of " + other + " and " + dest + " in " + folder + " (" + state + ")"; }

bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string recordFileName(const std::string& name) { return SwapPaths::recordName(name, SwapPaths::kRecordSuffix); }

int recordSync(const SwapRun& run, int fd) {
    if (run.hooks.tempSyncFails)
        if (auto path = orlen::DescriptorCalls::pathOf(fd); path && path->find(kTempMark) != std::string::npos) {
            errno = EIO;
            return -1;
        }
    int error = orlen::DescriptorCalls::sync(fd);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

MarkerRead readMarker(SwapRun& run, const Folder& folder, const std::string& name) {
    const std::string fileName = recordFileName(name);
    int error = 0;
    auto unopened = [&] {
        if (error == ENOENT) return MarkerRead{};
        return MarkerRead::problem(MarkerRead::Kind::unreadable, errnoText(error));
    };
    auto st = folder.handle().statusOf(fileName, &error);
    if (!st) return unopened();
    const std::uint32_t owner = run.hooks.recordOwner.value_or(st->owner);
    auto fd = folder.handle().openForReading(fileName, &error);
    if (!fd) return unopened();
    return readOpen(run, folder, fd->get(), owner);
}

RecordWrite writeMarker(SwapRun& run, const Folder& folder, const std::string& name, const Marker& marker,
                        Report* report) {
    const RecordWrite notWritten{RecordWrite::Kind::notWritten, {}};
    auto bytes = marker.data();
    if (!bytes) return notWritten;
    const std::string finalName = recordFileName(name);
    const std::string tempName = finalName + ".tmp." + orlen::Uuid::random().text().substr(0, 12);
    const auto& dir = folder.handle();
    auto fd = dir.createFile(tempName, BesideLocks::madeMode(folder.mode()));
    if (!fd) return notWritten;
    auto dropTemp = [&] {
        fd->reset();
        dir.remove(tempName);
        return notWritten;
    };
    if (auto why = BesideLocks::settleBesideFile(run, folder, fd->get(), true)) {
        if (report)
            report->say("the record's temporary file " + folder.at(tempName) + " " + *why + "; no record is written");
        return dropTemp();
    }
    if (run.hooks.recordWriteFails) return dropTemp();
    long written = orlen::DescriptorCalls::writeOnce(fd->get(), *bytes);
    if (written < 0 || static_cast<std::size_t>(written) != bytes->size()) return dropTemp();
    if (recordSync(run, fd->get()) != 0) return dropTemp();
    if (run.hooks.recordTempMade) run.hooks.recordTempMade(folder.at(tempName));
    fd->reset();
    if (dir.rename(tempName, finalName, orlen::DirectoryHandle::Rename::plain) != 0) {
        dir.remove(tempName);
        return notWritten;
    }

    const int syncError = run.hooks.folderSyncErrno ? *run.hooks.folderSyncErrno : dir.sync();
    if (syncError == 0) return {RecordWrite::Kind::written, {}};
    if (syncError == EINVAL || syncError == ENOTSUP) {
        if (report)
            report->say("the folder " + folder.path() + " could not be synced after its record (errno " +
                        std::to_string(syncError) + "); the rename already published it");
        return {RecordWrite::Kind::written, {}};
    }
    const int removeError = removeRecord(run, folder, finalName);
    if (removeError == 0) return notWritten;
    return {RecordWrite::Kind::stuck, "the folder " + folder.path() + " could not be synced after its record (errno " +
                                          std::to_string(syncError) + ") and the record " + folder.at(finalName) +
                                          " could not be removed (errno " + std::to_string(removeError) + ")"};
}

bool clearMarker(SwapRun& run, const Folder& folder, const std::string& name) {
    const int error = removeRecord(run, folder, recordFileName(name));
    if (error == 0) return true;
    errno = error;
    return false;
}

void sweepRecordTemps(const Folder& folder, const std::vector<std::string>& names, double olderThan) {
    // A fresh description of the folder, so every sweep lists it from the top.
    auto listing = folder.handle().openFolder(".");
    if (!listing) return;
    auto entries = listing->names();
    if (!entries) return;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<std::string> collected;
    for (const auto& entry : *entries)
        for (const auto& name : names) {
            if (entry.rfind("." + name + kTempMark, 0) != 0) continue;
            auto st = folder.handle().statusOf(entry);
            if (st && st->isRegular() && static_cast<double>(now - st->modifiedSeconds) > olderThan)
                collected.push_back(entry);
            break;
        }
    for (const auto& entry : collected) folder.handle().remove(entry);
}

MarkerState resolveMarker(SwapRun& run, const Folder& folder, const std::string& dest) {
    const std::string recordPath = folder.at(recordFileName(dest));
    const std::string& here = folder.path();
    auto read = readMarker(run, folder, dest);
    switch (read.kind) {
        case MarkerRead::Kind::absent: return {};
        case MarkerRead::Kind::unreadable:
            return {MarkerState::Kind::doubt, "the record " + recordPath + " of an earlier move at " + here + "/" + dest +
                                                  " cannot be read (" + read.text + "); it is kept, to be settled by hand"};
        case MarkerRead::Kind::malformed:
            return {MarkerState::Kind::doubt, "the record " + recordPath + " of an earlier move at " + here + "/" + dest +
                                                  " is malformed (" + read.text + "); it is kept, to be settled by hand"};
        case MarkerRead::Kind::complete: break;
    }
    const Marker& m = read.marker;
    const std::string note = m.folder == here ? "" : " (it was written when this folder was " + m.folder + ")";
    if (m.dest != dest || m.dest == m.other)
        return {MarkerState::Kind::doubt, "the record " + recordPath + " beside " + dest + " names " + m.dest + " and " +
                                              m.other + "; it is kept, to be settled by hand"};
    const auto now = folder.idOf(m.dest);
    const auto otherNow = folder.idOf(m.other);
    const bool landed = now == m.otherID && otherNow == m.destID;
    const bool neverMoved =
        !landed && ((now == m.destID && otherNow == m.otherID) || (m.op == "swap" && now == m.destID && !otherNow));
    if (!landed && !neverMoved)
        return {MarkerState::Kind::doubt, "an earlier " + m.summary() + " is in doubt: " + m.dest + " is now " +
                                              idText(now) + " and " + m.other + " is " + idText(otherNow) + "; record " +
                                              recordPath + note + ", to be settled by hand"};
    if (clearMarker(run, folder, dest))
        return {MarkerState::Kind::resolved,
                "an earlier " + m.op + " at " + here + "/" + m.dest +
                    (landed ? " had landed before its helper could report; its record is cleared"
                            : " never moved anything; its record is cleared") +
                    note};
    if (read.owner == orlen::Process::effectiveUserID())
        return {MarkerState::Kind::doubt,
                "the record " + recordPath + " of an earlier " + m.op + " is settled but could not be removed; it is kept"};
    return {MarkerState::Kind::doubt, "the record " + recordPath + " of an earlier " + m.op +
                                          " is settled, but it belongs to the account " +
                                          LockRoot::accountName(read.owner) +
                                          " and this account cannot remove it; removing the file settles it"};
}

}  // namespace qx
