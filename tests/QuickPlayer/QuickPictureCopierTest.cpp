// The copier's two pictures, written on its thread with a number in every
// pixel and shown on the main loop.
#include <atomic>
#include <cstdint>
#include <cstring>

#include <cairo.h>
#include <gtest/gtest.h>

#include "OrlenApp/QuickPlayer/QuickPictureCopier.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

constexpr int width = 64, height = 36;

// Whether every pixel of `surface` holds `value`; the value of the first.
std::uint32_t uniform(cairo_surface_t* surface, bool& whole) {
    auto* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::uint32_t first = 0;
    std::memcpy(&first, pixels, 4);
    whole = true;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, pixels + y * stride + x * 4, 4);
            if (pixel != first) whole = false;
        }
    }
    return first;
}

struct CopierTest : ::testing::Test {
    std::atomic<int> written{0}, missed{0}, readies{0};
    std::atomic<double> wait{1.0};
    std::unique_ptr<QuickPictureCopier> copier;

    void SetUp() override {
        copier = std::make_unique<QuickPictureCopier>(
            [this] {
                auto slot = copier->acquire(width, height, wait.load());
                if (!slot) {
                    ++missed;
                    return;
                }
                // Slowly, so that a frame reading it meanwhile would see it torn.
                std::uint32_t value = static_cast<std::uint32_t>(++written);
                for (int y = 0; y < slot.height; ++y)
                    for (int x = 0; x < slot.width; ++x)
                        std::memcpy(slot.pixels + y * slot.stride + x * 4, &value, 4);
                copier->publish();
            },
            [this] { ++readies; }, [](std::function<void()> fn) { MainQueue::post(std::move(fn)); });
    }
    // The copy under way reaches the copier through `copier`: the thread
    // ends before the pointer lets go.
    void TearDown() override {
        copier->stop();
        copier.reset();
    }

    bool publishedReaches(std::uint64_t count) {
        return MainQueue::runUntil([&] { return copier->published() >= count; }, orlen::test::loopWaitCeiling);
    }
};

TEST_F(CopierTest, PicturesKeepTheirOrderAndNoneIsWrittenWhileAFrameMayReadIt) {
    EXPECT_EQ(copier->show(), nullptr) << "nothing before the first picture";
    copier->want();
    ASSERT_TRUE(publishedReaches(1));
    ASSERT_TRUE(MainQueue::runUntil([&] { return readies.load() >= 1; }, 30)) << "the main loop hears of it";
    cairo_surface_t* first = copier->show();
    ASSERT_NE(first, nullptr);
    bool whole = false;
    EXPECT_EQ(uniform(first, whole), 1u);
    EXPECT_TRUE(whole);
    EXPECT_EQ(copier->shownSerial(), 1u);

    std::uint32_t last = 1;
    for (int round = 0; round < 20; ++round) {
        // Two pictures while one is shown: the second overwrites the first,
        // which no frame took, and never the shown one.
        for (int twice = 0; twice < 2; ++twice) {
            auto count = copier->published();
            copier->want();
            ASSERT_TRUE(publishedReaches(count + 1)) << "round " << round;
        }
        cairo_surface_t* shown = copier->show();
        ASSERT_NE(shown, nullptr);
        std::uint32_t value = uniform(shown, whole);
        EXPECT_TRUE(whole) << "round " << round;
        EXPECT_EQ(value, copier->published()) << "the newest finished picture is shown";
        EXPECT_GT(value, last) << "pictures keep their order";
        EXPECT_EQ(copier->shownSerial(), value);
        EXPECT_EQ(copier->show(), shown) << "nothing newer: the same picture again";
        last = value;

        // The picture shown before is retired until the frame is painted:
        // a new one waits (here: gives up after its wait) rather than write
        // into it, and the shown one keeps its pixels.
        wait = 0.05;
        int misses = missed;
        copier->want();
        ASSERT_TRUE(MainQueue::runUntil([&] { return missed.load() > misses; }, 30));
        EXPECT_EQ(uniform(shown, whole), value);
        EXPECT_TRUE(whole);
        wait = 1.0;
        copier->painted();
    }
    EXPECT_EQ(written.load(), static_cast<int>(copier->published()));
}

TEST_F(CopierTest, AWaitingPictureGoesOnOnceTheFrameIsPainted) {
    copier->want();
    ASSERT_TRUE(publishedReaches(1));
    copier->show();
    copier->want();
    ASSERT_TRUE(publishedReaches(2));
    copier->show();  // the first retires
    // No picture is free before the frame is painted; the painting frees
    // one well before the copier's wait would end.
    wait = 60.0;
    copier->want();
    copier->painted();
    ASSERT_TRUE(publishedReaches(3));
    EXPECT_EQ(missed.load(), 0);
}

TEST_F(CopierTest, JobsRunOnTheCopiersThreadInOrder) {
    std::vector<int> order;
    std::atomic<bool> offMain{true};
    for (int i = 0; i < 5; ++i)
        copier->run([&, i] {
            order.push_back(i);
            if (MainQueue::isMainThread() || !copier->onThread()) offMain = false;
        });
    std::atomic<bool> done{false};
    copier->run([&] { done = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return done.load(); }, 30));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(offMain.load());
    EXPECT_FALSE(copier->onThread());
}

}  // namespace
}  // namespace orlen
