/*
 * Runs a ranking function over five fixed rows and turns each broken expectation into one text
 * line, so an empty result means the ranking held. The ranking under test is the one passed in,
 * and its answer is read as row indices, best match first.
 */
#include "ChannelKeysSelftest/JumpRankingSelftest.hpp"

namespace orlen {

std::vector<std::string> JumpRankingSelftest::selftest(const Rank& rank) {
    const std::vector<Row> rows = {
        {"Home", "Channel"}, {"Paramount+", "Channel"}, {"Disney+", "Channel"}, {"Apple TV", "Channel"}, {"HBO Max", "Channel"},
    };
    std::vector<std::string> failures;
    auto firstTitle = [&](const std::string& query) -> std::string {
        auto got = rank(rows, query);
        // An index outside the rows counts as no match, so a faulty ranking gives a failure line
        // instead of a read past the end.
        if (got.empty() || got.front() < 0 || got.front() >= static_cast<int>(rows.size())) return {};
        return rows[got.front()].title;
    };
    // Order counts too: all five rows with two of them swapped is a failure.
    auto keepsAll = [&](const std::string& query) { return rank(rows, query) == std::vector<int>{0, 1, 2, 3, 4}; };

    if (firstTitle("dis") != "Disney+") failures.push_back("jump: 'dis' did not put Disney+ first");
    if (firstTitle("tv") != "Apple TV") failures.push_back("jump: 'tv' did not find Apple TV");
    if (!rank(rows, "plus").empty()) failures.push_back("jump: matched a word in no title");
    if (!keepsAll("")) failures.push_back("jump: an empty query hid rows");
    if (!keepsAll("channel")) failures.push_back("jump: the detail word did not match");
    if (firstTitle("hb") != "HBO Max") failures.push_back("jump: prefix did not rank first");
    return failures;
}

}  // namespace orlen
