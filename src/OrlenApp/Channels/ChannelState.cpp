/*
 * Keeps which screen the channels surface shows and reports changes of the open channel as usage
 * spans. Opening a channel, going home and covering the grid each set the same few published
 * values, so the history and Coming Soon screens never stay over a newly opened channel. When the
 * environment asks for it, a chain of timers adds a site, opens it, probes its page, writes a
 * report and removes the site again.
 */
#include "Channels/ChannelState.hpp"

#include "Channels/ChannelBlocker.hpp"
#include "Channels/ChannelPresence.hpp"
#include "Channels/CustomChannels.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"

namespace orlen {

bool ChannelState::startsOnChannels(const EnvMap& environment, const std::optional<std::string>& preference) {
    auto it = environment.find("ORLEN_VERIFY_SURFACE");
    // A set variable decides alone: with any value other than "channels" the answer is false, even
    // when the preference reads "channels".
    if (it != environment.end()) return it->second == "channels";
    return !preference || *preference == "channels";
}

ChannelState::ChannelState(const EnvMap& environment, Defaults& defaults, ChannelPresence* presence,
                           AddSiteRun addSite)
    : defaults_(defaults), presence_(presence), addSite_(std::move(addSite)) {
    showingChannels.set(startsOnChannels(environment, defaults_.string("orlen.defaultSurface")));
    active.willSet.connect([this](const std::optional<Channel>& next) {
        const auto& now = active.get();
        // Channels are compared by id, so publishing the open channel again, say with a changed
        // name, starts no second span.
        bool same = (!now && !next) || (now && next && now->id == next->id);
        if (same) return;
        if (next) {
            if (usageStart) usageStart("channel-open");
        } else if (usageStop) {
            usageStop("channel-open");
        }
    });
    if (auto it = environment.find("ORLEN_VERIFY_ADDSITE"); it != environment.end()) runAddSite(it->second);
}

void ChannelState::open(const Channel& channel) {
    active = channel;
    showingChannels = true;
    showingHistory = false;
    showingComingSoon = false;
}

void ChannelState::home() {
    active = std::nullopt;
    showingHistory = false;
    showingComingSoon = false;
    // The posted call may run after this object is destroyed. It holds its own share of the alive
    // flag, which the destructor turns false, and reads that before touching any member.
    MainQueue::post([this, alive = alive_] {
        if (*alive) wentHome.emit();
    });
}

void ChannelState::cover(bool history, bool comingSoon) {
    active = std::nullopt;
    showingChannels = true;
    showingHistory = history;
    showingComingSoon = comingSoon;
}

void ChannelState::showHistory() { cover(true, false); }

void ChannelState::showComingSoon() { cover(false, true); }

std::string ChannelState::addSiteReport(const Channel& site, const std::optional<std::string>& probe,
                                        const std::string& error, const std::string& blockerStatus, bool blocking) {
    std::string out = "site=" + site.id + " url=" + site.startURL + "\n";
    // With no probe text and the error "timeout" the line reads "probe=ERR timeout".
    out += "probe=" + (probe ? *probe : "ERR " + error) + "\n";
    out += "blocker=" + blockerStatus + " on=" + (blocking ? "true" : "false") + "\n";
    out += "state=done\n";
    return out;
}

void ChannelState::runAddSite(const std::string& raw) {
    auto url = CustomChannels::normalize(raw);
    if (!url) return;
    addTimer_ = MainQueue::after(addSite_.addAfter, [this, url = *url] {
        // An address without a host still needs a name for its tile.
        std::string name = url.host && !url.host->empty() ? *url.host : "Site";
        Channel site = CustomChannels::add(name, url, 0x2C2C2E, std::nullopt, defaults_);
        MainQueue::post([this, alive = alive_] {
            if (*alive) (presence_ ? *presence_ : ChannelPresence::shared()).refreshCatalog();
        });
        open(site);
        probeTimer_ = MainQueue::after(addSite_.probeAfter, [this, site] {
            if (!pageProbe) return;
            bool onScreen = pageProbe("window.__orlenProbe()", [this, site, alive = alive_](
                                                                    std::optional<std::string> result, std::string error) {
                if (!*alive) return;
                std::string report = addSiteReport(site, result, error, ChannelBlocker::shared().status(),
                                                   ChannelBlocking::isOn(site, defaults_));
                if (auto failure = AtomicFile::write(addSite_.reportPath, report, 0600))
                    Log::line("Orlen: add-site report not written: " + *failure);
                // The site is removed whether or not the report could be written, so a failed
                // write leaves no test site in the preferences.
                CustomChannels::remove(site.id, defaults_);
            });
            (void)onScreen;  // no page on screen: the run ends here and the site stays
        });
    });
}

}  // namespace orlen
