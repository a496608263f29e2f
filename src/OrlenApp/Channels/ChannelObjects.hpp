#pragma once
// The objects channel pages and the views over them reach as `shared()`: the
// shortcut store, the channel presence, the protected-video reading, the
// playback rate, the content blocker and the website data sessions. They are
// made together over one preferences domain and bound while they live: the
// composition root makes the application's, a test makes its own.
#include <filesystem>

#include "ChannelModel/ChannelPresence.hpp"
#include "Channels/ChannelBlocker.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Channels/PlaybackRate.hpp"
#include "Channels/ProtectedVideo.hpp"
#include "Platform/Environment.hpp"
#include "Platform/RootInstance.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

class Defaults;

struct ChannelObjects {
    // Where the blocker's rule lists lie, where its compiled filters and the
    // website data go.
    struct Places {
        std::filesystem::path rules;
        std::filesystem::path filters;
        ChannelSessions::Layout sessions;
    };
    // The program's: the shipped lists, the user's cache and support folders.
    static Places standardPlaces(Defaults& defaults, const EnvMap& environment);

    ChannelObjects(Defaults& defaults, const EnvMap& environment, Places places, PlaybackRate::Painter painter = {});
    ChannelObjects(const ChannelObjects&) = delete;
    ChannelObjects& operator=(const ChannelObjects&) = delete;

    ShortcutStore shortcuts;
    RootInstance<ShortcutStore>::Binding shortcutsBound{shortcuts};
    ChannelPresence presence;
    RootInstance<ChannelPresence>::Binding presenceBound{presence};
    ProtectedVideo protectedVideo;
    RootInstance<ProtectedVideo>::Binding protectedVideoBound{protectedVideo};
    PlaybackRate rate;
    RootInstance<PlaybackRate>::Binding rateBound{rate};
    ChannelBlocker blocker;
    RootInstance<ChannelBlocker>::Binding blockerBound{blocker};
    ChannelSessions sessions;
    RootInstance<ChannelSessions>::Binding sessionsBound{sessions};
};

}  // namespace orlen
