/*
 * Judges by file names alone, without opening a device: NVIDIA's control node is tried first, then
 * the entries of dri/ until one matches.
 */
#include "Platform/GraphicsDevice.hpp"

#include <string>

namespace orlen {

bool GraphicsDevice::present(const std::filesystem::path& devices) {
    std::error_code error;
    if (std::filesystem::exists(devices / "nvidiactl", error)) return true;
    for (std::filesystem::directory_iterator it(devices / "dri", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("card") || name.starts_with("renderD")) return true;
    }
    return false;
}

}  // namespace orlen
