#pragma once
// The verification hooks the start-up work measures with the channels and the
// playback automation: the channel view pool's fixed warm plans (hook 13), its
// rule for channels that share one sign-in (hook 18), the Netflix viewing
// history (hook 6), the watch-link probe (hook 7) and the Sonos speakers on
// the network (hook 17). Reports go through the hook frame.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"

namespace orlen {

class ChannelState;
class ChannelViewPool;
class SonosControl;
class VerificationHooks;

struct StartupHooks {
    static constexpr int netflixHistory = 6;
    static constexpr int watchLinks = 7;
    static constexpr int warmPlan = 13;
    static constexpr int sonos = 17;
    static constexpr int jar = 18;

    // The three fixed plans and "state=done", with the pool's plan function
    // (wanted, active id, present ids -> ids to load).
    using Plan = std::function<std::vector<std::string>(const std::vector<std::string>&,
                                                        const std::optional<std::string>&,
                                                        const std::vector<std::string>&)>;
    static std::string warmPlanReport(const Plan& plan);

    // The sign-in jar check over `pool`. `state` is the navigation state the
    // channel pages share (none before any page was made); `channel` looks a
    // catalogue channel up.
    static std::string jarReport(ChannelViewPool& pool, ChannelState* state,
                                 const std::function<std::optional<Channel>(const std::string&)>& channel);
    // The pool's entry keys: ["a", "b"], or [].
    static std::string keyList(const ChannelViewPool& pool);

    // The viewing history's outcome and its report: "ok=..\nnote=..\n" then
    // the payload as it came, with nothing after it.
    struct History {
        bool ok = false;
        std::string note;
        std::optional<std::string> payload;
    };
    static std::string historyReport(const History& result);
    // The log line of an outcome, tagged with `tag`.
    static std::string historyLogLine(const std::string& tag, const History& result);

    // The owners of hooks 6 and 7, when this build has them, with the tag of
    // hook 6's log line and the hook value hook 7 reads its links from (the
    // root names them, CommandsVerify).
    struct Automation {
        std::function<void(std::function<void(History)> done)> fetchHistory;
        std::function<void(const std::string& links)> runWatchLinks;
        std::string historyTag;
        std::string watchLinksName;
    };

    // Hands the frame the members of hooks 13 and 18 over `pool`, and of 6 and
    // 7 when `automation` has their owners.
    static void install(VerificationHooks& hooks, ChannelViewPool& pool, Automation automation);

    // Hook 17's member over `speakers`: a search of 4 s (twice when the first
    // finds nothing), the first responder's rooms, and each room's transport
    // state and volume, one question after the other; "orlen-sonos.txt" is
    // written once at the end. Both must outlive the frame's run.
    static void installSonos(VerificationHooks& hooks, SonosControl& speakers);
};

}  // namespace orlen
