#pragma once
// libmpv's OpenGL render API: a video surface draws the engine's current frame
// into a framebuffer of its own. The only code that calls libmpv's render
// functions. Every operation takes the context's lock; the caller makes its
// OpenGL context current around creation, render(), reportSwap() and free().
//
// The context keeps its engine alive, so the engine cannot be destroyed under
// it. Freeing needs the OpenGL context current, which a destructor cannot
// know: the owner calls free() while it is. A context dropped without free()
// keeps its engine (and libmpv's render context) for the rest of the process
// rather than freeing either without OpenGL, and logs that it did.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

struct mpv_handle;
struct mpv_render_context;

namespace orlen {

class MPVEngine;
struct CallbackBox;

class MPVRenderContext {
public:
    using GetProcAddress = void* (*)(void* context, const char* name);

    // The address of the named OpenGL function in the current context: EGL's
    // resolver when an EGL context is current, GLX's under GLX, else the
    // process's symbols; null for a null or unknown name.
    static void* openGLProcAddress(void* context, const char* name);

    // Made by MPVEngine::makeOpenGLRenderContext(); throws EngineError.
    static std::shared_ptr<MPVRenderContext> make(std::shared_ptr<MPVEngine> engine, mpv_handle* handle,
                                                  GetProcAddress getProcAddress);
    ~MPVRenderContext();
    MPVRenderContext(const MPVRenderContext&) = delete;
    MPVRenderContext& operator=(const MPVRenderContext&) = delete;

    // True when libmpv has a new frame to draw: once for each frame, until
    // render() draws it.
    bool needsFrame();
    // Draws the current frame into framebuffer `fbo`; libmpv's result
    // (negative on failure), 0 without drawing after free(). `flipY`: the
    // picture upright as OpenGL shows a framebuffer (its bottom row first in
    // memory); without it the top row comes first, as a read-back image
    // wants it.
    std::int32_t render(int fbo, int width, int height, bool flipY = true);
    // The frame's timing alone, and the dropping it decides, without drawing
    // or uploading anything: for a surface nobody sees. The next render()
    // draws the frame that is current by then.
    std::int32_t pass(int fbo, int width, int height);
    // Tells libmpv the drawn frame was shown.
    void reportSwap();
    // `handler` runs on libmpv's thread whenever a new frame may be due. The
    // new handler is registered before the old one is released; after free()
    // it is dropped.
    void setUpdateHandler(std::function<void()> handler);
    // Releases libmpv's render context; later calls do nothing.
    void free();
    bool isLive();

private:
    std::int32_t renderFrame(int fbo, int width, int height, bool flipY, bool skipDrawing);
    MPVRenderContext() = default;
    mpv_render_context* rctx_ = nullptr;
    std::mutex lock_;
    std::shared_ptr<CallbackBox> updateBox_;
    std::shared_ptr<MPVEngine> engine_;
    bool reported_ = false;  // the frame pending now was reported by needsFrame()
};

}  // namespace orlen
