#pragma once
// The tests that decide whether what a channel page showed may count as
// evidence that the user watches a particular show: the page was a playback
// page of that channel's service, a television search named exactly one show
// by that title, and TVmaze's show has the same name. Pure functions of their
// arguments.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

class Defaults;

struct WatchEvidence {
    // A television search hit: the TMDB show id and the name it was found by.
    struct Hit {
        std::int64_t id = 0;
        std::string name;
    };
    // The web domains of each streaming service's pages, by channel id, in
    // the order they are tried.
    using Domains = std::map<std::string, std::vector<std::string>>;

    // A JSON object of channel id to a list of domains; the channels it names
    // replace the public domains of theirs.
    // The services' public domains.
    static Domains publicDomains();
    // The public domains with the setting's rows over them; a row that does
    // not read is logged and passed over.
    static Domains configuredDomains(const Defaults& settings);

    // An https address whose host is one of the channel's domains or below
    // one, and whose path (percent-decoded, lower case) has the shape of that
    // service's playback pages. Unknown channels and addresses that do not
    // read give false.
    static bool isPlaybackPage(std::string_view channel, std::string_view url, const Domains& domains);
    // The id of the one hit whose name has the title's normal form; none when
    // the title normalizes to nothing, the hits fill a page of `pageSize` (more
    // may follow), or no hit or several match.
    static std::optional<std::int64_t> uniqueExactHit(std::string_view title, const std::vector<Hit>& hits,
                                                      std::int64_t pageSize);
    // Both names have the same non-empty normal form.
    static bool namesAgree(std::string_view a, std::string_view b);
};

}  // namespace orlen
