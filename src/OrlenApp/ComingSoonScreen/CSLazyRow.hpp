#pragma once
// A shelf's sideways row of cards, `spacing` apart, each card made only when
// it first comes into the shelf's view (or near it) and kept from then on. A
// card not made yet takes its estimated width; the row is as tall as the
// tallest card made (`height` before any). Made cards stay in the cards'
// order among the row's children; outside any scrolled window every card is
// made. Of the cards made it shows only those whose drawing meets the view
// (CSShownChildren). Main thread only.
#include <functional>
#include <vector>

#include <gtkmm/widget.h>

#include "ComingSoonScreen/CSResizeAfterFrame.hpp"
#include "ComingSoonScreen/CSScrollSpan.hpp"
#include "ComingSoonScreen/CSShownChildren.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

struct CSCard {
    std::function<Gtk::Widget*()> make;
    double width = 104;
};

class CSLazyRow : public Gtk::Widget {
public:
    // How far past the view's ends a card is made ahead of time.
    static constexpr double ahead = 240;

    CSLazyRow(std::vector<CSCard> cards, double spacing, double height);
    ~CSLazyRow() override;

    std::size_t size() const { return cards_.size(); }
    int madeCount() const;
    // Cards whose drawing its last drawing showed.
    int cardsShown() const { return int(shown_.shownCount()); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int cardWidth(std::size_t index) const;
    void release();
    std::vector<CSCard> cards_;
    std::vector<Gtk::Widget*> made_;
    double spacing_, height_;
    CSScrollSpan span_{Gtk::Orientation::HORIZONTAL};
    CSResizeAfterFrame remeasure_{*this};
    CSShownChildren shown_{Gtk::Orientation::HORIZONTAL};
    qx::QXChildRelease letGo_{*this, [this] { release(); }};  // last: goes before what it lets go
};

}  // namespace orlen
