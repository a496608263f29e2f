#pragma once
// The swap helper's private copy and its start. The application never runs
// the helper inside the install folder it is about to replace: it copies it
// into a folder of its own and starts that copy, which removes the folder
// when it ends ("--cleanup").
//
// The folder: mkdtemp("$XDG_RUNTIME_DIR/qxu-swap.<key>XXXXXX"), or under
// "$XDG_CACHE_HOME/Orlen Player/" when the runtime folder is unset or does
// not allow programs (noexec). The copy is made exclusively, never through a
// link, mode 0755, synced, and run only when it reads back as a regular file
// of this account with that mode, size and SHA-256.
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"

namespace qx {

class SwapHelperCopy {
public:
    struct Staged {
        std::string exe;
        std::string dir;
    };
    // `environment` is this process's (the folders, the service unit's mark).
    explicit SwapHelperCopy(const orlen::EnvMap& environment) : environment_(environment) {}

    // The private copy of the helper at `helper`, or none (each refusal traced).
    std::optional<Staged> stage(const std::string& helper, const std::string& appKey) const;
    // Starts the copy with `arguments` in a new session, standard streams on
    // the null device and no descriptor of this process; through systemd-run's
    // own scope when this process runs in a service unit, so stopping that
    // unit cannot end a swap half done (started directly when no user
    // service manager runs to make the scope). Reaped if it ends first; never waited
    // for otherwise. Its pid, or none (traced, the folder removed).
    std::optional<int> launch(const Staged& staged, const std::vector<std::string>& arguments) const;

    // Whether this process runs inside a systemd service unit, and whether
    // this user's service manager runs (its socket in the runtime folder).
    bool inServiceUnit() const;
    bool userManagerRuns() const;
    // Where the private folders are made.
    std::string folderRoot() const;

private:
    const orlen::EnvMap& environment_;
};

}  // namespace qx
