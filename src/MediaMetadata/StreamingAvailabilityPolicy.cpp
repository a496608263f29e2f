/*
 * Turns what a Streaming Availability client returns or throws into decisions. fetchAll drains
 * pages kind by kind under a page cap and a request budget, and hands the first exception back as
 * a pointer. retryDelay and state accept such a pointer; judged unwraps it for both, so the wait
 * and the key state come from the same error kinds. requestsLeft relies on monthKey to tell
 * whether a stored count belongs to the current month.
 */
#include "MediaMetadata/StreamingAvailabilityPolicy.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_set>

#include "I18n/Normalization.hpp"
#include "I18n/ZoneCalendar.hpp"

namespace orlen {

namespace {

using Err = StreamingAvailability::Err;

// `ofClient` of the client's own error; `otherwise` for any other (or none).
template <class Answer>
Answer judged(const std::exception_ptr& error, Answer (*ofClient)(const Err&), Answer otherwise) {
    if (!error) return otherwise;
    // The type behind an exception_ptr is learnt here by throwing it again, so the catch clauses
    // do the sorting.
    try {
        std::rethrow_exception(error);
    } catch (const Err& e) {
        return ofClient(e);
    } catch (...) {
        return otherwise;
    }
}

std::optional<double> delayOf(const Err& e) {
    switch (e.kind()) {
        // No value differs from zero: waiting cannot supply a key, so no time is offered.
        case Err::Kind::noKey: return std::nullopt;
        case Err::Kind::quota: return 86'400.0;
        case Err::Kind::http: return e.status() == 401 || e.status() == 403 ? 86'400.0 : 10'800.0;
        // For this kind status() is read as a number of seconds, with a one-minute floor: 30 gives
        // 60, and 120 stays 120.
        case Err::Kind::rateLimited: return std::max(static_cast<double>(e.status()), 60.0);
        case Err::Kind::network:
        case Err::Kind::decode: return 10'800.0;
    }
    return 10'800.0;
}

ProviderKeyState stateOf(const Err& e) {
    switch (e.kind()) {
        case Err::Kind::network: return ProviderKeyState::offline;
        case Err::Kind::http:
            return e.status() == 401 || e.status() == 403 ? ProviderKeyState::invalid : ProviderKeyState::serviceError;
        case Err::Kind::decode: return ProviderKeyState::serviceError;
        case Err::Kind::rateLimited: return ProviderKeyState::rateLimited;
        case Err::Kind::quota: return ProviderKeyState::quotaUsed;
        case Err::Kind::noKey: return ProviderKeyState::missing;
    }
    return ProviderKeyState::serviceError;
}

// The instant on the calendar's clock, within the reach of its nanoseconds.
unicode::Instant calendarInstant(double seconds) {
    if (std::isnan(seconds)) seconds = 0;
    // The product with 1e9 must fit a signed 64-bit count, which ends near 9.22e18, hence the
    // bound of 9.2e9 seconds. NaN has to go first, since clamp would pass it through.
    seconds = std::clamp(seconds, -9.2e9, 9.2e9);
    return unicode::Instant(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
}

}  // namespace

StreamingAvailabilityPolicy::FetchResult StreamingAvailabilityPolicy::fetchAll(
    const std::vector<std::pair<ChangeKind, std::optional<double>>>& kinds, int maxPages, int requestBudget,
    const Fetch& fetch) {
    FetchResult result;
    const int cap = std::max(maxPages, 0);
    for (auto& [kind, from] : kinds) {
        if (result.requests >= requestBudget) {
            result.complete = false;
            return result;
        }
        std::optional<std::string> cursor;
        std::set<std::string> seen;
        int pagesLeft = cap;
        // With a cap of 3, a budget of 4 and two long kinds, the first reads 3 pages, the second
        // starts with 1 request left, and the refresh ends incomplete after 4.
        int requestsLeft = requestBudget - result.requests;
        while (true) {
            // Tested before a request rather than after a page, so a kind whose third page is its
            // last stays complete under a cap of 3.
            if (pagesLeft <= 0) {
                result.complete = false;
                break;
            }
            Page page;
            try {
                page = fetch(kind, from, cursor);
            } catch (...) {
                ++result.requests;
                result.complete = false;
                result.error = std::current_exception();
                return result;
            }
            ++result.requests;
            std::move(page.arrivals.begin(), page.arrivals.end(), std::back_inserter(result.arrivals));
            if (!page.hasMore) break;
            // A repeated cursor would lead round the same pages until the cap; insert reports
            // false for it. Only this kind ends, so the next one is still read.
            if (!page.nextCursor || !seen.insert(*page.nextCursor).second) {
                result.complete = false;
                break;
            }
            cursor = page.nextCursor;
            --pagesLeft;
            if (--requestsLeft <= 0) {
                result.complete = false;
                return result;
            }
        }
    }
    return result;
}

std::vector<StreamingAvailabilityPolicy::Arrival> StreamingAvailabilityPolicy::calendar(
    const std::vector<Arrival>& arrivals, bool includedOnly) {
    struct Entry {
        const Arrival* arrival;
        std::string title;    // NFC
        std::string service;  // NFC
    };
    std::vector<Entry> kept;
    std::unordered_set<std::string> keys;
    for (auto& a : arrivals) {
        if (includedOnly && !isIncluded(a.access)) continue;
        std::string key = a.showID + "|" + a.serviceID + "|" + std::string(rawValue(a.access)) + "|" +
                          a.addonName.value_or("");
        // The first in input order wins because this runs before the sort. A missing and an empty
        // add-on name give the same key.
        if (!keys.insert(std::move(key)).second) continue;
        // Entries point into the caller's vector, so sorting moves no arrivals, and each title is
        // normalised once rather than at every comparison.
        kept.push_back({&a, unicode::nfc(a.title), unicode::nfc(a.serviceID)});
    }
    // NFC text in UTF-8 compares by code point when compared byte by byte.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& x, const Entry& y) {
        if (x.arrival->timestamp != y.arrival->timestamp) return x.arrival->timestamp < y.arrival->timestamp;
        if (x.title != y.title) return x.title < y.title;
        return x.service < y.service;
    });
    std::vector<Arrival> out;
    out.reserve(kept.size());
    for (auto& e : kept) out.push_back(*e.arrival);
    return out;
}

bool StreamingAvailabilityPolicy::shouldRefresh(double now, std::optional<double> lastSuccess,
                                                std::optional<double> retryAfter, bool force) {
    if (force) return true;
    if (retryAfter && now < *retryAfter) return false;
    if (lastSuccess && now - *lastSuccess < refreshEvery) return false;
    return true;
}

std::optional<double> StreamingAvailabilityPolicy::retryDelay(const std::exception_ptr& error) {
    // The template argument is spelled out because the plain number would otherwise be deduced as
    // double, against delayOf's optional.
    return judged<std::optional<double>>(error, delayOf, 10'800.0);
}

ProviderKeyState StreamingAvailabilityPolicy::state(const std::exception_ptr& error) {
    return judged<ProviderKeyState>(error, stateOf, ProviderKeyState::serviceError);
}

std::string StreamingAvailabilityPolicy::monthKey(double instant) {
    auto calendar = unicode::ZoneCalendar::make("UTC", "en_US_POSIX");
    if (!calendar) return {};
    unicode::WallTime wall = calendar->wall(calendarInstant(instant));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d", wall.year, wall.month);
    return text;
}

int StreamingAvailabilityPolicy::requestsLeft(std::int64_t usedThisMonth, const std::optional<std::string>& usedMonth,
                                              double now) {
    // A count below zero is no count: it never raises the month's allowance.
    std::int64_t used = usedMonth && *usedMonth == monthKey(now) ? std::max<std::int64_t>(usedThisMonth, 0) : 0;
    // Compared in 64 bits before the cast, so a huge count gives 0 instead of wrapping; 120 used
    // leaves 180, and 300 leaves 0.
    return used <= monthlyRequestCeiling ? monthlyRequestCeiling - static_cast<int>(used) : 0;
}

}  // namespace orlen
