#pragma once
// The preferences the Dropbox library owns (standard domain); the client's
// own are DropboxCoreSettings. Read and written through these handles only;
// see Core/Setting.hpp.
#include <cstdint>
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct DropboxSettings {
    // The signed-in account's record ("dbx-<id> <fingerprint>").
    static constexpr Setting<std::string> owner{"orlen.dropbox.owner", ""};
    // An app key over the built-in one (blank: none, so no sign-in).
    static constexpr Setting<std::string> appKey{"orlen.dropbox.appKey", ""};
    // The sign-in site's scheme://host[:port] over the public one.
    static constexpr Setting<std::string> webBase{"orlen.dropbox.webBase", ""};
    // The folders are kept per account (written true once they are; the
    // per-folder cursors of earlier versions are then dropped).
    static constexpr Setting<bool> rootsV2{"orlen.dropbox.rootsV2", false};
    // When the library last finished a scan, seconds since 1970.
    static constexpr Setting<double> lastScan{"orlen.dropbox.lastScan", 0};
    // The port the library's server asks for; none or below 1 is any.
    static constexpr Setting<std::int64_t> port{"orlen.dropbox.port", 0};
    // Earlier versions' listing cursor and its time, per folder.
    static constexpr SettingFamily<std::string> cursor{"orlen.dropbox.cursor.", ""};
    static constexpr SettingFamily<double> cursorAt{"orlen.dropbox.cursorAt.", 0};
};

}  // namespace orlen
