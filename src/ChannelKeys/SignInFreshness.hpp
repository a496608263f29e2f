#pragma once
// The sign-in cookie rules the channels and the sign-in sync share: each
// service's known sign-in cookie names, the pattern that recognises a
// generically named sign-in cookie, whether a jar of cookies holds a live
// sign-in and how fresh it is, which of two copies of a sign-in wins, and
// whether a cookie domain belongs to a host. Of a cookie's value only its
// length and whether it is a deletion marker are kept. Times are seconds since
// 1970-01-01 UTC. Constants built once; every function pure and safe from any
// thread.
#include <functional>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlen {

struct SignInFreshness {
    // What the rules keep of one cookie.
    struct Stamp {
        std::string name;    // compared exactly
        std::string domain;  // kept with the stamp; no rule reads it
        std::size_t valueLength = 0;  // user-perceived characters of the value, untrimmed
        std::optional<double> expires;  // none: a cookie of the browsing session
        bool tombstone = false;

        // A stamp of a cookie: its value measured and tested for a deletion marker.
        static Stamp of(std::string name, std::string domain, std::string_view value, std::optional<double> expires);
        bool operator==(const Stamp&) const = default;
    };

    enum class ImportDecision {
        apply,           // this computer has no live sign-in; the copy fills it
        keepsOwnSignIn,  // this computer has a live sign-in of its own; it is kept
        copyNotLive,     // the copy holds no live sign-in; nothing is applied
    };
    static std::string_view rawValue(ImportDecision decision);
    // The exact raw value only.
    static std::optional<ImportDecision> importDecisionNamed(std::string_view raw);

    static constexpr std::size_t knownNameMinimumLength = 8;
    static constexpr std::size_t genericMinimumLength = 16;
    // One second after 1970-01-01 UTC: the freshness of a live cookie without expiry.
    static constexpr double undated = 1;

    // Service (channel) id to the names of its sign-in cookies; 14 services.
    static const std::map<std::string, std::vector<std::string>>& authCookies();
    // "session|auth|token|login|_rt$|^sid$|user-token|account", any letter case.
    static const char* const genericPattern;
    // Whether the generic pattern matches anywhere in a cookie name.
    static bool matchesGeneric(std::string_view name);
    // The 19 deletion markers, trimmed and lower-cased.
    static const std::set<std::string, std::less<>>& tombstones();

    // The value without white space at either end, lower-cased, is a marker.
    static bool isTombstone(std::string_view value);
    // Whether the cookie counts as a live sign-in cookie of the service at `now`.
    static bool isSession(const Stamp& stamp, std::string_view service, double now);
    // A jar's freshness: none when it holds no live sign-in, `undated` when its
    // live sign-in cookies have no expiry, else their latest expiry. Cookies
    // under the service's known names, when any are present, are the only
    // ones judged.
    static std::optional<double> session(const std::vector<Stamp>& stamps, std::string_view service, double now);
    // Whether an incoming jar may fill this computer's cookies for the service.
    static ImportDecision importDecision(const std::vector<Stamp>& incoming, const std::vector<Stamp>& existing,
                                         std::string_view service, double now);
    // The replacement rule of `merge` on two freshness values: strictly later wins.
    static bool shouldReplace(std::optional<double> incoming, std::optional<double> existing);
    // The apply rule of `importDecision`: only a live copy over no sign-in.
    static bool shouldApply(std::optional<double> incoming, std::optional<double> existing);

    // The freshest live copy of each id, ordered by id. The account's live
    // records go in first (a later one of the same id replaces an earlier
    // one); one of mine replaces it only when strictly fresher. A record
    // without a session never survives.
    template <typename Record, typename IdOf, typename SessionOf>
    static std::vector<Record> merge(const std::vector<Record>& account, const std::vector<Record>& mine, IdOf id,
                                     SessionOf session);

    // Whether the cookie domain belongs to one of the hosts: after one leading
    // "." is taken off both, they are equal, or one ends with "." followed by
    // the other. Case-sensitive.
    static bool belongs(std::string_view domain, const std::set<std::string>& hosts);
    static bool belongs(std::string_view domain, std::string_view host);
};

template <typename Record, typename IdOf, typename SessionOf>
std::vector<Record> SignInFreshness::merge(const std::vector<Record>& account, const std::vector<Record>& mine,
                                           IdOf id, SessionOf session) {
    std::map<std::string, std::pair<const Record*, double>> kept;
    for (const Record& record : account)
        if (std::optional<double> fresh = session(record)) kept[std::string(id(record))] = {&record, *fresh};
    for (const Record& record : mine) {
        std::optional<double> fresh = session(record);
        if (!fresh) continue;
        auto [it, added] = kept.try_emplace(std::string(id(record)), &record, *fresh);
        if (!added && *fresh > it->second.second) it->second = {&record, *fresh};
    }
    std::vector<Record> out;
    out.reserve(kept.size());
    for (auto& [name, entry] : kept) out.push_back(*entry.first);
    return out;
}

}  // namespace orlen
