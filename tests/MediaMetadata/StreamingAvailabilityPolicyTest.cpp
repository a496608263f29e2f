/*
 * Exercises the rules around fetching streaming arrivals: how many pages to request, which
 * arrivals a calendar shows, when to refresh, how long to wait after a failure, and how many
 * requests a month has left. Paging runs against a scripted source that records its calls, so the
 * tests can compare the reported result with what was really asked. The other rules are called
 * with explicit instants and values, mostly as tables of cases. No test here uses the network or
 * the current time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <stdexcept>
#include <tuple>

#include "MediaMetadata/StreamingAvailabilityPolicy.hpp"
#include "support/EnvScope.hpp"

namespace orlen {
namespace {

using SA = StreamingAvailability;
using Policy = StreamingAvailabilityPolicy;
using Kinds = std::vector<std::pair<SA::ChangeKind, std::optional<double>>>;

// Builds an arrival from the few fields the policy tests vary. The service name repeats the
// service ID and fields not named here keep their defaults, so two arrivals differ only where a
// test makes them differ.
SA::Arrival arrivalOf(std::string show, std::int64_t timestamp, std::string title = "T", std::string service = "netflix",
                      SA::Access access = SA::Access::subscription, std::optional<std::string> addon = {}) {
    SA::Arrival a;
    a.showID = std::move(show);
    a.title = std::move(title);
    a.serviceID = std::move(service);
    a.serviceName = a.serviceID;
    a.access = access;
    a.addonName = std::move(addon);
    a.timestamp = timestamp;
    return a;
}

// Pages per kind in call order; each page's one arrival is named "<kind><n>".
// A page description is a cursor for "more after this" (an empty text for no cursor),
// none for the last page, or "!" to throw.
struct ScriptedSource {
    // What each kind answers, page by page. The last entry repeats when more calls come than there
    // are entries, and a kind without any entry throws when it is asked.
    std::map<SA::ChangeKind, std::vector<std::optional<std::string>>> pages;
    // One entry per call: kind, start instant and cursor, in the order they were made.
    std::vector<std::tuple<SA::ChangeKind, std::optional<double>, std::optional<std::string>>> calls;

    // The returned function holds a pointer to this source, so the source must outlive it.
    Policy::Fetch fetch() {
        return [this](SA::ChangeKind kind, std::optional<double> from, const std::optional<std::string>& cursor) {
            // Counted before this call is recorded, so n is 0 for the first call of a kind. The
            // arrival name uses n + 1, giving "upcoming1" first.
            std::size_t n = std::count_if(calls.begin(), calls.end(), [&](auto& c) { return std::get<0>(c) == kind; });
            // Recorded before a scripted throw, so a failed call is counted as well.
            calls.emplace_back(kind, from, cursor);
            auto& list = pages.at(kind);
            const auto& described = list.at(std::min(n, list.size() - 1));
            if (described == "!") throw SA::Err::http(500);
            SA::Page page;
            page.arrivals.push_back(arrivalOf(std::string(rawValue(kind)) + std::to_string(n + 1), 0));
            // An empty description still means more pages, but the next line sets no cursor for
            // it. That yields the contradictory page of the "more without a cursor" case.
            page.hasMore = described.has_value();
            if (described && !described->empty()) page.nextCursor = described;
            return page;
        };
    }
    std::vector<std::string> shows(const Policy::FetchResult& r) const {
        std::vector<std::string> out;
        for (auto& a : r.arrivals) out.push_back(a.showID);
        return out;
    }
};

const auto up = SA::ChangeKind::upcoming;
const auto fresh = SA::ChangeKind::new_;

TEST(StreamingAvailabilityFetchAll, PagesBudgetsCapsAndCursors) {
    using Specs = std::vector<std::optional<std::string>>;
    // Five different cursors, more than the page cap of 3, so it is the cap or the budget that
    // stops the reading and not the rule on repeated cursors.
    const Specs endless{"a", "b", "c", "d", "e"};
    struct Case {
        const char* name;
        Kinds kinds;
        int maxPages;
        int budget;
        Specs upcoming, fresh;
        int requests;
        bool complete;
        std::vector<std::string> shows;
    };
    // The budget is shared by the kinds in order, the cap applies to each kind. With a budget of 4
    // and a cap of 3, upcoming takes 3 requests and new gets the last one; new1 still announces
    // more, so the result is incomplete. A repeated cursor ends only its own kind: 2 upcoming
    // pages and 2 new pages make 4 requests. Asking for no kinds is complete with no request,
    // while having no budget for a kind is not.
    std::vector<Case> cases{
        {"no kinds", {}, 3, 6, {}, {}, 0, true, {}},
        {"no budget", {{up, {}}, {fresh, 1}}, 3, 0, {std::nullopt}, {std::nullopt}, 0, false, {}},
        {"a negative budget", {{up, {}}}, 3, -2, {std::nullopt}, {}, 0, false, {}},
        {"a negative page cap", {{up, {}}, {fresh, 1}}, -1, 6, {std::nullopt}, {std::nullopt}, 0, false, {}},
        {"one page each", {{up, {}}, {fresh, 1}}, 3, 6, {std::nullopt}, {std::nullopt}, 2, true, {"upcoming1", "new1"}},
        {"the cap ends a kind, the next is read", {{up, {}}, {fresh, 1}}, 3, 6, endless, {std::nullopt}, 4, false,
         {"upcoming1", "upcoming2", "upcoming3", "new1"}},
        {"the last page within the cap", {{up, {}}}, 3, 6, {"a", "b", std::nullopt}, {}, 3, true,
         {"upcoming1", "upcoming2", "upcoming3"}},
        {"a repeated cursor ends its kind", {{up, {}}, {fresh, 1}}, 3, 6, {"a", "a"}, {"a", std::nullopt}, 4, false,
         {"upcoming1", "upcoming2", "new1", "new2"}},
        {"more without a cursor", {{up, {}}, {fresh, 1}}, 3, 6, {""}, {std::nullopt}, 2, false,
         {"upcoming1", "new1"}},
        {"a budget of 4 over two kinds of 3", {{up, {}}, {fresh, 1}}, 3, 4, {"a", "b", std::nullopt},
         {"a", "b", std::nullopt}, 4, false, {"upcoming1", "upcoming2", "upcoming3", "new1"}},
        {"the budget ends mid-kind", {{up, {}}, {fresh, 1}}, 3, 2, endless, {std::nullopt}, 2, false,
         {"upcoming1", "upcoming2"}},
        {"the budget used up exactly by the last page", {{up, {}}}, 3, 1, {std::nullopt}, {}, 1, true,
         {"upcoming1"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each case, so page numbers and recorded calls start over.
        ScriptedSource source;
        source.pages[up] = c.upcoming;
        source.pages[fresh] = c.fresh;
        auto result = Policy::fetchAll(c.kinds, c.maxPages, c.budget, source.fetch());
        EXPECT_EQ(result.requests, c.requests);
        EXPECT_EQ(result.complete, c.complete);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(source.shows(result), c.shows);
        // Compares the reported count with the calls really made.
        EXPECT_EQ(source.calls.size(), static_cast<std::size_t>(c.requests));
    }
}

TEST(StreamingAvailabilityFetchAll, CursorsStartInstantsAndTheFirstErrorEndsIt) {
    ScriptedSource source;
    // The second upcoming page throws. The first page's arrival is kept, the failed request
    // counts, and the new kind is never asked.
    source.pages[up] = {"x", "!"};
    source.pages[fresh] = {std::nullopt};
    auto result = Policy::fetchAll({{up, std::nullopt}, {fresh, 1234.5}}, 3, 6, source.fetch());
    EXPECT_EQ(result.requests, 2);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(source.shows(result), std::vector<std::string>{"upcoming1"});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(Policy::state(result.error), ProviderKeyState::serviceError);
    ASSERT_EQ(source.calls.size(), 2u) << "the second kind is not read";
    EXPECT_EQ(source.calls[0], std::make_tuple(up, std::optional<double>{}, std::optional<std::string>{}));
    // The cursor of the first page comes back unchanged in the second call.
    EXPECT_EQ(source.calls[1], std::make_tuple(up, std::optional<double>{}, std::optional<std::string>{"x"}));

    ScriptedSource cursors;
    cursors.pages[up] = {"same", std::nullopt};
    cursors.pages[fresh] = {"same", std::nullopt};
    auto both = Policy::fetchAll({{up, std::nullopt}, {fresh, 1234.5}}, 3, 6, cursors.fetch());
    EXPECT_TRUE(both.complete) << "a cursor seen in another kind is new to this one";
    EXPECT_EQ(both.requests, 4);
    // The fourth call is the second page of the new kind: the start instant goes with later pages
    // too, not just the first.
    EXPECT_EQ(cursors.calls[3], std::make_tuple(fresh, std::optional<double>{1234.5}, std::optional<std::string>{"same"}));

    // An exception of a foreign type is caught as well, counted as a request, and given the
    // general delay of 10,800 s, which is 3 hours.
    auto other = Policy::fetchAll({{up, std::nullopt}}, 3, 6, [](auto, auto, auto&) -> SA::Page {
        throw std::runtime_error("not the client's");
    });
    EXPECT_EQ(other.requests, 1);
    EXPECT_EQ(Policy::retryDelay(other.error), 10'800.0);
}

TEST(StreamingAvailabilityCalendar, IncludedDuplicatesAndOrder) {
    using Access = SA::Access;
    // The order is by time, then title, then service. At instant 20 "Buy me" comes first, then the
    // three spellings of Café by service (disney, hulu, netflix), then "Free" and "Rent me". The
    // second "a" has the earliest time of all, yet it is gone: duplicates are settled by list
    // order before sorting. The two "b" rows differ in their add-on, so both stay.
    std::vector<SA::Arrival> list{
        arrivalOf("a", 30, "Zed"),
        arrivalOf("b", 10, "Film", "prime", Access::addon, "Starz"),
        arrivalOf("b", 10, "Film", "prime", Access::addon, "Max"),
        arrivalOf("c", 20, "Rent me", "apple", Access::rent),
        arrivalOf("d", 20, "Buy me", "apple", Access::buy),
        arrivalOf("e", 20, "Free", "tubi", Access::free),
        arrivalOf("a", 5, "Zed again"),  // the same film, service and offer: the first stays
        arrivalOf("f", 20, "Caf\u00E9", "netflix"),
        arrivalOf("g", 20, "Cafe\u0301", "hulu"),  // canonically equal to the one above: the service decides
        arrivalOf("h", 20, "Cafe\u0301", "disney"),
    };
    auto names = [](const std::vector<SA::Arrival>& arrivals) {
        std::vector<std::string> out;
        for (auto& a : arrivals) out.push_back(a.showID + (a.addonName ? ":" + *a.addonName : ""));
        return out;
    };
    EXPECT_EQ(names(Policy::calendar(list, false)),
              (std::vector<std::string>{"b:Starz", "b:Max", "d", "h", "g", "f", "e", "c", "a"}));
    // With true, only subscription and free offers remain; add-on, rent and buy go.
    EXPECT_EQ(names(Policy::calendar(list, true)), (std::vector<std::string>{"h", "g", "f", "e", "a"}));
    EXPECT_TRUE(Policy::calendar({}, true).empty());

    // Time, title and service are all equal, so only a stable sort keeps x, y, z.
    std::vector<SA::Arrival> ties{arrivalOf("x", 1, "Same"), arrivalOf("y", 1, "Same"), arrivalOf("z", 1, "Same")};
    EXPECT_EQ(names(Policy::calendar(ties, true)), (std::vector<std::string>{"x", "y", "z"})) << "stable";
}

TEST(StreamingAvailabilityRefresh, WhenToRefreshAndHowLongToWait) {
    const double now = 1'700'000'000;
    struct Case {
        const char* name;
        std::optional<double> lastSuccess, retryAfter;
        bool force, refresh;
    };
    // Both limits are inclusive: a refresh is due exactly at the retry instant and exactly 86,400
    // s after the last success. A success in the future has a negative age, which is less than a
    // day, so it waits. Force overrides the retry instant.
    std::vector<Case> cases{
        {"never refreshed", {}, {}, false, true},
        {"forced through a retry instant", {}, now + 60, true, true},
        {"before the retry instant", {}, now + 1, false, false},
        {"at the retry instant", {}, now, false, true},
        {"a day ago", now - 86'400, {}, false, true},
        {"a second less than a day ago", now - 86'399, {}, false, false},
        {"a success in the future", now + 10, {}, false, false},
        {"a day ago but before the retry instant", now - 90'000, now + 5, false, false},
    };
    for (auto& c : cases) EXPECT_EQ(Policy::shouldRefresh(now, c.lastSuccess, c.retryAfter, c.force), c.refresh) << c.name;

    // Taking the error by its own type keeps that type inside the exception pointer, which the
    // policy needs to tell failures apart.
    auto of = [](auto error) { return std::make_exception_ptr(error); };
    // A requested pause has a floor of 60 s: 5 becomes 60, while 120 stays. Quota and refused keys
    // wait a day, other failures 3 hours, and a missing key gives no delay at all.
    std::vector<std::tuple<std::exception_ptr, std::optional<double>, ProviderKeyState>> failures{
        {of(SA::noKeyError()), std::nullopt, ProviderKeyState::missing},
        {of(SA::quotaError()), 86'400.0, ProviderKeyState::quotaUsed},
        {of(SA::Err::http(401)), 86'400.0, ProviderKeyState::invalid},
        {of(SA::Err::http(403)), 86'400.0, ProviderKeyState::invalid},
        {of(SA::Err::http(404)), 10'800.0, ProviderKeyState::serviceError},
        {of(SA::Err::http(500)), 10'800.0, ProviderKeyState::serviceError},
        {of(SA::rateLimitedError(5)), 60.0, ProviderKeyState::rateLimited},
        {of(SA::rateLimitedError(120)), 120.0, ProviderKeyState::rateLimited},
        {of(SA::Err::network("timed out")), 10'800.0, ProviderKeyState::offline},
        {of(SA::Err::decode("x")), 10'800.0, ProviderKeyState::serviceError},
        {of(std::runtime_error("other")), 10'800.0, ProviderKeyState::serviceError},
    };
    for (auto& [error, delay, state] : failures) {
        EXPECT_EQ(Policy::retryDelay(error), delay);
        EXPECT_EQ(Policy::state(error), state);
    }
}

TEST(StreamingAvailabilityMonths, KeysInUTCAndTheRequestsLeft) {
    const double lateJanuary = 1'706'743'800;  // 2024-01-31 23:30 UTC, February in Auckland
    {
        test::EnvScope zone("TZ", "Pacific/Auckland");
        // The C library has to reread TZ after the change; otherwise a month computed in local
        // time could go unnoticed here.
        tzset();
        EXPECT_EQ(Policy::monthKey(lateJanuary), "2024-01");
        // 1,800 s after 23:30 is exactly midnight UTC, the first instant of February.
        EXPECT_EQ(Policy::monthKey(lateJanuary + 1800), "2024-02");
    }
    // Run after the scope has ended, so that the Auckland zone does not linger in the C library.
    tzset();
    EXPECT_EQ(Policy::monthKey(0), "1970-01");
    // One second before the epoch needs rounding down; rounding toward zero would give January
    // 1970.
    EXPECT_EQ(Policy::monthKey(-1), "1969-12");

    struct Case {
        std::int64_t used;
        std::optional<std::string> month;
        int left;
    };
    // The count holds only for the month it was stored with, so 299 used in 2023-12 leaves the
    // full 300 in 2024-01. The result stays within 0 and 300: 350 used gives 0, and -5 gives 300.
    std::vector<Case> cases{{120, std::nullopt, 300}, {299, "2023-12", 300}, {299, "2024-01", 1},
                            {300, "2024-01", 0},      {350, "2024-01", 0},    {0, "2024-01", 300},
                            {-5, "2024-01", 300}};
    for (auto& c : cases) EXPECT_EQ(Policy::requestsLeft(c.used, c.month, lateJanuary), c.left) << c.used;
}

}  // namespace
}  // namespace orlen
