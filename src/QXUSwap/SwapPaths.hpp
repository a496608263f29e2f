#pragma once
// The names every party of an update agrees on: the shared lock folders, the
// lock key of an installation, and the gate, lock and record files that stand
// beside an install folder.
#include <cstdint>
#include <optional>
#include <string>

namespace qx {

struct SwapPaths {
    // Folders shared by every account of the machine (mode 01777).
    static constexpr const char* kSharedRoot = "/var/tmp/QXUpdate";
    static constexpr const char* kLockRoot = "/var/tmp/QXUpdate/locks";

    // Suffixes of the files beside an install folder named N: "." + N + suffix.
    static constexpr const char* kLockSuffix = ".qxu-lock";
    static constexpr const char* kGateSuffix = ".qxu-gate";
    static constexpr const char* kRecordSuffix = ".qxu-record";

    // The one spelling of an install folder's path under which it is locked,
    // gated and recorded: trailing "/" removed, the parent folder resolved with
    // realpath (the path is kept as given when that fails), a leading
    // "/System/Volumes/Data" dropped when the shorter parent names the same
    // folder. The folder itself is never resolved.
    static std::string canonicalBundlePath(const std::string& path);

    // The form two spellings of a path are compared in: composed (NFC), then
    // lower-cased by the full Unicode mapping; a text that is not valid UTF-8
    // has only its ASCII letters lower-cased.
    static std::string foldedForm(const std::string& path);

    // 64 lower-case hex digits: SHA-256 of the canonical path, composed (NFC)
    // and then lower-cased. A path that is not valid UTF-8 is hashed as its
    // bytes with only ASCII letters lower-cased.
    static std::string lockKey(const std::string& bundle);
    // lockKey + ".lock": the lock file's name in the lock root.
    static std::string lockFileName(const std::string& bundle);
    // root + "/" + lockFileName.
    static std::string lockPath(const std::string& bundle, const std::string& root = kLockRoot);

    // "." + name + suffix.
    static std::string recordName(const std::string& name, const std::string& suffix);
    // The file beside the canonical install folder: its folder + "/." + its name + suffix.
    static std::string markerPath(const std::string& bundle, const std::string& suffix);

    // The last part of a path ("/a/b" gives "b"), and the folder holding it
    // ("/a/b" gives "/a", "/a" the root, a path without a slash the empty text).
    static std::string lastPart(const std::string& path);
    static std::string parentOf(const std::string& path);

    // Device and inode as "dev:ino".
    static std::string fileIDText(uint64_t device, uint64_t inode);
};

}  // namespace qx
