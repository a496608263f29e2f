// Draws the program's icons from the mark art at build time:
//   mark-icons <share folder>
// writes <share>/icons/hicolor/<n>x<n>/apps/orlen-player.png (the shipped mark
// on a dark tile) and orlen-player-c3-teal.png (the white mark on teal) for
// every icon size, and <share>/orlen-player/Marks/mark-c3-teal.png (512 px),
// the teal mark's picture. Each file is written beside its place and renamed
// over it, so an interrupted build leaves no half-written picture.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "OrlenMarkKit/OrlenMarkArt.hpp"
#include "OrlenMarkKit/OrlenMarkPaths.hpp"

namespace {

using orlen::OrlenMarkArt;

constexpr qx::QXColor darkTile = qx::QXColor::hex(0x1C1C1E);
constexpr qx::QXColor tealTile = qx::QXColor::hex(0x3FB8AF);

void roundedTile(cairo_t* cr, double side, const qx::QXColor& fill) {
    const double r = side * 0.225;
    cairo_new_sub_path(cr);
    cairo_arc(cr, side - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, side - r, side - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, side - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, fill.r, fill.g, fill.b, fill.a);
    cairo_fill(cr);
}

// One square picture: the tile (or none), then the mark inset by an eighth.
bool draw(const std::filesystem::path& file, int side, const std::string& palette, const qx::QXColor& ground,
          bool tile) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    if (tile) roundedTile(cr, side, ground);
    OrlenMarkArt art;
    art.variant = OrlenMarkArt::Variant::icon;
    art.palette = palette;
    art.color = {242 / 255.0, 242 / 255.0, 242 / 255.0, 1};
    art.ground = ground;
    art.playColor = orlen::OrlenPlayColor::shipped;
    const double inset = side / 8.0;
    cairo_translate(cr, inset, inset);
    art.paint(cr, side - 2 * inset, side - 2 * inset);
    cairo_destroy(cr);
    std::filesystem::create_directories(file.parent_path());
    const auto partial = file.string() + ".partial";
    const bool written = cairo_surface_write_to_png(surface, partial.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written) return false;
    std::filesystem::rename(partial, file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mark-icons <share folder>\n");
        return 2;
    }
    const std::filesystem::path share = argv[1];
    const std::string shipped(orlen::OrlenMarkPaths::shipped);
    for (int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const auto apps = share / "icons/hicolor" / (std::to_string(side) + "x" + std::to_string(side)) / "apps";
        if (!draw(apps / "orlen-player.png", side, shipped, darkTile, true) ||
            !draw(apps / "orlen-player-c3-teal.png", side, "C1-white", tealTile, true)) {
            std::fprintf(stderr, "mark-icons: could not write the %d px icons under %s\n", side, apps.c_str());
            return 1;
        }
    }
    if (!draw(share / "orlen-player/Marks/mark-c3-teal.png", 512, "C1-white", tealTile, true)) {
        std::fprintf(stderr, "mark-icons: could not write the teal mark\n");
        return 1;
    }
    return 0;
}
