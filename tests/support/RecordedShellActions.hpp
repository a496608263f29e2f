#pragma once
// The library actions a test hands its shell state: each one asked for is
// recorded ("watched <id>", "unwatched <id>", "attention").
#include <string>
#include <vector>

#include "MediaShell/ShellState.hpp"

namespace orlen::test {

struct RecordedShellActions final : ShellActions {
    std::vector<std::string> asked;
    void markWatched(const UnifiedItem& item) override { asked.push_back("watched " + item.entry.id); }
    void markUnwatched(const UnifiedItem& item) override { asked.push_back("unwatched " + item.entry.id); }
    void openAttention() override { asked.push_back("attention"); }
};

}  // namespace orlen::test
