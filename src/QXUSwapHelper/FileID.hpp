#pragma once
// Paths and identities: a file system entry is known by device and inode,
// never by its name alone; what lies at a path is read without following a
// final link; an install folder's identity is read from its bundle.json.
#include <cstdint>
#include <optional>
#include <string>

namespace qx {

struct FileID {
    std::int64_t dev = 0;
    std::uint64_t ino = 0;

    // dev + ":" + ino, both decimal.
    std::string description() const;
    // The text form back: split at ":" with empty pieces dropped, exactly two
    // pieces, a signed and an unsigned 64-bit decimal number (an optional
    // sign, then digits only, in range); nullopt for anything else.
    static std::optional<FileID> parse(const std::string& text);

    bool operator==(const FileID&) const = default;
};

// What lies at a path, a final link not followed.
enum class Kind {
    missing,     // nothing (ENOENT)
    realFolder,  // a folder, not a link to one
    other,       // a file, a link (also one to a folder), or an entry that cannot be read
};

// The identity of `path`: through the link when `follow`, of the link itself otherwise.
std::optional<FileID> fileID(const std::string& path, bool follow);
Kind kind(const std::string& path);
// `path` with every link resolved; unchanged when that fails.
std::string realpathOrSelf(const std::string& path);
// The one form of an install folder's path under which it is locked,
// recorded and moved (SwapPaths).
std::string canonicalBundlePath(const std::string& path);

// An install folder's identity as its bundle.json states it; each member
// absent when missing or not a string.
struct BundleInfo {
    std::optional<std::string> id, version, build;
    bool operator==(const BundleInfo&) const = default;
};

// The identity of the install folder `bundle`: nullopt unless it is a real
// folder whose bundle.json reads as a JSON object.
std::optional<BundleInfo> info(const std::string& bundle);
// "nothing", or id (or "no id") + " v" + version (or "?") + " (" + build (or "?") + ")".
std::string describe(const std::optional<BundleInfo>& info);

}  // namespace qx
