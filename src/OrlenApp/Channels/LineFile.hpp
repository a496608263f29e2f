#pragma once
// Small append-only text files (the key events log, the open-times report):
// a line is appended to a regular file of this user opened without following
// links; a missing file is written whole and atomically (0600). A file grown
// past its cap is moved to "<name>.old" (replacing an older one) first.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orlen {

struct LineFile {
    // False when the line could not be written (the caller ignores it).
    static bool append(const std::filesystem::path& path, std::string_view line, std::uintmax_t cap = 0);
};

}  // namespace orlen
