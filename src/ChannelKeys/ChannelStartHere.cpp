/*
 * Settles which page the sweep opens for a channel and which stored values are turned down. url
 * looks under preferenceKey first, and any entry found there ends the search, so the measured
 * pages serve only channels without one. url and refusedPreference both judge a value through
 * startPage, which keeps the page loaded and the refusal reported in agreement.
 */
#include "ChannelKeys/ChannelStartHere.hpp"
#include "Core/CompilerAlarms.hpp"

#include <map>

#include "ChannelKeys/ServiceHosts.hpp"
#include "Core/Ascii.hpp"
#include "I18n/WhiteSpace.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"

namespace orlen {

namespace {

// Pages measured per service: from these a pass reaches a film, from the
// front page it does not.
// g++ 12 misreads the standard library's inlined string copy in this
// concatenation as writing past its buffer (a known false alarm of its
// bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
const ChannelStartHere::Measured& measured() {
    // Built on the first call and constant afterwards, so the reference handed out by
    // measuredPages stays valid.
    static const ChannelStartHere::Measured pages = {
        {"paramountplus", std::string("https://") + ServiceHosts::paramountPlus + "/shows/lioness/"},
        {"primevideo",
         std::string("https://") + ServiceHosts::primeVideo + "/gp/video/storefront?contentType=merch&contentId=home"},
    };
    return pages;
}
ORLEN_STRING_COPY_ALARMS_ON

bool isLoopbackHost(std::string_view host) {
    // Compared exactly, so the caller passes the host already lower-cased.
    if (host == "localhost" || host == "::1") return true;
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

}  // namespace

std::string ChannelStartHere::preferenceKey(std::string_view channelId) {
    return ChannelKeysSettings::startHere.at(channelId).key();
}

std::optional<UrlParts> ChannelStartHere::startPage(std::string_view text) {
    auto parsed = UrlParts::parse(unicode::trimWhiteSpace(text));
    if (!parsed || !parsed->scheme || !parsed->host || parsed->host->empty()) return std::nullopt;
    // Schemes ignore letter case, so "HTTPS" is accepted; the parsed page itself is returned as it
    // was written.
    const std::string scheme = Ascii::lower(*parsed->scheme);
    if (scheme == "https") return parsed;
    if (scheme == "http" && isLoopbackHost(Ascii::lower(*parsed->host))) return parsed;
    return std::nullopt;
}

std::optional<UrlParts> ChannelStartHere::url(std::string_view channelId, const Preferences& defaults) {
    if (auto stored = defaults.find(preferenceKey(channelId)); stored != defaults.end()) {
        // A blank entry is an answer of its own: it gives the front page even where a measured
        // page exists.
        if (unicode::trimWhiteSpace(stored->second).empty()) return std::nullopt;
        return startPage(stored->second);
    }
    if (auto page = measured().find(channelId); page != measured().end()) return UrlParts::parse(page->second);
    return std::nullopt;
}

std::optional<std::string> ChannelStartHere::refusedPreference(std::string_view channelId, const Preferences& defaults) {
    auto stored = defaults.find(preferenceKey(channelId));
    if (stored == defaults.end() || unicode::trimWhiteSpace(stored->second).empty()) return std::nullopt;
    if (startPage(stored->second)) return std::nullopt;
    // Returned as stored, untrimmed, so the log shows exactly what was refused.
    return stored->second;
}

const ChannelStartHere::Measured& ChannelStartHere::measuredPages() { return measured(); }

}  // namespace orlen
