#include "Channels/ResourceFolder.hpp"

namespace orlen {
namespace fs = std::filesystem;

fs::path ResourceFolder::path() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path install = ec ? fs::current_path() : exe.parent_path().parent_path();
    return install / "share" / "orlen-player";
}

}  // namespace orlen
