/*
 * Filters rows by the words of a case-folded query, then joins two lists, titles that begin with
 * the whole query and the rest, so that the callers' order survives within each.
 */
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
        // Doubled spaces give no empty word, which would match every row.
        if (space > start) words.push_back(q.substr(start, space - start));
        start = space + 1;
    }

    std::vector<int> prefixed, others;
    for (int i : all) {
        const std::string title = unicode::lower(rows[i].title), detail = unicode::lower(rows[i].detail);
        bool keep = true;
        // Words may match in different fields: "net tv" keeps a row with "net" in its title and
        // "tv" in its detail.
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

}  // namespace orlen
