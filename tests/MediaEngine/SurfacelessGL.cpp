/*
 * Sets up desktop OpenGL through EGL without a window or surface and gives tests one RGBA8
 * framebuffer to draw into and read back. The constructor goes from display to context to
 * framebuffer, because each step needs the one before, and leaves the context current and the
 * buffer opaque black. GL calls act on the context current on the calling thread, so makeCurrent()
 * has to come before reading if another context took its place. hasPicture() then judges the bytes
 * that readPixels() returns.
 */
#include "MediaEngine/SurfacelessGL.hpp"

#include <stdexcept>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace orlen::test {

SurfacelessGL::SurfacelessGL(int width, int height) : width_(width), height_(height) {
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) throw std::runtime_error("no surfaceless EGL display");
    if (!eglInitialize(display, nullptr, nullptr)) throw std::runtime_error("eglInitialize failed");
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) throw std::runtime_error("eglBindAPI(OpenGL) failed");
    // A surface type of 0 asks for no kind of surface. Left out, EGL would default to configs that
    // support windows.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        throw std::runtime_error("no EGL config for OpenGL");
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) throw std::runtime_error("eglCreateContext failed");
    context_ = context;
    makeCurrent();
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("framebuffer incomplete");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
}

SurfacelessGL::~SurfacelessGL() {
    if (context_) {
        // GL objects can only be deleted with their context current. The context is released
        // afterwards, since EGL puts off destroying one that is still current.
        makeCurrent();
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (colour_) glDeleteRenderbuffers(1, &colour_);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    if (display_) eglTerminate(display_);
}

void SurfacelessGL::makeCurrent() {
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
        throw std::runtime_error("eglMakeCurrent failed");
}

std::vector<std::uint8_t> SurfacelessGL::readPixels() {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
    // A renderer may have left another framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFinish();
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::string SurfacelessGL::renderer() {
    const auto* text = glGetString(GL_RENDERER);
    return text ? reinterpret_cast<const char*>(text) : "";
}

bool hasPicture(const std::vector<std::uint8_t>& rgba, int threshold) {
    // Alpha is ignored, so opaque black is no picture. The comparison is strict: at the default
    // threshold a channel of 24 does not count and 25 does.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i] > threshold || rgba[i + 1] > threshold || rgba[i + 2] > threshold) return true;
    }
    return false;
}

}  // namespace orlen::test
