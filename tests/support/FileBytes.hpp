#pragma once
// A whole file's bytes ("" when it cannot be read), a file written whole
// (its folders made) with a mode, and an entry's permission bits.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>

namespace orlen::test {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A read that fails midway throws from the stream buffer itself (a
    // /proc entry of a process that has just ended answers ESRCH).
    try {
        return {std::istreambuf_iterator<char>(in), {}};
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

inline void writeFile(const std::filesystem::path& p, const std::string& text,
                      std::filesystem::perms mode = std::filesystem::perms(0644)) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    std::filesystem::permissions(p, mode);
}

// The permission bits (07777) of the entry itself (a link is not
// followed); 0 when it is not there.
inline unsigned modeOf(const std::filesystem::path& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace orlen::test
