/*
 * Climbs two levels from the running executable to the install folder, or starts from the current
 * folder when the executable's path is unknown.
 */
#include "Channels/ResourceFolder.hpp"

#include "Platform/Process.hpp"

namespace orlen {
namespace fs = std::filesystem;

fs::path ResourceFolder::path() {
    auto exe = Process::executablePath();
    fs::path install = exe ? fs::path(*exe).parent_path().parent_path() : fs::current_path();
    return install / "share" / "orlen-player";
}

}  // namespace orlen
