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
const std::map<std::string, std::string, std::less<>>& measured() {
    static const std::map<std::string, std::string, std::less<>> pages = {
        {"paramountplus", std::string("https://") + ServiceHosts::paramountPlus + "/shows/lioness/"},
        {"primevideo",
         std::string("https://") + ServiceHosts::primeVideo + "/gp/video/storefront?contentType=merch&contentId=home"},
    };
    return pages;
}
ORLEN_STRING_COPY_ALARMS_ON

bool isLoopbackHost(std::string_view host) {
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
    const std::string scheme = Ascii::lower(*parsed->scheme);
    if (scheme == "https") return parsed;
    if (scheme == "http" && isLoopbackHost(Ascii::lower(*parsed->host))) return parsed;
    return std::nullopt;
}

std::optional<UrlParts> ChannelStartHere::url(std::string_view channelId, const Preferences& defaults) {
    if (auto stored = defaults.find(preferenceKey(channelId)); stored != defaults.end()) {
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
    return stored->second;
}

std::vector<std::string> ChannelStartHere::selftest() {
    std::vector<std::string> out;
    const auto paramount = url("paramountplus", {});
    if (!paramount) return {"decoy: Paramount+ has no start page, and its front page cannot reach a film"};
    if (paramount->host != ServiceHosts::paramountPlus)
        out.push_back("decoy: Paramount+'s start page is not on Paramount+'s own site, which is the whole point");
    if (paramount->path.find("/shows/") == std::string::npos)
        out.push_back("decoy: Paramount+'s start page is not a show page");
    for (const char* id : {"netflix", "appletv", "disneyplus", "crunchyroll", "youtube", "hbomax", "peacock", "tubi"})
        if (url(id, {}))
            out.push_back(std::string("control: ") + id +
                          " reaches a film from its front page and was given a landing page anyway");
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    const Preferences own = {
        {preferenceKey("paramountplus"), std::string("https://") + ServiceHosts::paramountPlus + "/shows/tulsa-king/"}};
ORLEN_STRING_COPY_ALARMS_ON
    const auto chosen = url("paramountplus", own);
    if (!chosen || chosen->path.find("tulsa-king") == std::string::npos)
        out.push_back("decoy: a person's own start page was ignored in favour of ours");
    const auto prime = url("primevideo", own);
    if (!prime || prime->host != ServiceHosts::primeVideo)
        out.push_back("decoy: one channel's preference changed a different channel");
    if (url("paramountplus", {{preferenceKey("paramountplus"), "   "}}))
        out.push_back("decoy: clearing the preference silently restored our own default");
    if (auto junk = url("paramountplus", {{preferenceKey("paramountplus"), "not a url at all"}}); junk && junk->host)
        out.push_back("decoy: an unparseable preference produced something with a host");
    if (url("somethingnew", {})) out.push_back("control: an unknown channel was given a landing page");
    for (const auto& [id, page] : measured()) {
        auto parsed = UrlParts::parse(page);
        if (!parsed || !parsed->host || parsed->host->find('.') == std::string::npos || parsed->scheme != "https")
            out.push_back("decoy: " + id + "'s start page is not an absolute https URL");
    }
    return out;
// g++ 12 misreads the standard library's inlined string copies above as
// writing past their buffers, and reports it where the temporaries go, at
// the function's end (a known false alarm of its bounds checks; the code is
// sound).
ORLEN_STRING_COPY_ALARMS_OFF
}
ORLEN_STRING_COPY_ALARMS_ON

}  // namespace orlen
