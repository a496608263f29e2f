#include "ChannelKeysSelftest/ChannelStartHereSelftest.hpp"
#include "Core/CompilerAlarms.hpp"

#include "ChannelKeys/ServiceHosts.hpp"

namespace orlen {

std::vector<std::string> ChannelStartHereSelftest::selftest() {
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
    for (const auto& [id, page] : measuredPages()) {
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
