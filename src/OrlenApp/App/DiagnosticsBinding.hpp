#pragma once
// The application's counts reach the diagnostics hub through this binding:
// failed channel pages, the channel-open spans and the phone remote's
// commands. Until the hub has started (and in every process whose
// diagnostics are off) nothing is counted.
#include <string>

#include "ChannelModel/ChannelOpenSpans.hpp"
#include "Channels/ChannelPageServices.hpp"
#include "Diagnostics/OrlenDiagnosticsApp.hpp"

namespace orlen {

class DiagnosticsBinding final : public PageFailures, public UsageSpans {
public:
    explicit DiagnosticsBinding(const OrlenDiagnosticsApp& diagnostics) : diagnostics_(diagnostics) {}

    // PageFailures: "channel-page-failed".
    void pageFailed() override;
    // UsageSpans, by the event's wire name; an unknown name counts nothing.
    void start(const std::string& event) override;
    void stop(const std::string& event) override;
    // One "remote-command".
    void countCommand();
    // The started hub, for the Settings window's diagnostics pane; none while diagnostics are off.
    DiagnosticsHub* hub() const { return diagnostics_.hub(); }

private:
    const OrlenDiagnosticsApp& diagnostics_;
};

}  // namespace orlen
