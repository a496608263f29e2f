// The pictures' own OpenGL context: made on a thread of its own, used from
// others, on the test machine's software renderer (no display needed).
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>

#include "OrlenApp/QuickPlayer/QuickEGLContext.hpp"

namespace orlen {
namespace {

// Clears a small framebuffer of its own to `rgba` and reads one pixel back,
// with `context` current on the calling thread.
std::array<std::uint8_t, 4> clearAndRead(QuickEGLContext& context, std::array<float, 4> rgba) {
    std::array<std::uint8_t, 4> pixel{};
    context.makeCurrent();
    // Current for desktop OpenGL as this thread asks EGL, whatever API the
    // thread had bound (a new thread's is OpenGL ES).
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    GLuint renderbuffer = 0, framebuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glViewport(0, 0, 4, 4);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    context.clearCurrent();
    return pixel;
}

TEST(QuickEGLContext, APreparedContextIsTakenOnceAndDrawsOnAnyThread) {
    QuickEGLContext::prepare();
    QuickEGLContext::prepare();  // one is waiting: nothing more is started
    auto context = QuickEGLContext::takePrepared();
    ASSERT_TRUE(context);
    EXPECT_FALSE(QuickEGLContext::takePrepared()) << "the prepared context is handed out once";
    // First used on another thread than the one that made it, then here.
    std::array<std::uint8_t, 4> onWorker{};
    std::thread([&] { onWorker = clearAndRead(*context, {1, 0, 0, 1}); }).join();
    ASSERT_TRUE(context->ready()) << context->failure();
    EXPECT_EQ(context->failure(), "");
    EXPECT_EQ(onWorker, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(clearAndRead(*context, {0, 0, 1, 1}), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "cleared after use";
}

TEST(QuickEGLContext, SavedCurrentIsPutBack) {
    auto first = QuickEGLContext::make();
    auto second = QuickEGLContext::make();
    ASSERT_TRUE(first->ready()) << first->failure();
    ASSERT_TRUE(second->ready()) << second->failure();
    // Nothing current: putting back leaves nothing current.
    auto none = first->saveCurrent();
    first->makeCurrent();
    none();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    // Another context current: it is current again afterwards.
    second->makeCurrent();
    const EGLContext secondNative = eglGetCurrentContext();
    auto back = first->saveCurrent();
    first->makeCurrent();
    EXPECT_NE(eglGetCurrentContext(), secondNative);
    back();
    EXPECT_EQ(eglGetCurrentContext(), secondNative);
    second->clearCurrent();
    // Each draws into its own framebuffer.
    EXPECT_EQ(clearAndRead(*second, {0, 1, 0, 1}), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
}

// The web engine starts and ends EGL's surfaceless display of its own when
// the toolkit has no OpenGL; EGL keeps one such display for the process, and
// ending it ends every context on it. The player's context is not on it.
TEST(QuickEGLContext, AnotherPartEndingItsOwnDisplayLeavesTheContext) {
    auto context = QuickEGLContext::make();
    ASSERT_TRUE(context->ready()) << context->failure();
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    ASSERT_TRUE(getPlatformDisplay);
    EGLDisplay other = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_NE(other, EGL_NO_DISPLAY);
    EGLint major = 0, minor = 0;
    ASSERT_TRUE(eglInitialize(other, &major, &minor));
    ASSERT_TRUE(eglTerminate(other));
    EXPECT_EQ(clearAndRead(*context, {1, 1, 0, 1}), (std::array<std::uint8_t, 4>{255, 255, 0, 255}));
}

}  // namespace
}  // namespace orlen
