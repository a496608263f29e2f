#pragma once
// The sign-in generation: each sign-in attempt keeps the value begin() gave
// it and may store its result only while that value is still current, so a
// later sign-in or a sign-out always wins over an earlier attempt. Read and
// changed only under the kit's renewal lock.
#include <cstdint>

namespace marivone {

struct MarivoneAuthLedger {
    std::uint64_t current = 0;

    std::uint64_t begin() { return ++current; }
    void end() { ++current; }
    bool isCurrent(std::uint64_t attempt) const { return attempt == current; }
};

}  // namespace marivone
