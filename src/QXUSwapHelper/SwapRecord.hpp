#pragma once
// The swap record: a small JSON file beside an install folder, written before
// every move of it ("." + its name + ".qxu-record"), that says what is about
// to move and the identities of both entries before the move. The move
// removes it once its outcome is known; a record a cut-off run left behind is
// settled by the next install from the identities at both names now: the
// move landed, it never happened, or it cannot tell, and only then does the
// record stay, for a person to settle.
//
// Every entry is named relative to the folder's descriptor. A record is
// published whole (a temporary file, synced, renamed into place, the folder
// synced) or not at all; it is never written in place.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QXUSwapHelper/FileID.hpp"
#include "QXUSwapHelper/Folder.hpp"
#include "QXUSwapHelper/Report.hpp"

namespace qx {

class SwapRun;

struct Marker {
    std::string op;      // "swap", "move" or "restore"
    std::string folder;  // the folder the move happens in, as the writer's Folder had it
    std::string dest;    // the install folder's own name
    std::string other;   // the second entry of the move
    std::optional<FileID> destID, otherID;  // before the move; absent when missing
    std::string state = "intent";

    // The record's bytes: keys in byte order, no blanks, "/" written "\/",
    // with the writer's pid and local time ("yyyy-MM-dd HH:mm:ss"); nullopt
    // when a text is not UTF-8.
    std::optional<std::string> data() const;
    std::optional<std::string> data(std::int32_t pid, std::time_t when) const;
    // op + " of " + other + " and " + dest + " in " + folder + " (" + state + ")".
    std::string summary() const;

    bool operator==(const Marker&) const = default;
};

// Not empty, not "." or "..", no "/" and no NUL.
bool plainName(const std::string& name);

struct MarkerRead {
    enum class Kind { unreadable, malformed, complete, absent };
    Kind kind = Kind::absent;
    std::string text;  // why (unreadable, malformed)
    Marker marker;     // complete
    std::uint32_t owner = 0;

    // unreadable or malformed, with why.
    static MarkerRead problem(Kind kind, std::string why) {
        MarkerRead read;
        read.kind = kind;
        read.text = std::move(why);
        return read;
    }

    bool operator==(const MarkerRead&) const = default;
};

struct RecordWrite {
    enum class Kind { stuck, written, notWritten };
    Kind kind = Kind::notWritten;
    std::string text;  // stuck: which syncs and removals failed

    bool operator==(const RecordWrite& other) const {
        return kind == other.kind && (kind != Kind::stuck || text == other.text);
    }
};

struct MarkerState {
    enum class Kind { resolved, doubt, none };
    Kind kind = Kind::none;
    std::string text;  // the log line (resolved) or why it stays (doubt)

    bool operator==(const MarkerState&) const = default;
};

// The record's file name beside the install folder `name` ("." + name +
// ".qxu-record").
std::string recordFileName(const std::string& name);

// fsync of `fd`; under the hook `tempSyncFails` a descriptor whose path holds
// ".qxu-record.tmp." fails with EIO unsynced. 0, or -1 with errno set.
int recordSync(const SwapRun& run, int fd);

// Reads and checks the record of `name` in `folder`.
MarkerRead readMarker(SwapRun& run, const Folder& folder, const std::string& name);
// Publishes the record of `name`; its lines go to `report` when one is given.
RecordWrite writeMarker(SwapRun& run, const Folder& folder, const std::string& name, const Marker& marker,
                        Report* report);
// Removes the record of `name`: true when none remains; otherwise errno says why.
bool clearMarker(SwapRun& run, const Folder& folder, const std::string& name);
// Removes the temporary record files of `names` older than `olderThan`
// seconds (a younger one may be another run's write in progress).
void sweepRecordTemps(const Folder& folder, const std::vector<std::string>& names, double olderThan);
// Settles a record of `dest` an earlier run left, by the identities now at its two names.
MarkerState resolveMarker(SwapRun& run, const Folder& folder, const std::string& dest);

}  // namespace qx
