// The shelf's review picture: the sample's four entries, the sheet written as
// a PNG of both palettes, and the blank-frame guard that writes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Library/ShelfPreview.hpp"
#include "LibraryFixture.hpp"
#include "MediaShell/Palette.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

// A frame of `colors` vertical bands, each a distinct grey.
qx::QXPixels bands(int colors, int width = 200, int height = 100) {
    qx::QXPixels f;
    f.width = width;
    f.height = height;
    f.rgba.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &f.rgba[(std::size_t(y) * width + x) * 4];
            const auto v = std::uint8_t(40 * (x * colors / width) + 10);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return f;
}

TEST(ShelfPreview, RendersTheSampleShelfInBothPalettes) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    auto folder = test::freshFolder("shelf-preview");
    const auto out = folder / "shelf.png";
    auto titles = ShelfPreview::renderPNG(out.string());
    EXPECT_EQ(titles, (std::vector<std::string>{"The Bear", "Doctor Who (2005)", "His Girl Friday (1940)",
                                                "TEST - Sample Film (Orlen lab)"}));
    auto png = qx::QXPixels::readPng(out);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, ShelfPreview::width);
    EXPECT_EQ(png->height, ShelfPreview::height);
    EXPECT_GE(ShelfPreview::distinctColors(*png), 4u);
    // The light half on the left, the dark on the right, each on its background.
    auto near = [](qx::QXPixels::Pixel p, const RGB& c) {
        return std::abs(p.r - int(c.r * 255 + 0.5)) <= 2 && std::abs(p.g - int(c.g * 255 + 0.5)) <= 2 &&
               std::abs(p.b - int(c.b * 255 + 0.5)) <= 2;
    };
    EXPECT_TRUE(near(png->at(5, 350), Palette::light().background));
    EXPECT_TRUE(near(png->at(785, 350), Palette::dark().background));
    // The shots' folder is made by whichever test writes there first.
    fs::copy_file(out, test::shots() / "shelf-preview.png", fs::copy_options::overwrite_existing);
    fs::remove_all(folder);
}

TEST(ShelfPreview, BlankFramesAreRefusedAndNothingIsWritten) {
    auto folder = test::freshFolder("shelf-preview-guard");
    const auto out = folder / "shelf.png";
    {
        std::ofstream(out) << "earlier";
    }
    struct Row {
        int colors;
        bool passes;
    };
    for (auto [colors, passes] : {Row{1, false}, Row{3, false}, Row{4, true}}) {
        SCOPED_TRACE(colors);
        if (passes) {
            EXPECT_NO_THROW(ShelfPreview::writeChecked(bands(colors), out.string()));
            EXPECT_EQ(qx::QXPixels::readPng(out)->width, 200);
            continue;
        }
        try {
            ShelfPreview::writeChecked(bands(colors), out.string());
            ADD_FAILURE() << "accepted";
        } catch (const ShelfPreview::Err& e) {
            EXPECT_EQ(e.kind(), ShelfPreview::Err::Kind::blank);
            EXPECT_EQ(std::string(e.what()), "NOT MEASURED: the bitmap holds " + std::to_string(colors) +
                                                 " distinct colors, which is a blank frame");
        }
        EXPECT_EQ(test::slurp(out), "earlier");
    }
    // Four pixels or fewer on a side: nothing sampled.
    EXPECT_EQ(ShelfPreview::distinctColors(bands(4, 4, 100)), 0u);
    try {
        ShelfPreview::writeChecked(qx::QXPixels{}, out.string());
        ADD_FAILURE() << "an empty frame was accepted";
    } catch (const ShelfPreview::Err& e) {
        EXPECT_STREQ(e.what(), "NOT MEASURED: GTK gave no texture");
    }
    // A folder that is not there is not made; the write's error comes back.
    EXPECT_THROW(ShelfPreview::writeChecked(bands(4), (folder / "missing" / "shelf.png").string()),
                 fs::filesystem_error);
    EXPECT_FALSE(fs::exists(folder / "missing"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orlen
