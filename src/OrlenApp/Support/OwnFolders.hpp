#pragma once
// The program's own folders under the user's XDG folders: the support folder
// "Orlen" in the data home (and a test instance's own support folder), the
// cache folders ("com.marivone.orlen", "Orlen Player", "orlen-player"), the
// state folder "Orlen Player" and the preference folder "com.marivone.orlen".
// Each holds something of the user's alone (sign-ins, website data, the
// ledger, the libraries, logs), so each is made 0700 as the run starts,
// before any part of the program writes there; one the group or others may
// read is narrowed once, with a log line naming it; a link or a file in its
// place is refused with a line and left alone (PrivateFolder).
#include <filesystem>
#include <vector>

#include "Platform/Environment.hpp"
#include "Platform/PrivateFolder.hpp"

namespace orlen {

struct OwnFolders {
    struct Homes {
        std::filesystem::path data, cache, state, config;
        static Homes ofUser();  // the XDG folders of this process's environment
    };
    // The folders, in the order above; `supportOverride` when given.
    static std::vector<std::filesystem::path> list(const Homes& homes,
                                                   const std::optional<std::filesystem::path>& supportOverride);
    // Each folder claimed private, a line for each one narrowed or refused;
    // the outcomes, in the folders' order.
    static std::vector<PrivateFolder::Outcome> claim(const std::vector<std::filesystem::path>& folders);
};

}  // namespace orlen
