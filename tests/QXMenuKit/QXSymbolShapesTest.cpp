/*
 * Compares, pixel by pixel, the coverage the kit computes for a drawing with the alpha
 * gdk-pixbuf's SVG loader produces at the same size. One test does this for the symbol table,
 * another for handwritten drawings that exercise path syntax and stroke styles, and a third checks
 * that unsupported drawings are refused with the expected reason. The first goes through QXSymbol,
 * which may fall back on the library, while the second asks the parsed shapes directly, so a
 * fallback cannot hide a mistake there.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "QXMenuKit/QXSymbol.hpp"
#include "QXMenuKit/QXSymbolShapes.hpp"

using namespace qx;

namespace {

// The drawing's coverage as the SVG library draws it through gdk-pixbuf's
// loader (how every symbol was drawn before it had its own shapes).
std::vector<std::uint8_t> libraryCoverage(std::string_view svg, int pixels) {
    std::vector<std::uint8_t> out;
    // The stream reads the caller's bytes in place, with no free function, so svg must stay alive
    // until the stream is released after decoding.
    GInputStream* in = g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr);
    GError* error = nullptr;
    // The aspect ratio is kept, so a square drawing comes out exactly pixels by pixels, which the
    // size checks below confirm.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream_at_scale(in, pixels, pixels, TRUE, nullptr, &error);
    g_object_unref(in);
    if (!pixbuf) {
        // The failure is recorded without ending the test, and the empty result then makes compare
        // report a size mismatch.
        ADD_FAILURE() << "the SVG loader refused the drawing: " << (error ? error->message : "?");
        if (error) g_error_free(error);
        return out;
    }
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), pixels);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), pixels);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    // Rows may be padded, so they are stepped by stride and not by width times channels. With a
    // stride of 68 and 4 channels, the alpha of x 2, y 1 is at 68 + 8 + 3 = 79.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) out.push_back(data[y * stride + x * channels + 3]);
    g_object_unref(pixbuf);
    return out;
}

// Holds the number of differing pixels, the largest single difference, and the sum of the wanted
// coverage. A pixels value of -1 means the two buffers had different lengths and were not
// compared.
struct Difference {
    int pixels = 0, largest = 0;
    long covered = 0;
};

// Got {0, 250, 255} against want {0, 255, 255} gives pixels 1, largest 5 and covered 510.
Difference compare(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
    Difference d;
    // A non-zero count makes the callers' check for 0 differing pixels fail, where stopping at the
    // shorter buffer could pass.
    if (got.size() != want.size()) return {-1, 255, 0};
    for (size_t i = 0; i < got.size(); ++i) {
        const int step = std::abs(int(got[i]) - int(want[i]));
        d.pixels += step != 0;
        d.largest = std::max(d.largest, step);
        // Summed from the wanted side, so it stays 0 only if the library itself drew nothing. The
        // callers require more than 0, since two blank drawings would match.
        d.covered += want[i];
    }
    return d;
}

// Pixel squares symbols are rasterised at: three pixels a point, every whole
// point and the fractional sizes between (a size rounds up to whole pixels).
std::vector<int> pixelSizes() {
    // 118 consecutive sizes and four larger ones, 122 in all. At three pixels a point, 120 pixels
    // is 40 points.
    std::vector<int> out;
    for (int p = 3; p <= 120; ++p) out.push_back(p);
    for (int p : {144, 150, 192, 255}) out.push_back(p);
    return out;
}

// Every symbol of the table inside the subset, at every size, comes out as the
// SVG library drew it, to the byte; those outside it are still drawn, by the library.
TEST(QXSymbolShapes, EverySymbolDrawsAsTheSvgLibraryDrewIt) {
    int inside = 0;
    std::vector<std::string> outside;
    for (const std::string& name : QXSymbol::names()) {
        const std::string_view svg = QXSymbol::svg(name);
        // This reading only sorts the symbol into inside or outside and labels failures; the
        // pixels compared below come from QXSymbol::coverage in either case.
        const auto read = QXSymbolShapes::read(svg);
        if (read.ok()) {
            ++inside;
            EXPECT_FALSE(read.shapes.shapes().empty()) << name;
        } else {
            outside.push_back(name);
        }
        for (int pixels : pixelSizes()) {
            const auto want = libraryCoverage(svg, pixels);
            const auto got = QXSymbol::coverage(name, pixels);
            const Difference d = compare(got, want);
            EXPECT_EQ(d.pixels, 0) << name << " at " << pixels << " px (" << (read.ok() ? "shapes" : "library")
                                   << "): " << d.pixels << " pixels differ, by up to " << d.largest;
            EXPECT_GT(d.covered, 0) << name << " at " << pixels << " px draws nothing";
        }
    }
    // The table's symbols outside the subset are the ones with text or a mask.
    for (const std::string& name : outside) {
        // Read once more for the reason, as only the name was kept. A symbol refused on other
        // grounds fails here, even though its fallback drawing matched.
        const std::string error = QXSymbolShapes::read(QXSymbol::svg(name)).error;
        EXPECT_TRUE(error.find("<text>") != std::string::npos || error.find("<mask>") != std::string::npos)
            << name << ": " << error;
    }
    // A refused symbol drawn by the library matches the library trivially, so this floor keeps the
    // test from passing when the reader refuses too much.
    EXPECT_GE(inside, 100) << "symbols drawn from their shapes";
    EXPECT_TRUE(QXSymbol::coverage("no.such.symbol", 24).empty());
}

// Drawings written otherwise than the table's (other commands, flags run
// together, implicit steps, caps, joins, rules): the same pixels as the library.
TEST(QXSymbolShapes, PathDataAndShapesReadAsTheSvgLibraryReadsThem) {
// The pieces are joined as adjacent string literals, so attrs must begin with a space to stand
// apart from height. Attributes given here sit on the root and are inherited by the shapes in
// body.
#define DOC(attrs, body) \
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'" attrs ">" body "</svg>"
#define STROKED " fill='none' stroke='#000' stroke-width='2'"
    // Some cases traced: in "0 1112 7" the rotation is 0, both flags are 1 and the end is 12 7. An
    // arc of radius 2 between points 16 apart is enlarged to radius 8. After "z" the pen is back
    // at 2 2, so "m5 5" starts at 7 7; that inner square is a hole under evenodd but filled under
    // nonzero, as both squares run the same way round.
    struct Case {
        const char* what;
        const char* svg;
    } cases[] = {
        {"absolute and relative lines, implicit linetos", DOC("", "<path d='M3 3 10 4 l2 5 3 1 L20 20 h-8 v-3 H4 V9z'/>")},
        {"smooth curves after a curve and after none", DOC(STROKED, "<path d='M3 12 s3-6 6 0 6 6 6 0 C16 4 20 4 21 12 S18 20 12 20'/>")},
        {"arc flags run together", DOC(STROKED, "<path d='M4 12a8 8 0 1112 7a4 3 30 0 0-6-2'/>")},
        {"arc too small for its ends", DOC(STROKED, "<path d='M4 12A2 2 0 0 1 20 12'/>")},
        {"arc with a zero radius is a line", DOC(STROKED, "<path d='M4 4A0 5 0 0 1 20 20'/>")},
        {"evenodd, several subpaths, relative after close", DOC(" fill-rule='evenodd'", "<path d='M2 2h20v20H2zm5 5h10v10H7z'/>")},
        {"nonzero default with the same subpaths", DOC("", "<path d='M2 2h20v20H2zm5 5h10v10H7z'/>")},
        {"square and butt caps, bevel and miter joins",
         DOC(STROKED, "<path d='M4 6l8 4 8-4' stroke-linecap='square' stroke-linejoin='bevel'/>"
                      "<path d='M4 14l8 6 8-6' stroke-linejoin='miter' stroke-width='3'/>"
                      "<path d='M3 21l18 .5-18 .5' stroke-width='1.5'/>")},
        {"fill and stroke on one shape", DOC(" fill='#000' stroke='#000' stroke-width='1.2'", "<circle cx='12' cy='12' r='7'/>")},
        {"ellipses and rectangles, rounded one way or not at all",
         DOC("", "<ellipse cx='7' cy='7' rx='5' ry='2.5'/><ellipse cx='17' cy='7' ry='4'/>"
                 "<rect x='2' y='13' width='8' height='8'/><rect x='13' y='13' width='9' height='8' ry='6'/>")},
        {"exponents, signs and commas", DOC(STROKED, "<path d='M+4,4L2e1,4.0e0,20,-.2E1 1.2e1,20'/>")},
        {"a larger view box", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 48 48' width='48' height='48'>"
                              "<path d='M6 6h36L24 42z' fill='#000'/></svg>"},
    };
#undef DOC
#undef STROKED
    for (const Case& c : cases) {
        const auto read = QXSymbolShapes::read(c.svg);
        ASSERT_TRUE(read.ok()) << c.what << ": " << read.error;
        // In a 24-unit view box, 24 pixels is one to one and 72 is three to one, while 17 and 53
        // put edges between pixels.
        for (int pixels : {17, 24, 36, 53, 72, 100}) {
            const Difference d = compare(read.shapes.coverage(pixels), libraryCoverage(c.svg, pixels));
            EXPECT_EQ(d.pixels, 0) << c.what << " at " << pixels << " px: " << d.pixels << " pixels differ, by up to "
                                   << d.largest;
            EXPECT_GT(d.covered, 0) << c.what << " at " << pixels << " px draws nothing";
        }
    }
}

// What the subset does not read is refused with its reason, never half drawn.
TEST(QXSymbolShapes, DrawingsOutsideTheSubsetAreRefusedWithTheReason) {
// The closing tag is left to each case, so that a drawing can also end early or go on after its
// root.
#define ROOT "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
    // The reason is a fragment looked for anywhere in the error, so the reader may add detail
    // around it, but rewording the fragment itself breaks the case.
    struct Case {
        const char* svg;
        const char* reason;
    } cases[] = {
        {ROOT "<text x='12' y='16'>10</text></svg>", "the element <text> is outside the subset"},
        {ROOT "<mask id='m'><rect width='24' height='24'/></mask></svg>", "the element <mask> is outside the subset"},
        {ROOT "<path d='M2 2Q12 2 12 12'/></svg>", "path command 'Q' is outside the subset"},
        {ROOT "<path d='M2 2L12 12T4 4'/></svg>", "path command 'T' is outside the subset"},
        {ROOT "<path d='L2 2'/></svg>", "does not start with a moveto"},
        {ROOT "<path d='M2 2L12'/></svg>", "'L' lacks its numbers"},
        {ROOT "<path d='M2 2a1 1 0 2 0 4 4'/></svg>", "arc flags are not 0 or 1"},
        {ROOT "<path d='M2 2z 4 4'/></svg>", "a number where a command belongs"},
        {ROOT "<path/></svg>", "<path> has no d"},
        {ROOT "<path d='M2 2h4' fill='#f00'/></svg>", "the paint '#f00' is outside the subset"},
        {ROOT "<path d='M2 2h4' stroke='url(#g)'/></svg>", "the paint 'url(#g)'"},
        {ROOT "<path d='M2 2h4' stroke-width='2px'/></svg>", "the stroke-width '2px' is not a plain number"},
        {ROOT "<path d='M2 2h4' opacity='.5'/></svg>", "attribute opacity is outside the subset"},
        {ROOT "<circle cx='12' cy='12' r='5' transform='scale(2)'/></svg>", "attribute transform is outside the subset"},
        {ROOT "<rect x='1cm' y='0' width='4' height='4'/></svg>", "<rect>'s x '1cm' is not a plain number"},
        {ROOT "<path d='M2 2h4'></path></svg>", "<path> has content"},
        {ROOT "<path d='M2 2h4'/>", "ends before its </svg>"},
        {ROOT "<path d='M2 2h4'/></g></svg>", "closes </g> it did not open"},
        {ROOT "<path d='M2 2h4'/></svg><path/>", "goes on after its </svg>"},
        {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 12'><path d='M2 2h4'/></svg>", "not a square at the origin"},
        {"<svg xmlns='http://www.w3.org/2000/svg'><path d='M2 2h4'/></svg>", "<svg> has no viewBox"},
        {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' style='fill:red'><path d='M2 2h4'/></svg>",
         "attribute style is outside the subset"},
        {"<?xml version='1.0'?>" ROOT "<path d='M2 2h4'/></svg>", "a tag without a name"},
        {"<g/>", "the drawing's root is not <svg>"},
        {"", "the drawing ends before its </svg>"},
    };
#undef ROOT
    for (const Case& c : cases) {
        const auto read = QXSymbolShapes::read(c.svg);
        // Neither check is fatal, so one run reports every drawing that is wrongly accepted or
        // refused for another reason.
        EXPECT_FALSE(read.ok()) << c.svg;
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << c.svg << "\n  said: " << read.error;
    }
}

}  // namespace
