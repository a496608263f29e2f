// The Quick Player's snapshots: the nine states of the real controls drawn
// on this program's own X display (the canvas mapped in a plain window and
// drawn at twice its size), written as PNG files that are read back and
// probed; and the run's statuses and messages when drawing or writing fails.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/window.h>

#include "QuickPlayerSnapshot/QuickPlayerSnapshot.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

const char* const names[] = {"01-controls-playing",         "02-scrub-hover-preview",
                             "03-paused-with-speed-and-resume", "04-hud-skip-controls-hidden",
                             "05-hud-volume",                "06-end-play-again",
                             "07-cannot-play",               "08-playlist-narrow-window",
                             "09-controls-hidden"};

class QuickPlayerSnapshotRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        folder = test::freshFolder("quick-snapshot");
    }
    // Draws each canvas in a shown window of its own at twice its size.
    QuickPlayerSnapshot::Render render() {
        return [this](Gtk::Widget& canvas, int) -> std::optional<QuickPlayerSnapshot::Picture> {
            Gtk::Window window;
            window.set_decorated(false);
            window.set_child(canvas);
            window.set_visible(true);
            std::optional<QuickPlayerSnapshot::Picture> picture;
            if (MainQueue::runUntil([&] { return canvas.get_mapped(); }, test::waitCeiling) &&
                test::waitFrames(canvas.gobj())) {
                auto scratch = folder / "scratch.png";
                if (!qx::QXRender::png(scratch, canvas, 2)) {
                    std::ifstream in(scratch, std::ios::binary);
                    std::stringstream bytes;
                    bytes << in.rdbuf();
                    auto px = png(scratch);
                    picture = QuickPlayerSnapshot::Picture{px.width, px.height, bytes.str()};
                }
            }
            window.set_visible(false);
            window.unset_child();
            return picture;
        };
    }
    int snapshot(const std::filesystem::path& out, std::optional<std::filesystem::path> frame = std::nullopt) {
        stdoutText.str("");
        stderrText.str("");
        return QuickPlayerSnapshot::snapshot(out, frame, render(), stdoutText, stderrText);
    }
    static qx::QXPixels png(const std::filesystem::path& path) {
        return qx::QXPixels::readPng(path).value_or(qx::QXPixels{});
    }
    // The box of the pixels that differ between two pictures, above row `below`.
    struct Box {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        int width() const { return x1 - x0 + 1; }
        int height() const { return y1 - y0 + 1; }
    };
    static Box difference(const qx::QXPixels& a, const qx::QXPixels& b, int below) {
        Box box;
        for (int y = 0; y < std::min(below, a.height); ++y)
            for (int x = 0; x < a.width; ++x) {
                auto p = a.at(x, y), q = b.at(x, y);
                if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24) {
                    box.x0 = std::min(box.x0, x);
                    box.y0 = std::min(box.y0, y);
                    box.x1 = std::max(box.x1, x);
                    box.y1 = std::max(box.y1, y);
                }
            }
        return box;
    }
    // A square picture: a blue band over its top fifth, red below.
    std::filesystem::path squareFrame() {
        auto path = folder / "frame.png";
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 400, 400);
        guchar* px = gdk_pixbuf_get_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                guchar* p = px + y * stride + x * 3;
                p[0] = y < 80 ? 0 : 220;
                p[1] = 0;
                p[2] = y < 80 ? 220 : 0;
            }
        EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
        g_object_unref(pixbuf);
        return path;
    }
    std::filesystem::path folder;
    std::ostringstream stdoutText, stderrText;
};

TEST_F(QuickPlayerSnapshotRun, NineStatesOnTheGreyGradientThenOverAFrame) {
    auto out = folder / "shots";
    // A file already there is replaced.
    std::filesystem::create_directories(out);
    std::ofstream(out / "01-controls-playing.png") << "old";

    ASSERT_EQ(snapshot(out), 0) << stderrText.str();
    std::vector<std::string> lines;
    std::istringstream in(stdoutText.str());
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("wrote ")) lines.push_back(line);
    ASSERT_EQ(lines.size(), 9u) << stdoutText.str();
    for (std::size_t i = 0; i < 9; ++i) {
        const bool narrow = i == 7;
        auto path = out / (std::string(names[i]) + ".png");
        EXPECT_EQ(lines[i], "wrote " + path.string() + (narrow ? " 960x540" : " 2560x1440"));
        auto px = png(path);
        EXPECT_EQ(px.width, narrow ? 960 : 2560) << names[i];
    }

    // No frame: the gradient from light grey (top left) to dark grey.
    auto hidden = png(out / "09-controls-hidden.png");
    ASSERT_GT(hidden.width, 0);
    auto corner = hidden.at(2, 2), far = hidden.at(2557, 1437);
    EXPECT_NEAR(corner.r, 217, 6);
    EXPECT_NEAR(far.r, 89, 6);
    EXPECT_EQ(corner.r, corner.b);

    // State 02 differs from 01 above the pill by the small time-only bubble
    // (72 × 28 points at most, so 144 × 56 pixels).
    auto playing = png(out / "01-controls-playing.png");
    auto hover = png(out / "02-scrub-hover-preview.png");
    const int pillTop = 1440 - 2 * 20 - 2 * 76;
    auto bubble = difference(playing, hover, pillTop);
    ASSERT_GE(bubble.x1, 0) << "no bubble";
    EXPECT_LE(bubble.width(), 144);
    EXPECT_LE(bubble.height(), 56);
    EXPECT_GT(bubble.height(), 20);
    // The bubble is centred over 42 % of the bar (which spans most of the pill).
    EXPECT_NEAR((bubble.x0 + bubble.x1) / 2.0 / 2560, 0.42, 0.08);

    // Over a square frame: filled and cropped (the blue band is cut off the
    // top, nothing is letterboxed), and state 02 shows the large bubble.
    auto withFrame = folder / "framed";
    ASSERT_EQ(snapshot(withFrame, squareFrame()), 0) << stderrText.str();
    auto framed = png(withFrame / "09-controls-hidden.png");
    ASSERT_GT(framed.width, 0);
    for (auto [x, y] : {std::pair{2, 2}, std::pair{2557, 2}, std::pair{2, 1437}, std::pair{2557, 1437}}) {
        auto p = framed.at(x, y);
        EXPECT_GT(p.r, 200) << x << "," << y;
        EXPECT_LT(p.b, 30) << x << "," << y;
    }
    auto big = difference(png(withFrame / "01-controls-playing.png"), png(withFrame / "02-scrub-hover-preview.png"),
                          pillTop);
    EXPECT_GT(big.width(), 300);
    EXPECT_GT(big.height(), 200);

    if (const char* keep = std::getenv("ORLEN_KEEP_SHOTS")) {
        // The pictures as the user would look at them.
        std::filesystem::copy(out, std::filesystem::path(keep) / "quick-snapshots",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy(withFrame, std::filesystem::path(keep) / "quick-snapshots-framed",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    // A frame path that does not exist draws as no frame at all.
    auto missing = folder / "missing";
    ASSERT_EQ(snapshot(missing, folder / "no-such.png"), 0) << stderrText.str();
    EXPECT_NEAR(png(missing / "09-controls-hidden.png").at(2, 2).r, 217, 6);
}

TEST_F(QuickPlayerSnapshotRun, FailuresGiveTheirStatusAndMessage) {
    // A folder that cannot be made: the first write fails, nothing is written.
    auto blocker = folder / "file";
    std::ofstream(blocker) << "x";
    EXPECT_EQ(snapshot(blocker / "shots"), 3);
    EXPECT_TRUE(stderrText.str().starts_with("snapshot: ")) << stderrText.str();
    EXPECT_EQ(stdoutText.str(), "");

    // Nothing to draw with (no display): the first state cannot be rendered.
    std::ostringstream out, err;
    auto none = [](Gtk::Widget&, int) -> std::optional<QuickPlayerSnapshot::Picture> { return std::nullopt; };
    EXPECT_EQ(QuickPlayerSnapshot::snapshot(folder / "none", std::nullopt, none, out, err), 2);
    EXPECT_EQ(err.str(), "snapshot: could not render 01-controls-playing\n");
    EXPECT_EQ(out.str(), "");
    // A picture that cannot be encoded stops the run where it happens.
    int drawn = 0;
    auto third = [&](Gtk::Widget&, int) -> std::optional<QuickPlayerSnapshot::Picture> {
        return QuickPlayerSnapshot::Picture{2, 2, ++drawn == 3 ? "" : "png"};
    };
    std::ostringstream out3, err3;
    EXPECT_EQ(QuickPlayerSnapshot::snapshot(folder / "third", std::nullopt, third, out3, err3), 2);
    EXPECT_EQ(err3.str(), "snapshot: could not render 03-paused-with-speed-and-resume\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "third" / "02-scrub-hover-preview.png"));
}

}  // namespace
}  // namespace orlen
