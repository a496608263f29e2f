#pragma once
// A file's access and modification times, set by path on the wall clock
// (seconds since the epoch), a final link not followed.
#include <cstdint>
#include <string>

namespace orlen {

struct FileTimes {
    // Sets both times of `path` to `seconds`: 0 or the errno.
    static int setBoth(const std::string& path, std::int64_t seconds);
};

}  // namespace orlen
