#pragma once
// The Recently watched history as the Up Next benchmarks give it to the
// store: page titles as they come, no latest titles.
#include <string>
#include <vector>

#include "UpNext/WatchedTitles.hpp"

namespace orlen::bench {

struct NoHistory : WatchedTitles {
    std::string cleanTitle(const std::string& rawTitle, const Channel&) const override { return rawTitle; }
    std::vector<Entry> recentTitles() const override { return {}; }
};

}  // namespace orlen::bench
