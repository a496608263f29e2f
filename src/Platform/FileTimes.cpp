/*
 * Hands utimensat the same whole second twice, for access and then modification, with the
 * nanoseconds at zero.
 */
#include "Platform/FileTimes.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace orlen {

int FileTimes::setBoth(const std::string& path, std::int64_t seconds) {
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace orlen
