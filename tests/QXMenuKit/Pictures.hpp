#pragma once
// Pictures the kit tests render: written into the test's own folder, and kept
// in ORLEN_TEST_PICTURES (when set) for a person to look at.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestEnv.hpp"

namespace qx::test {

inline std::filesystem::path picturePath(const std::string& name) {
    static const std::filesystem::path folder = orlen::test::freshFolder("pictures");
    return folder / name;
}

inline void keepPicture(const std::filesystem::path& path) {
    const char* keep = std::getenv("ORLEN_TEST_PICTURES");
    if (!keep || !*keep) return;
    std::filesystem::create_directories(keep);
    std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace qx::test
