#pragma once
// How film arrivals are refreshed from Streaming Availability: how often a
// refresh may run, how many pages of each change kind one refresh reads and
// when it stops, how the month's request budget is counted, how long to wait
// after a failure, what key state a failure means, and in which order and
// without which duplicates arrivals are shown.
//
// Pure rules: they keep no state and make no request (fetchAll calls the page
// source it is given, on the caller's thread, one call at a time). The refresh
// state (last success, retry instant, request count and its month, arrivals)
// is the caller's. Instants are seconds since 1970-01-01 UTC.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MediaMetadata/ProviderKeyState.hpp"
#include "MediaMetadata/StreamingAvailability.hpp"

namespace orlen {

struct StreamingAvailabilityPolicy {
    using Arrival = StreamingAvailability::Arrival;
    using ChangeKind = StreamingAvailability::ChangeKind;
    using Page = StreamingAvailability::Page;

    // The least time between two successful refreshes.
    static constexpr double refreshEvery = 86'400;
    // The most pages one refresh reads of one change kind.
    static constexpr int maxPagesPerKind = 3;
    // The most requests this computer spends in one calendar month (UTC).
    static constexpr int monthlyRequestCeiling = 300;

    struct FetchResult {
        std::vector<Arrival> arrivals;  // every page's, in the order read
        int requests = 0;               // page requests made, a failed one included
        bool complete = true;           // false when some kind was not read to its last page
        std::exception_ptr error;       // what ended the refresh, when something did
    };

    // The page source: (kind, start instant, cursor) to a page; may throw.
    using Fetch = std::function<Page(ChangeKind, std::optional<double>, const std::optional<std::string>&)>;
    // Reads each kind's pages in order: at most `maxPages` per kind (none when
    // negative) and `requestBudget` in all. A kind ends at its last page, at a
    // page that says more follow without a cursor or with a cursor this kind
    // has seen, or at its page cap (the last three incomplete). The first
    // error ends the whole refresh and is returned with what was read before
    // it; nothing is thrown.
    static FetchResult fetchAll(const std::vector<std::pair<ChangeKind, std::optional<double>>>& kinds, int maxPages,
                                int requestBudget, const Fetch& fetch);

    // Arrivals as the calendar shows them: only those included in a
    // subscription or free when `includedOnly`; the first of each film,
    // service and offer (whatever its timestamp); then stably by timestamp,
    // title (in canonical composed form, by code point) and service id.
    static std::vector<Arrival> calendar(const std::vector<Arrival>& arrivals, bool includedOnly);

    // Forced; else not before `retryAfter`; else not within refreshEvery of
    // the last success (a last success in the future holds off too).
    static bool shouldRefresh(double now, std::optional<double> lastSuccess, std::optional<double> retryAfter,
                              bool force);
    // Seconds to wait after `error` before the next refresh; none (no retry
    // by time) for a missing key.
    static std::optional<double> retryDelay(const std::exception_ptr& error);
    // The key state `error` means.
    static ProviderKeyState state(const std::exception_ptr& error);
    // "yyyy-MM" of the instant in the Gregorian calendar in UTC, ASCII digits.
    static std::string monthKey(double instant);
    // What is left of the month's ceiling: the recorded count counts only
    // when it was recorded under this UTC month.
    static int requestsLeft(std::int64_t usedThisMonth, const std::optional<std::string>& usedMonth, double now);
};

}  // namespace orlen
