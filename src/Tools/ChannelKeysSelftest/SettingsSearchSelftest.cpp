/*
 * Runs a search rule over fixed queries and compares the section ids it returns, then searches for
 * each section by its own title. The rule is a function from query to ids, so the real search is
 * wrapped to fit that shape and another can take its place.
 */
#include "ChannelKeysSelftest/SettingsSearchSelftest.hpp"

#include <utility>

#include "I18n/CaseMapping.hpp"

namespace orlen {

namespace {

std::string listed(const std::vector<std::string>& ids) {
    if (ids.empty()) return "nothing";
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

}  // namespace

std::vector<std::string> SettingsSearchSelftest::searchSelftest() {
    // The search yields pointers to sections. They are reduced to ids so that results can be
    // compared and printed.
    return searchSelftest([](std::string_view query) {
        std::vector<std::string> ids;
        for (const auto* section : shown(query)) ids.push_back(section->id);
        return ids;
    });
}

std::vector<std::string> SettingsSearchSelftest::searchSelftest(const Rule& rule) {
    // Built from all(), so a new section joins the expected result of a blank query without an
    // edit here.
    std::vector<std::string> every;
    for (const auto& section : all()) every.push_back(section.id);
    // Lists are compared in order, so a query with several hits must return them in the order of
    // all(). An empty list means the query must find nothing.
    const std::vector<std::pair<std::string, std::vector<std::string>>> fixtures{
        {"", every},
        {"   ", every},
        {"battery", {"remote"}},
        {"BATTERY", {"remote"}},
        {"dark", {"appearance"}},
        {"shortcut", {"keyboard"}},
        {"dropbox", {"folders"}},
        {"tmdb", {"film"}},
        {"passphrase", {"signins"}},
        {"sidebar", {"navigation"}},
        {"idle", {"navigation"}},
        {"quit", {"navigation"}},
        {"travel", {"navigation"}},
        {"remote", {"remote"}},
        {"profile", {}},
        {"silicon", {}},
        {"qqqq", {}},
    };
    std::vector<std::string> failures;
    for (const auto& [query, expected] : fixtures) {
        const auto got = rule(query);
        if (got != expected)
            failures.push_back("search \"" + query + "\" -> " + listed(got) + ", expected " + listed(expected));
    }
    // Lowercasing the title makes the rule ignore case, and looping over all() covers a new
    // section even before it has a fixture.
    for (const auto& section : all())
        if (rule(unicode::lower(section.title)).empty())
            failures.push_back("no query finds " + section.id + " by its own title");
    return failures;
}

}  // namespace orlen
