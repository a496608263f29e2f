#pragma once
// The opener that stands in for the desktop's "open": the application's
// relaunch and the swap helper's reopen both start it, as
// /bin/bash -c <script> qxu-open [ARGS...].
//
// ARGS: [-g] [-n] [--env NAME=VALUE]... (-a FOLDER | -b ID) [ITEM...]
//  -a starts the install folder's program with the items, detached in a
//     session of its own: FOLDER/bin/ + the name its bundle.json gives as
//     "executable" (orlen-player when it names none, or a name that is empty,
//     "." or ".." or holds a "/", as BundleIdentity reads it; nothing is
//     started for a name written with JSON escapes, which the opener does not
//     decode); when the opener itself runs inside a systemd service unit, the
//     copy is started in a scope of its own (systemd-run --user --scope
//     --collect), so stopping that unit does not take the copy with it;
//  -b launches the desktop entry ID.desktop (ID a plain identifier, never a
//     path);
//  -g leaves the activation token behind so the copy does not take the focus.
// Exits once the copy is started (64 for arguments it does not take, 1 when
// there is nothing to start).
#include <string>
#include <vector>

namespace qx {

struct Opener {
    static const char* script();
    // The shell and the words before the opener's own arguments.
    static constexpr const char* kShell = "/bin/bash";
    static std::vector<std::string> prefix();
    // The whole command that opens with `args`.
    static std::vector<std::string> command(const std::vector<std::string>& args);
};

}  // namespace qx
