#pragma once
// Where an update is downloaded and unpacked: a private root of this account
// in its cache ($XDG_CACHE_HOME/Orlen Player/QXUpdate, mode 0700), never the
// shared temporary folder, and in it one folder per published build,
// "QXUpdate-" + app key + "-" + version + "-" + build. Everything is reached
// through descriptors and no link is followed: a folder of another account,
// or a link put in place of one, is refused and left as it is.
#include <cstdint>
#include <expected>
#include <string>

#include "Platform/DirectoryHandle.hpp"

namespace qx {

struct StagingFolder {
    // QXUpdate-orlen-player-1.4.0-57.
    static std::string name(const std::string& appKey, const std::string& version, std::int64_t build);
    // The staging root of this account.
    static std::string defaultRoot();

    // The root at `root`, made (with the folders above it) when missing, mode
    // 0700; refused when it is a link, no folder or not this account's. Its
    // mode is tightened to 0700 when it was wider.
    static std::expected<orlen::DirectoryHandle, std::string> openRoot(const std::string& root);
    // A new, empty folder `name` (0700) in `root`: an old one of that name is
    // removed first, never through a link; one of another account is refused
    // and left alone, and so is a name that could not be removed.
    static std::expected<orlen::DirectoryHandle, std::string> makeFresh(const orlen::DirectoryHandle& root,
                                                                        const std::string& rootPath,
                                                                        const std::string& name);
};

}  // namespace qx
