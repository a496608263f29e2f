#pragma once
// The add-site check (ORLEN_VERIFY_ADDSITE=<address>, read by ChannelsVerify):
// adds the address as a user site, opens it, probes the page on screen,
// writes a four-line report and removes the site again. When no page is on
// screen at probe time the run ends there and the site stays.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/MainQueue.hpp"

namespace orlen {

struct Channel;
class ChannelBlocker;
class ChannelPresence;
class ChannelState;
class Defaults;

class ChannelAddSite {
public:
    // When it adds the site, how long it waits for the page, where it reports.
    struct Timing {
        double addAfter = 2;
        double probeAfter = 25;
        std::string reportPath = "/tmp/orlen-addsite.txt";
    };
    using ProbeResult = std::function<void(std::optional<std::string> result, std::string error)>;
    // Evaluates a script in the page on screen; false when there is none.
    using Probe = std::function<bool(const std::string& script, ProbeResult done)>;

    // Starts the run for `raw` at once; an address without a host does nothing.
    ChannelAddSite(const std::string& raw, ChannelState& state, ChannelPresence& presence, Defaults& defaults,
                   ChannelBlocker& blocker, Probe probe);
    ChannelAddSite(const std::string& raw, ChannelState& state, ChannelPresence& presence, Defaults& defaults,
                   ChannelBlocker& blocker, Probe probe, Timing timing);
    ~ChannelAddSite();
    ChannelAddSite(const ChannelAddSite&) = delete;
    ChannelAddSite& operator=(const ChannelAddSite&) = delete;

    // The four-line report.
    static std::string report(const Channel& site, const std::optional<std::string>& probe, const std::string& error,
                              const std::string& blockerStatus, bool blocking);

private:
    ChannelState& state_;
    ChannelPresence& presence_;
    Defaults& defaults_;
    ChannelBlocker& blocker_;
    Probe probe_;
    Timing timing_;
    ScopedTimer addTimer_;
    ScopedTimer probeTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
