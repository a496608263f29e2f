#pragma once
// A whole file's bytes ("" when it cannot be read), and a file written whole
// (its folders made) with a mode.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orlen::test {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const std::filesystem::path& p, const std::string& text,
                      std::filesystem::perms mode = std::filesystem::perms(0644)) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    std::filesystem::permissions(p, mode);
}

}  // namespace orlen::test
