#pragma once
// Which rows the jump palette shows for a typed query, and in what order: the
// callers' own order, with rows whose title begins with the query lifted first.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orlen {

struct JumpRanking {
    struct Row {
        std::string title;   // what the row is called
        std::string detail;  // its second line
    };

    // Indices of the rows to show, in display order.
    static std::vector<int> rank(const std::vector<Row>& rows, const std::string& query);

    using Rank = std::function<std::vector<int>(const std::vector<Row>&, const std::string&)>;
};

}  // namespace orlen
