/*
 * Draws a libmpv core's video into OpenGL framebuffers supplied by the caller. Update callbacks
 * from libmpv prompt the owner to ask needsFrame(), then render() or pass() takes the frame, and
 * reportSwap() follows once it is shown. A non-null rctx_ marks the context as live; free() clears
 * it under the lock that the other operations take, after which they do nothing. The engine
 * reference is held alongside it because libmpv's render context must be freed before the core it
 * belongs to.
 */
#include "MediaEngine/MPVRenderContext.hpp"

#include <string>
#include <utility>

#include <EGL/egl.h>
#include <GL/glx.h>
#include <mpv/render_gl.h>

#include "MediaEngine/CallbackBox.hpp"
#include "MediaEngine/EngineError.hpp"
#include "MediaEngine/MPVEngine.hpp"
#include "Platform/Log.hpp"
#include "Platform/SharedLibrary.hpp"

namespace orlen {

void* MPVRenderContext::openGLProcAddress(void*, const char* name) {
    if (!name) return nullptr;
    void* address = nullptr;
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        address = reinterpret_cast<void*>(eglGetProcAddress(name));
    } else if (glXGetCurrentContext()) {
        address = reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    }
    // Some resolvers return null for core functions and answer only for extensions, so the
    // process's own symbols are tried last, also when neither kind of context is current.
    if (!address) address = SharedLibrary::processSymbol(name);
    return address;
}

std::shared_ptr<MPVRenderContext> MPVRenderContext::make(std::shared_ptr<MPVEngine> engine, mpv_handle* handle,
                                                         GetProcAddress getProcAddress) {
    std::shared_ptr<MPVRenderContext> context(new MPVRenderContext());
    // Render parameters take a non-const pointer, so the literal is copied into a writable string.
    // It and the locals below need to live only until the create call returns.
    std::string api = MPV_RENDER_API_TYPE_OPENGL;
    mpv_opengl_init_params init{getProcAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, api.data()},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* rctx = nullptr;
    int rc = mpv_render_context_create(&rctx, handle, params);
    if (rc < 0 || !rctx) throw EngineError::initFailed(rc);
    // Set only after success: on a throw rctx_ is still null and the destructor passes quietly,
    // while the engine reference is released with the parameter.
    context->rctx_ = rctx;
    context->engine_ = std::move(engine);
    return context;
}

MPVRenderContext::~MPVRenderContext() {
    if (!rctx_) return;
    Log::line("MPVRenderContext: dropped without free(); its engine stays for the rest of the process");
    // Neither libmpv's render context nor the engine under it may go without
    // the OpenGL context current: both are kept on purpose.
    new std::shared_ptr<MPVEngine>(std::move(engine_));
    new std::shared_ptr<CallbackBox>(std::move(updateBox_));
}

bool MPVRenderContext::needsFrame() {
    std::lock_guard guard(lock_);
    if (!rctx_) return false;
    // libmpv's frame flag stays up until the frame is rendered, and libmpv
    // also wakes the update handler for work of its own: a frame already
    // reported is not new again.
    if ((mpv_render_context_update(rctx_) & MPV_RENDER_UPDATE_FRAME) == 0) {
        reported_ = false;
        return false;
    }
    // True the first time and false on repeated calls for the same pending frame; render() or
    // pass() clears the mark, and so does an update without the frame flag.
    return !std::exchange(reported_, true);
}

std::int32_t MPVRenderContext::render(int fbo, int width, int height, bool flipY) {
    return renderFrame(fbo, width, height, flipY, false);
}

std::int32_t MPVRenderContext::pass(int fbo, int width, int height) { return renderFrame(fbo, width, height, true, true); }

std::int32_t MPVRenderContext::renderFrame(int fbo, int width, int height, bool flipY, bool skipDrawing) {
    std::lock_guard guard(lock_);
    if (!rctx_) return 0;
    // Cleared before drawing, so the next frame libmpv flags is reported as new.
    reported_ = false;
    // The last field, the framebuffer's internal format, is 0 for unknown.
    mpv_opengl_fbo target{fbo, width, height, 0};
    int flip = flipY ? 1 : 0;
    int skip = skipDrawing ? 1 : 0;
    // With 0 the call does not sleep until the frame's display time, which would hold both the
    // drawing thread and lock_.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv_render_context_render(rctx_, params);
}

void MPVRenderContext::reportSwap() {
    std::lock_guard guard(lock_);
    if (rctx_) mpv_render_context_report_swap(rctx_);
}

// The handler must not call libmpv itself; it should pass the news to the drawing thread, which
// then asks needsFrame().
void MPVRenderContext::setUpdateHandler(std::function<void()> handler) {
    std::lock_guard guard(lock_);
    if (!rctx_) return;
    auto box = std::make_shared<CallbackBox>(CallbackBox{std::move(handler)});
    mpv_render_context_set_update_callback(rctx_, &CallbackBox::trampoline, box.get());
    auto previous = std::exchange(updateBox_, std::move(box));
    previous.reset();
}

void MPVRenderContext::free() {
    // Locals are destroyed in reverse order, so the guard unlocks before this reference goes;
    // shutting down the core can take a while and should not happen under lock_.
    std::shared_ptr<MPVEngine> engine;  // released after the lock, perhaps the engine's last reference
    std::lock_guard guard(lock_);
    if (rctx_) {
        // The callback is removed before the box it points to is released, and the render context
        // is freed before the engine reference is dropped.
        mpv_render_context_set_update_callback(rctx_, nullptr, nullptr);
        mpv_render_context_free(rctx_);
        rctx_ = nullptr;
    }
    updateBox_.reset();
    engine = std::move(engine_);
}

bool MPVRenderContext::isLive() {
    std::lock_guard guard(lock_);
    return rctx_ != nullptr;
}

}  // namespace orlen
