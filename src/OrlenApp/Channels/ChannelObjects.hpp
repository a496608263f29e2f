#pragma once
// The objects channel pages and the views over them share: the shortcut
// store, the channel presence, the protected-video reading, the playback rate,
// the content blocker and the website data sessions. They are made together
// over one preferences domain and handed to whoever uses them: the
// composition root makes the application's, a test makes its own.
#include <filesystem>

#include "ChannelModel/ChannelPresence.hpp"
#include "Channels/ChannelBlocker.hpp"
#include "Channels/ChannelSessions.hpp"
#include "Channels/PlaybackRate.hpp"
#include "Channels/ProtectedVideo.hpp"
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
        // The support folder: the lost sign-ins' and the double toggles' logs.
        std::filesystem::path support;
        // When a sign-in was lost.
        std::shared_ptr<Clock> clock;
    };
    // The program's: the shipped lists, the user's cache folder and `support`;
    // `verifyStores` as ChannelSessions::standardLayout takes it.
    static Places standardPlaces(Defaults& defaults, bool verifyStores, const std::filesystem::path& support,
                                 std::shared_ptr<Clock> clock);

    // A start page that has not begun to arrive this long (seconds) after it
    // was asked for is given up, as a request with that time-out would be.
    static constexpr unsigned standardStartPageTimeout = 60;

    ChannelObjects(Defaults& defaults, ChannelPresence::Verification verification, Places places,
                   PlaybackRate::Painter painter = {},
                   unsigned startPageTimeout = standardStartPageTimeout);
    ChannelObjects(const ChannelObjects&) = delete;
    ChannelObjects& operator=(const ChannelObjects&) = delete;

    ShortcutStore shortcuts;
    ChannelPresence presence;
    ProtectedVideo protectedVideo;
    PlaybackRate rate;
    ChannelBlocker blocker;
    ChannelSessions sessions;
    // Seconds the pages' start pages may take to begin arriving.
    const unsigned startPageTimeout;
    // Places::support.
    const std::filesystem::path support;
};

}  // namespace orlen
