#pragma once
// A month grid's day cell as one widget: its rounded frame (6 in), its
// header (the "TODAY" mark at the start, the date at the end, drawn here)
// and below it, 4 after, its entries: as many episode chips as the height
// holds (trying 3, 2, 1, 0), the "+N more" of the others, then the films,
// each entry 4 after the one before, at the top, as high as it asks.
//
// It stands for the frame, the boxes, the header's labels and the
// first-fit choice of whole candidate columns the grid used to build for
// every cell: a candidate differs from the next only by an episode chip
// and its "+N more", so the cell keeps one chip per episode it may show,
// one "+N more" per count it has shown, and one films part, and hides what
// the count it picks does not show. The header's control is a childless
// button over the header row; the chips, links and films stay controls of
// their own (names, help, presses). Measured, placed and drawn as the
// padded frame of a column of the header and the first fitting candidate
// was (mirrored right to left). Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class CSPress;
class CSTextLayout;

class CSMonthCell : public CSShape {
public:
    static constexpr int padding = 6;
    static constexpr int spacing = 4;
    static constexpr int headerSpacing = 4;  // the mark, the empty space and the date

    struct Parts {
        std::string date;
        CSText::Style dateStyle;
        bool today = false;  // with the "TODAY" mark
        CSText::Style markStyle;
        CSButton* header = nullptr;  // the day's control, childless
        // The episode counts to try, largest first; none: the header alone
        // (a cell without a day).
        std::vector<std::size_t> counts;
        std::size_t episodeCount = 0;           // all of the day's episodes
        std::vector<Gtk::Widget*> episodes;     // a chip for each of the largest count, in order
        // The "+N more" of the episodes past `shown`; made when a count is
        // first tried (the owner's maker: the cell makes no control itself).
        std::function<Gtk::Widget*(std::size_t shown)> moreLink;
        std::vector<Gtk::Widget*> films;        // under the episodes, in order
    };
    // The "+N more" on screen is enrolled in `press` under its own name each
    // time it comes on screen (and again when one was made in that
    // allocation), so the press table finds it rather than a hidden one.
    CSMonthCell(Look look, Parts parts, CSPress& press);
    ~CSMonthCell() override;

    static constexpr const char* markText = "TODAY";
    const std::string& dateText() const;
    bool hasTodayMark() const { return bool(mark_); }
    CSButton& header() const { return *header_; }
    // Where the date and the mark were drawn in the last allocation, in the
    // cell (the mark's empty without one).
    Gdk::Rectangle dateBox() const;
    Gdk::Rectangle markBox() const;

    // The episode counts tried, largest first.
    const std::vector<std::size_t>& counts() const { return parts_.counts; }
    // Episodes on screen since the last allocation (none before one).
    std::size_t shown() const { return shown_; }
    // The count the entries' room `height` at `width` holds: the first whose
    // entries' natural height fits, else the last (making the links it has
    // to measure).
    std::size_t choose(int width, int height);
    // The entries' natural height with `shown` episodes at `width` (the
    // link it needs made).
    int entriesHeight(std::size_t shown, int width);
    // The "+N more" made for a count, if any.
    Gtk::Widget* link(std::size_t shown) const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Size {
        int minimum = 0, natural = 0;
    };
    // The entries a count shows, in order, those not made left out.
    std::vector<Gtk::Widget*> entries(std::size_t shown) const;
    // Their least and natural heights at `width`, 4 apart (a link not made
    // yet measured by one that is).
    Size entriesSize(std::size_t shown, int width) const;
    int headerHeight() const;
    Size headerWidth() const;
    // The count's link, made if it has one and is not made yet.
    Gtk::Widget* madeLink(std::size_t shown);
    void release();

    Parts parts_;
    CSPress& press_;
    std::unique_ptr<CSTextLayout> date_, mark_;
    CSButton* header_;
    std::vector<Gtk::Widget*> links_;  // by place in the counts; null until made
    std::size_t shown_ = 0;
    bool placedOnce_ = false;
    bool released_ = false;
    // Placed in the last allocation, inside the padding.
    int rowHeight_ = 0, markX_ = 0, markY_ = 0, markW_ = 0, markH_ = 0, dateX_ = 0, dateY_ = 0, dateW_ = 0,
        dateH_ = 0, entriesY_ = 0, entriesW_ = 0, entriesH_ = 0;
    qx::QXChildRelease letGo_{*this, [this] { release(); }};  // last: goes before what it lets go
};

}  // namespace orlen
