#pragma once
// Counts of library items as the library's views write them.
#include <cstdint>
#include <string>

namespace orlen {

struct Pluralize {
    // "1 item"; any other count is the number and " items" ("0 items", "12 items").
    static std::string items(std::int64_t count);
    // "1 album", else the number and " albums"; likewise artists and tracks.
    static std::string albums(std::int64_t count);
    static std::string artists(std::int64_t count);
    static std::string tracks(std::int64_t count);
};

}  // namespace orlen
