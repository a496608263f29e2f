#pragma once
// A file's permission bits (0 when it cannot be read).
#include <sys/stat.h>

#include <filesystem>

namespace orlen::test {

inline unsigned fileMode(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace orlen::test
