#pragma once
// One tile of the home grid: the channel's card as a plain button that opens
// the channel, with the channel's note as help text, the keyboard cursor's
// ring over it (the tile holds the keyboard focus while the cursor is on it), its focus look and the spring that slides it to a new place
// when the home order changes.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/button.h>

#include "Home/ChannelTile.hpp"
#include "Home/GridFocusLook.hpp"
#include "Home/MoveDrop.hpp"
#include "MediaShell/Palette.hpp"
#include "MediaShell/RGB.hpp"

namespace orlen {

class HomeTileCell : public Gtk::Button {
public:
    static MotionCurve reorderSpring() { return MotionCurve::spring(0.3, 0.85); }
    static constexpr double ringWidth = 3;
    static constexpr double draggedOpacity = 0.35;

    // `timeline` times its tile's unseen keep (ChannelTile; the main loop's timers when none).
    HomeTileCell(const Channel& channel, bool signedIn, ChannelTile::PictureSource pictures,
                 std::shared_ptr<Timeline> timeline = {});

    const std::string& id() const { return tile_.channel().id; }
    const Channel& channel() const { return tile_.channel(); }
    ChannelTile& tile() { return tile_; }
    const ChannelTile& tile() const { return tile_; }
    void update(const Channel& channel, bool signedIn);

    // The cursor's ring in `color`, or none.
    void setRing(std::optional<RGB> color);
    bool hasRing() const { return ring_.has_value(); }

    // Drawn faded while it is the tile being dragged.
    void setDragged(bool dragged);
    bool dragged() const { return dragged_; }
    // Its opacity at `now`: the focus look's, faded while dragged.
    double opacity(double now) const { return focusLook.opacity(now) * (dragged_ ? draggedOpacity : 1); }
    // What marks a drag over it (the nest ring or the line before it), in `palette`.
    void setDropMark(MoveDrop::Mark mark, const Palette& palette);
    MoveDrop::Mark dropMark() const { return mark_; }

    GridFocusLook focusLook;
    // Where the tile is drawn relative to its place in the grid while it slides.
    AnimatedValue slideX{0};
    AnimatedValue slideY{0};
    // Its last place in the grid, if it had one.
    std::optional<std::pair<double, double>> place;

    bool moving(double now) const { return focusLook.moving(now) || slideX.moving(now) || slideY.moving(now); }

    // Draws the ring inside the rounded rectangle of `frame`.
    static void paintRing(Gtk::Snapshot& s, const qx::QXRect& frame, const RGB& color);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    ChannelTile tile_;
    std::optional<RGB> ring_;
    bool dragged_ = false;
    MoveDrop::Mark mark_ = MoveDrop::Mark::none;
    Palette markPalette_ = Palette::light();
};

}  // namespace orlen
