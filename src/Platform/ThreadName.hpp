#pragma once
// The name the system shows for a thread (top, ps, debuggers).
#include <string_view>

namespace orlen {

struct ThreadName {
    // Names the calling thread. Linux keeps at most 15 bytes: a longer name
    // keeps its end, which tells the most. The main thread keeps the
    // program's name: called there, this does nothing.
    static void set(std::string_view name);
};

}  // namespace orlen
