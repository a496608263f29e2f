#pragma once
// The artwork block of a library tile: a `surface` card at the tile's ratio,
// clipped at radius 9, showing the picture cover-filled (loaded through the
// artwork loader at the block's pixel size) or the glyph while it loads and
// after a failure; over the clip, the progress bar at the foot (its fill never
// under 2 px) and a badge at the top-trailing corner (the watched check, or an
// episode count).
#include <memory>
#include <optional>
#include <string>

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include "MediaShell/ArtworkLoader.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

class ArtworkBlock : public Gtk::Widget {
public:
    static constexpr double radius = 9;
    static constexpr double barHeight = 4;

    struct Look {
        double ratio = 2.0 / 3.0;
        std::string glyph = "film";
        std::optional<double> bar;  // filled share
        bool check = false;
        std::string count;  // an episode count badge when not empty
        bool operator==(const Look&) const = default;
    };

    explicit ArtworkBlock(ArtworkLoader* loader);

    void setLook(Look look, const Palette& palette);
    // A new address drops the load of the old one.
    void setArtwork(const std::optional<std::string>& url);

    const Look& look() const { return look_; }
    bool showsPicture() const { return bool(texture_); }
    bool loading() const { return bool(ticket_); }
    // The block's height at `width` (its measure, without asking GTK).
    int heightFor(int width) const;
    // The fill's width for a block `width` wide.
    static double fillWidth(double width, double share);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void startLoad();
    // Whether the window this block is in is drawn by GTK's cairo renderer.
    bool drawsWithCairo() const;

    ArtworkLoader* loader_;
    Look look_;
    Palette palette_;
    std::optional<std::string> url_;
    // The picture, its corners rounded by the loader at the pixel size asked
    // for (`asked`); plain and of another size when covering would enlarge it.
    Glib::RefPtr<Gdk::Texture> texture_;
    int askedWidth_ = 0, askedHeight_ = 0;
    std::unique_ptr<ArtworkLoader::Ticket> ticket_;
    bool failed_ = false;
};

}  // namespace orlen
