#pragma once
// An OpenGL context without any display: Mesa's surfaceless EGL platform
// (llvmpipe on a machine without a GPU), current on the thread that made it,
// with a small framebuffer of its own to render into and read back.
#include <cstdint>
#include <string>
#include <vector>

namespace orlen::test {

class SurfacelessGL {
public:
    // Throws std::runtime_error naming the step that failed.
    SurfacelessGL(int width, int height);
    ~SurfacelessGL();
    SurfacelessGL(const SurfacelessGL&) = delete;
    SurfacelessGL& operator=(const SurfacelessGL&) = delete;

    void makeCurrent();
    unsigned framebuffer() const { return fbo_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The framebuffer's pixels, RGBA, bottom row first.
    std::vector<std::uint8_t> readPixels();
    std::string renderer();
    void* display() const { return display_; }
    void* context() const { return context_; }

private:
    int width_, height_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned fbo_ = 0;
    unsigned colour_ = 0;
};

// Whether any pixel has a colour channel above `threshold`.
bool hasPicture(const std::vector<std::uint8_t>& rgba, int threshold = 24);

}  // namespace orlen::test
