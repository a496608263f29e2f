// bench_engine_firstframe CLIP: the Quick Player's engine as it starts for a
// file (its base options, no sound device), rendering through surfaceless EGL
// into a small framebuffer; prints "first video frame rendered" once libmpv's
// first frame is drawn, then ends.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "MediaEngine/MPVRenderContext.hpp"
#include "MediaEngine/SurfacelessGL.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_engine_firstframe CLIP\n");
        return 2;
    }
    using namespace orlen;
    test::SurfacelessGL gl(64, 36);
    auto options = QuickPlayerEngine::baseOptions(100);
    options.emplace_back("ao", "null");
    auto engine = QuickPlayerEngine::make(options);
    auto context = engine->makeOpenGLRenderContext(&MPVRenderContext::openGLProcAddress);
    std::mutex lock;
    std::condition_variable wake;
    bool due = false;
    context->setUpdateHandler([&] {
        std::lock_guard guard(lock);
        due = true;
        wake.notify_all();
    });
    QuickPlayerEngine::prepare(*engine, false);
    QuickPlayerEngine::load(*engine, {{MediaURL::file(argv[1]), std::nullopt}});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 1;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::unique_lock guard(lock);
            wake.wait_until(guard, deadline, [&] { return due; });
            due = false;
        }
        if (context->needsFrame()) {
            if (context->render(static_cast<int>(gl.framebuffer()), gl.width(), gl.height()) >= 0) {
                context->reportSwap();
                std::printf("first video frame rendered\n");
                std::fflush(stdout);
                status = 0;
                break;
            }
        }
    }
    context->free();
    return status;
}
