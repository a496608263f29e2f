#include "ChannelKeys/JumpRanking.hpp"

#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"

namespace orlen {

std::vector<int> JumpRanking::rank(const std::vector<Row>& rows, const std::string& query) {
    const std::string q = unicode::lower(Ascii::trim(query));
    std::vector<int> all;
    for (size_t i = 0; i < rows.size(); ++i) all.push_back(static_cast<int>(i));
    if (q.empty()) return all;

    std::vector<std::string> words;
    size_t start = 0;
    while (start <= q.size()) {
        size_t space = q.find(' ', start);
        if (space == std::string::npos) space = q.size();
        if (space > start) words.push_back(q.substr(start, space - start));
        start = space + 1;
    }

    std::vector<int> prefixed, others;
    for (int i : all) {
        const std::string title = unicode::lower(rows[i].title), detail = unicode::lower(rows[i].detail);
        bool keep = true;
        for (auto& w : words)
            if (title.find(w) == std::string::npos && detail.find(w) == std::string::npos) {
                keep = false;
                break;
            }
        if (!keep) continue;
        (title.rfind(q, 0) == 0 ? prefixed : others).push_back(i);
    }
    prefixed.insert(prefixed.end(), others.begin(), others.end());
    return prefixed;
}

std::vector<std::string> JumpRanking::selftest(const Rank& rank) {
    const std::vector<Row> rows = {
        {"Home", "Channel"}, {"Paramount+", "Channel"}, {"Disney+", "Channel"}, {"Apple TV", "Channel"}, {"HBO Max", "Channel"},
    };
    std::vector<std::string> failures;
    auto firstTitle = [&](const std::string& query) -> std::string {
        auto got = rank(rows, query);
        if (got.empty() || got.front() < 0 || got.front() >= static_cast<int>(rows.size())) return {};
        return rows[got.front()].title;
    };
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
