#pragma once
// Which of the links harvested from a streaming service's page is a watch
// link: one that opens playback of a title, preferably one the account is part
// way through. A page with no fitting link is answered with the shapes of link
// it did offer, so that a stale pattern list is widened from evidence.
//
// Pure functions over constant tables; safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orlen {

struct WatchLinkRules {
    // One service's rule. A service family shares one body; `channel` is the
    // id the rule was asked for.
    struct Rule {
        std::string channel;
        std::string page;                           // the absolute address to harvest
        std::vector<std::string> playbackPatterns;  // rank 1 first, matched lower-cased
        std::vector<std::string> reject;            // never chosen when contained

        bool operator==(const Rule&) const = default;
    };

    struct Harvested {
        std::string url;
        std::string text;
        bool resumable = false;

        bool operator==(const Harvested&) const = default;
    };

    class Choice {
    public:
        struct Picked {
            std::string url;
            std::string why;
            bool operator==(const Picked&) const = default;
        };
        struct NoMatch {
            long long seen = 0;
            std::vector<std::string> shapes;
            bool operator==(const NoMatch&) const = default;
        };
        struct NoHrefs {
            bool operator==(const NoHrefs&) const = default;
        };

        static Choice picked(std::string url, std::string why) { return Choice(Picked{std::move(url), std::move(why)}); }
        static Choice noMatch(long long seen, std::vector<std::string> shapes) {
            return Choice(NoMatch{seen, std::move(shapes)});
        }
        static Choice noHrefs() { return Choice(NoHrefs{}); }

        const Picked* asPicked() const { return std::get_if<Picked>(&value_); }
        const NoMatch* asNoMatch() const { return std::get_if<NoMatch>(&value_); }
        bool isNoHrefs() const { return std::holds_alternative<NoHrefs>(value_); }

        // The chosen address; none unless picked.
        std::optional<std::string> url() const;
        // The verdict as one line.
        std::string describes() const;

        bool operator==(const Choice&) const = default;

    private:
        explicit Choice(std::variant<Picked, NoMatch, NoHrefs> v) : value_(std::move(v)) {}
        std::variant<Picked, NoMatch, NoHrefs> value_;
    };

    // The reject list every rule carries, in order.
    static const std::vector<std::string>& commonReject();

    // The rule of a channel id (compared exactly), or none.
    static std::optional<Rule> rules(std::string_view channelID);

    // The watch link among `hrefs` (page order): pattern rank first, then the
    // resumable mark, then page order; rejected links never win.
    static Choice choose(std::string_view channelID, const std::vector<Harvested>& hrefs);

    // The first two path pieces of each parseable link with a path, counted,
    // most frequent first (equal counts in text order), "<shape> x<count>",
    // at most `limit` of them.
    static std::vector<std::string> shapes(const std::vector<Harvested>& hrefs, int limit);
};

}  // namespace orlen
