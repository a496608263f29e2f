#pragma once
// Whether the computer has a device OpenGL could be accelerated on: a DRM
// node (card*, renderD*) under dri/ or NVIDIA's control device. Without one,
// OpenGL runs in software (llvmpipe) on the processor.
#include <filesystem>

namespace orlen {

struct GraphicsDevice {
    // Looks in `devices` (a folder laid out as /dev is); false when it
    // cannot be read.
    static bool present(const std::filesystem::path& devices = "/dev");
};

}  // namespace orlen
