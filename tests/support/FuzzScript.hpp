#pragma once
// A libFuzzer input read as a script: one byte at a time, zeros once it runs
// out (a script cut short still ends cleanly). Header-only, for the fuzz
// targets, which include it by its path.
#include <cstddef>
#include <cstdint>

namespace orlen::test {

struct FuzzScript {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool done() const { return at >= size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

}  // namespace orlen::test
