#pragma once
// The preferences of the local network (standard domain): the answer to its
// row and the ports the two servers keep between launches; and the windows'
// remembered frames. Read and written
// through these handles only; see Core/Setting.hpp.
#include <cstdint>

#include "Core/Setting.hpp"

namespace orlen {

struct SupportSettings {
    // The local-network row was answered (only true counts).
    static constexpr Setting<bool> localNetworkAsked{"orlen.localNetwork.asked", false};
    // The library server's port; below 1 is none.
    static constexpr Setting<std::int64_t> meshPort{"orlen.mesh.port", 0};
    // The control server's port for remotes; none or 0 is any port.
    static constexpr Setting<std::int64_t> remotePort{"orlen.remote.port", 0};
    // A window's remembered frame, under its autosave name: an object of
    // "width", "height" and "maximized". The application frame's window
    // memory keeps it; it is declared here, below the frame, so that the
    // preference shield's self-test can check it is kept in memory.
    static constexpr SettingFamily<SettingObject> windowFrame{"orlen.window.frame."};
};

}  // namespace orlen
