#pragma once
// The playback sweep of a test instance: started from the environment's
// "ORLEN_VERIFY_PLAYBACK" when the hub first appears, it opens each listed
// channel in turn, prepares its page (zoom, start page), hunts on it for a
// film and writes one verdict per channel into the sweep log, between the
// lines "sweep begins: ..." and "sweep ends". One run per instance; it never
// ends the process (the test instance's life limit does). Main loop only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/MainTask.hpp"
#include "PlaybackVerify/PlaybackSweep.hpp"

namespace orlen {

struct Channel;
class ChannelState;
class Defaults;
class PageOnScreen;
class RemoteNav;
class Timeline;

namespace Playback {

class PlaybackSweepRun {
public:
    static constexpr double afterTelevision = 6, afterOpen = 14, afterZoom = 3, afterStartPage = 12;
    static constexpr double requestLimit = 60;

    struct Services {
        PlaybackSweep& toolbox;
        const PageOnScreen& onScreen;
        RemoteNav& nav;
        const Defaults& defaults;
        EnvMap environment;
        // Television mode: whether a television can take the picture, and
        // entering it (its name, or none).
        std::function<bool()> canStartTelevision;
        std::function<std::optional<std::string>()> enterTelevision;
        // The pointer the presses move is the user's own (a desktop, not a
        // private X server).
        std::function<bool()> pointerIsTheUsers;
        std::shared_ptr<Timeline> time;
        // The login's real name (the first field of its account entry).
        std::string realName;
        // Standard error.
        std::function<void(const std::string&)> systemLog;
    };
    explicit PlaybackSweepRun(Services services);

    // Starts the run as a task of its own when the environment asks; a
    // second start only says so on standard error.
    void startIfAsked(ChannelState& channels);
    // The whole run over `ids`, holding each film `hold` seconds; `open`
    // opens a channel in the main window.
    using Opener = std::function<void(const Channel&)>;
    MainTask<Unit> run(std::vector<std::string> ids, double hold, Opener open);

private:
    std::optional<Channel> find(const std::string& id) const;
    void load(const std::string& address);

    Services services_;
    bool started_ = false;
    MainQueue::Timer loadLimit_;
};

}  // namespace Playback
}  // namespace orlen
