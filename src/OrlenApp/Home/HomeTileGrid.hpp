#pragma once
// The home grid's own layout: it places the tiles by HomeGridLayout, reports
// the column count whenever its width or the television flag changes, eases
// each tile's focus look, slides tiles to their new places on a spring when
// the order changes, draws a raised tile above its neighbours and keeps the
// pop-out layer over everything. Tiles are widgets of their own, so each one
// keeps its own animations (a recycling list view would lose them).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glibmm/extraclassinit.h>
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include "Home/HomeGridLayout.hpp"
#include "Home/HomePopoutLayer.hpp"
#include "Home/HomeTileCell.hpp"
#include "Motion/Motion.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

// Tab walks the tiles in the order they are shown: the toolkit's own order
// sorts them by their drawn bounds, and a lifted tile's lie off its row.
class HomeTileGridClass : public Glib::ExtraClassInit {
protected:
    HomeTileGridClass();
};

class HomeTileGrid : public HomeTileGridClass, public Gtk::Widget {
public:
    struct Handlers {
        // Told the column count each time it is computed; required (an empty
        // one throws std::invalid_argument).
        std::function<void(int)> columns;
        // The part of the grid on screen, in the grid's coordinates; tiles
        // outside it are not drawn (so not rendered) until they scroll into
        // view. Empty, or none answered: every tile is drawn.
        std::function<std::optional<qx::QXRect>()> visibleArea;
    };
    explicit HomeTileGrid(Handlers handlers);
    ~HomeTileGrid() override;

    // The tiles in display order; the grid parents them (and unparents those left out).
    // With `slide`, tiles whose place changes spring there from where they were.
    void setCells(const std::vector<HomeTileCell*>& cells, bool slide);
    const std::vector<HomeTileCell*>& cells() const { return cells_; }

    void setTelevision(bool on);
    bool television() const { return television_; }
    int columns() const { return columns_; }
    // A tile's place in the grid, without its look or slide.
    std::optional<qx::QXRect> frameOf(const std::string& id) const;
    HomePopoutLayer& popout() { return popout_; }
    bool popoutMoving(double now) const { return popout_.moving(now); }

    // A popover over the grid (a tile's menu), kept placed as the grid lays out.
    void setPopover(Gtk::Popover* popover) { popover_ = popover; }

    // Starts the frame ticks after a look or slide changed.
    void animate();

    // Moves the focus one tile on in `direction` (Tab or Shift+Tab) from the
    // focused one, or onto the first or last when none is; false past the ends.
    bool tabFocus(Gtk::DirectionType direction);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Handlers handlers_;
    void computeColumns(double width);
    bool frame(double now);
    // Prepares the pictures of one tile that needs it, nearest the visible
    // part first; false when none is left.
    bool prepareOne();

    std::vector<HomeTileCell*> cells_;
    std::vector<HomeGridLayout::Frame> frames_;
    bool television_ = false;
    int columns_ = 0;
    int width_ = -1;
    bool slideNext_ = false;
    // A focus look was on its way at the last frame: the next one lays out its end.
    bool scaling_ = false;
    HomePopoutLayer popout_;
    Gtk::Popover* popover_ = nullptr;
    MotionDriver driver_;
    // Preparing tiles' pictures while nothing else is waiting.
    sigc::connection preparing_;
    // Unparents the tiles it holds and the pop-out layer.
    void letGo();
    qx::QXChildRelease release_{*this, [this] { letGo(); }};
};

}  // namespace orlen
