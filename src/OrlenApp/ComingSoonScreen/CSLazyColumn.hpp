#pragma once
// The Coming Soon page's column: its rows one under another, each made only
// when it first comes into the scrolled window's view (or near it), and kept
// from then on, so the widgets grow with what has been seen. A layout makes
// only the rows in view; those near it follow one at a time, the nearest
// first, made between frames (while the display waits for the next) rather
// than inside one, in two steps: its widgets made, added unshown, measured
// and placed; then shown and drawn once, so that the frame that first shows
// it draws what the toolkit kept. When the first step takes more than
// the column's share of an idle turn, the second waits for the turn after
// the next frame, so that no turn holds up a frame with both. A row not
// shown yet takes the height its estimate gives at the column's width; a
// shown one its own. Given columns, the rows are cells of a grid instead: as many
// columns of at least the minimum as the width holds (one below it), cells
// in order line by line `spacing` apart, each line as tall as its tallest
// cell and every cell at the top of its line. Of the rows made it shows only
// those whose drawing meets its view (CSShownChildren). Main thread only.
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <glibmm/refptr.h>
#include <sigc++/connection.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/widget.h>

#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/CSResizeAfterFrame.hpp"
#include "ComingSoonScreen/CSScrollSpan.hpp"
#include "ComingSoonScreen/CSShownChildren.hpp"

namespace orlen {

class CSLazyColumn : public Gtk::Widget {
public:
    // How far past the view's edges a row is made ahead of time.
    static constexpr double ahead = 300;

    // `turnShare`: how long the steps of making rows may run on in one idle
    // turn before the next step waits for the next frame.
    explicit CSLazyColumn(std::chrono::microseconds turnShare = std::chrono::microseconds(1000));
    ~CSLazyColumn() override;

    // `vertical` is the scrolled window's: its value is where the view starts.
    // Without one the column finds the scrolled window it sits in (at any
    // depth) and follows that window's view; in none, it makes every row.
    void setAdjustment(Glib::RefPtr<Gtk::Adjustment> vertical);
    // Lays the rows out as a grid of columns at least `minColumn` wide.
    void setColumns(double minColumn, double spacing);
    int columns() const { return columns_; }
    // Drops the rows made so far and takes these.
    void setRows(std::vector<CSRow> rows);
    const std::vector<CSRow>& rows() const { return rows_; }
    // The row's widget once made; none before.
    Gtk::Widget* made(std::size_t index) const { return index < made_.size() ? made_[index] : nullptr; }
    int madeCount() const;
    // Rows whose drawing its last drawing showed.
    int rowsShown() const { return int(shown_.shownCount()); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    // Only the rows whose drawing the view shows (CSShownChildren).
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int rowHeight(std::size_t index, int width) const;
    int columnsAt(int width) const;
    int cellWidth(int width, int columns) const;
    void release();
    // Takes the row waiting nearest the view a step further on the next idle turn.
    void reachAhead();
    void makeNear();
    // One step of the row made between frames; false when nothing was left.
    bool stepAhead();
    // Ends a row made between frames: shown and, `betweenFrames` (not
    // inside a layout), placed again and drawn once.
    void finish(std::size_t index, bool betweenFrames);
    bool waiting(std::size_t index) const { return pending_ == index; }
    // Measures a made row at the last layout's cell width and places it
    // where that layout put its place (when it had one).
    void place(std::size_t index);
    std::vector<CSRow> rows_;
    std::vector<Gtk::Widget*> made_;
    // The row made between frames and not shown yet.
    std::optional<std::size_t> pending_;
    Glib::RefPtr<Gtk::Adjustment> vertical_;
    sigc::connection moved_;
    sigc::connection ahead_;
    guint nextFrame_ = 0;  // the tick that takes a row's next step after the next frame
    std::optional<std::size_t> near_;  // the row to make next, from the last layout
    // The last layout's cell width and each row's place (x, y).
    int cellWidth_ = 0;
    std::vector<std::pair<int, int>> places_;
    CSScrollSpan span_{Gtk::Orientation::VERTICAL};
    CSResizeAfterFrame remeasure_{*this};
    CSShownChildren shown_{Gtk::Orientation::VERTICAL};
    std::chrono::microseconds turnShare_;
    double minColumn_ = 0, spacing_ = 0;  // no minimum: one column
    int columns_ = 1;
};

}  // namespace orlen
