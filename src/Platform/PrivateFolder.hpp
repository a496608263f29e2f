#pragma once
// A folder of this user's alone (0700), made or claimed through descriptors:
// the last part of its name is never followed as a link, so what is checked
// and narrowed is the folder itself. Missing levels above it are made 0700
// too; levels that exist keep their modes (they are the user's business).
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/DirectoryHandle.hpp"

namespace orlen {

struct PrivateFolder {
    enum class Outcome {
        made,       // it did not exist; made 0700
        kept,       // it was a folder of this user's that others could not read
        tightened,  // it was one the group or others could read or enter; now 0700
        refused,    // a link, a file or another user's folder is in its place: left alone
        failed,     // it could not be made, opened or narrowed
    };
    struct Claim {
        Outcome outcome = Outcome::failed;
        unsigned modeBefore = 0;        // the folder's bits (07777) as found, when it existed
        std::optional<DirectoryHandle> folder;  // open, unless refused or failed
        std::string why;                // for refused and failed
    };

    static Claim claim(const std::filesystem::path& path);
    // claim(), with one log line under `tag` when the folder was tightened,
    // refused or failed (a folder made or kept is not worth a line).
    static Claim claimLogged(const std::filesystem::path& path, const std::string& tag);
    // The line claimLogged writes for `claim`, none for made or kept.
    static std::optional<std::string> line(const std::filesystem::path& path, const Claim& claim);
};

}  // namespace orlen
