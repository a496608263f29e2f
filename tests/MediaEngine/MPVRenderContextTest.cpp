// The render context on Mesa's surfaceless EGL: real frames read back from a
// small framebuffer, free() twice, and update handlers replaced while frames
// are announced.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "MediaEngine/MPVEngine.hpp"
#include "MediaEngine/MPVRenderContext.hpp"
#include "MediaEngine/SurfacelessGL.hpp"

#include <epoxy/gl.h>

namespace orlen {
namespace {

using test::engineMedia;

// Counts render updates; the test thread waits for the next one.
struct Updates {
    std::mutex lock;
    std::condition_variable wake;
    int count = 0;

    std::function<void()> handler() {
        return [this] {
            std::lock_guard guard(lock);
            ++count;
            wake.notify_all();
        };
    }
    bool waitBeyond(int seen, double ceiling = test::engineWaitCeiling) {
        std::unique_lock guard(lock);
        return wake.wait_for(guard, std::chrono::duration<double>(ceiling), [&] { return count > seen; });
    }
    int current() {
        std::lock_guard guard(lock);
        return count;
    }
};

std::shared_ptr<MPVEngine> renderEngine() {
    return MPVEngine::create(MPVEngine::VideoOutput::render, std::nullopt, "no", test::quietOptions());
}

// Renders announced frames until one shows a picture.
bool renderUntilPicture(MPVRenderContext& context, test::SurfacelessGL& gl, Updates& updates) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        int seen = updates.current();
        if (context.needsFrame()) {
            int rc = context.render(static_cast<int>(gl.framebuffer()), gl.width(), gl.height());
            if (rc < 0) return false;
            context.reportSwap();
            if (test::hasPicture(gl.readPixels())) return true;
        }
        if (!updates.waitBeyond(seen)) return false;
    }
    return false;
}

// A render context on an engine playing the long clip, its updates counted.
struct PlayingContext {
    test::SurfacelessGL gl{64, 36};
    std::shared_ptr<MPVEngine> engine = renderEngine();
    std::shared_ptr<MPVRenderContext> context = engine->makeOpenGLRenderContext(&MPVRenderContext::openGLProcAddress);
    Updates updates;
    PlayingContext() {
        context->setUpdateHandler(updates.handler());
        engine->load(MediaURL::file(engineMedia("long.mp4")), 0);
    }
};

TEST(MPVRenderContext, ResolverFindsGLFunctionsOfTheCurrentContext) {
    EXPECT_EQ(MPVRenderContext::openGLProcAddress(nullptr, nullptr), nullptr);
    // No context current: the process's own symbols.
    EXPECT_EQ(MPVRenderContext::openGLProcAddress(nullptr, "glNoSuchFunctionAtAll"), nullptr);
    test::SurfacelessGL gl(64, 36);
    EXPECT_EQ(MPVRenderContext::openGLProcAddress(nullptr, nullptr), nullptr);
    EXPECT_NE(MPVRenderContext::openGLProcAddress(nullptr, "glGetString"), nullptr);
    EXPECT_NE(MPVRenderContext::openGLProcAddress(nullptr, "glBindFramebuffer"), nullptr);
}

TEST(MPVRenderContext, FramesReadBackAndFreeTwice) {
    PlayingContext playing;
    auto& [gl, engine, context, updates] = playing;
    EXPECT_TRUE(renderUntilPicture(*context, gl, updates)) << "renderer " << gl.renderer();

    context->free();
    context->free();
    EXPECT_FALSE(context->isLive());
    EXPECT_FALSE(context->needsFrame());
    // A black framebuffer stays black: render after free() draws nothing.
    gl.makeCurrent();
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(context->render(static_cast<int>(gl.framebuffer()), gl.width(), gl.height()), 0);
    EXPECT_FALSE(test::hasPicture(gl.readPixels(), 0));
    context->reportSwap();
    // A handler set after free() is kept nowhere: nothing holds its capture.
    auto capture = std::make_shared<int>(0);
    context->setUpdateHandler([capture] {});
    EXPECT_EQ(capture.use_count(), 1);
}

// libmpv keeps its frame flag up until the frame is drawn and wakes the update
// handler for work of its own too: each frame is reported once, and the next
// one only after a draw.
TEST(MPVRenderContext, EachFrameIsReportedOnceUntilItIsDrawn) {
    PlayingContext playing;
    auto& [gl, engine, context, updates] = playing;
    auto nextFrame = [&] {
        while (true) {
            int seen = updates.current();
            if (context->needsFrame()) return true;
            if (!updates.waitBeyond(seen)) return false;
        }
    };
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(nextFrame()) << frame;
        EXPECT_FALSE(context->needsFrame()) << frame << ": the frame still waiting was reported again";
        ASSERT_GE(context->render(static_cast<int>(gl.framebuffer()), gl.width(), gl.height()), 0);
        context->reportSwap();
    }
    context->free();
}

TEST(MPVRenderContext, TheContextKeepsItsEngine) {
    test::SurfacelessGL gl(64, 36);
    auto engine = renderEngine();
    std::weak_ptr<MPVEngine> weak = engine;
    auto context = engine->makeOpenGLRenderContext(&MPVRenderContext::openGLProcAddress);
    engine.reset();
    EXPECT_FALSE(weak.expired());
    context->free();  // the last reference to the engine goes with it
    EXPECT_TRUE(weak.expired());
}

TEST(MPVRenderContext, ReplacingUpdateHandlersDuringPlayback) {
    test::SurfacelessGL gl(64, 36);
    auto engine = renderEngine();
    auto context = engine->makeOpenGLRenderContext(&MPVRenderContext::openGLProcAddress);
    Updates updates;
    std::atomic<int> stale{0};
    engine->load(MediaURL::file(engineMedia("long.mp4")), 0);
    std::weak_ptr<int> previous;
    for (int i = 0; i < 1000; ++i) {
        auto token = std::make_shared<int>(i);
        context->setUpdateHandler([token, &stale, &updates] {
            if (*token < 0) ++stale;
            updates.handler()();
        });
        // The context holds only the newest handler: the one before is gone.
        EXPECT_TRUE(previous.expired());
        previous = token;
        if (i % 50 == 0 && context->needsFrame()) {
            context->render(static_cast<int>(gl.framebuffer()), gl.width(), gl.height());
            context->reportSwap();
        }
    }
    EXPECT_TRUE(renderUntilPicture(*context, gl, updates));
    EXPECT_EQ(stale.load(), 0);
    context->free();
}

}  // namespace
}  // namespace orlen
