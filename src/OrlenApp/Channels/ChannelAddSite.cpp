/*
 * Puts one address through a timed trial as a user site. A first timer adds the site and opens it,
 * a second asks the page for its probe result, and the answer is written to a report before the
 * site is removed. Each stage starts the next, and the posted refresh and the probe's answer check
 * a shared flag first, since the object may be gone by then.
 */
#include "Channels/ChannelAddSite.hpp"

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Channels/ChannelBlocker.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"

namespace orlen {

std::string ChannelAddSite::report(const Channel& site, const std::optional<std::string>& probe,
                                   const std::string& error, const std::string& blockerStatus, bool blocking) {
    std::string out = "site=" + site.id + " url=" + site.startURL + "\n";
    // Without a result the line carries the error instead, for example "probe=ERR timeout".
    out += "probe=" + (probe ? *probe : "ERR " + error) + "\n";
    out += "blocker=" + blockerStatus + " on=" + (blocking ? "true" : "false") + "\n";
    out += "state=done\n";
    return out;
}

ChannelAddSite::ChannelAddSite(const std::string& raw, ChannelState& state, ChannelPresence& presence,
                               Defaults& defaults, ChannelBlocker& blocker, Probe probe)
    : ChannelAddSite(raw, state, presence, defaults, blocker, std::move(probe), Timing{}) {}

ChannelAddSite::ChannelAddSite(const std::string& raw, ChannelState& state, ChannelPresence& presence,
                               Defaults& defaults, ChannelBlocker& blocker, Probe probe, Timing timing)
    : state_(state), presence_(presence), defaults_(defaults), blocker_(blocker), probe_(std::move(probe)),
      timing_(std::move(timing)) {
    auto url = CustomChannels::normalize(raw);
    // An address that can't be normalized leaves both timers unset, so nothing is added.
    if (!url) return;
    addTimer_ = MainQueue::after(timing_.addAfter, [this, url = *url] {
        std::string name = url.host && !url.host->empty() ? *url.host : "Site";
        Channel site = CustomChannels::add(name, url, 0x2C2C2E, std::nullopt, defaults_);
        MainQueue::post([this, alive = alive_] {
            if (*alive) presence_.refreshCatalog();
        });
        state_.open(site);
        probeTimer_ = MainQueue::after(timing_.probeAfter, [this, site] {
            bool onScreen = probe_("window.__orlenProbe()", [this, site, alive = alive_](std::optional<std::string> result,
                                                                                        std::string error) {
                if (!*alive) return;
                std::string text =
                    report(site, result, error, blocker_.status(), ChannelBlocking::isOn(site, defaults_));
                // A failed write is only logged, so the site is removed either way.
                if (auto failure = AtomicFile::write(timing_.reportPath, text, 0600))
                    Log::line("Orlen: add-site report not written: " + *failure);
                CustomChannels::remove(site.id, defaults_);
            });
            (void)onScreen;  // no page on screen: the run ends here and the site stays
        });
    });
}

// Callbacks hold their own copies of the pointer, so they can still read the flag after this
// object is gone.
ChannelAddSite::~ChannelAddSite() { *alive_ = false; }

}  // namespace orlen
