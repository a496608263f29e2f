#pragma once
// Library folders kept in memory: what was saved last is what loads, and the
// saves are counted.
#include <optional>
#include <string>

#include "Support/AppPaths.hpp"

namespace orlen::test {

struct MemoryRoots final : RootsStore {
    MemoryRoots() = default;
    explicit MemoryRoots(Roots initial) : stored(std::move(initial)) {}

    Roots load() override { return stored; }
    std::optional<std::string> save(const Roots& roots) override {
        stored = roots;
        ++saves;
        return std::nullopt;
    }

    Roots stored;
    int saves = 0;
};

}  // namespace orlen::test
