/*
 * Draws a poster and two texts in the button's own snapshot instead of laying out child widgets.
 * Measuring and allocating share textWidth, so the texts are given the width their height was
 * asked at. Allocation stores the positions and heights, and the snapshot only reads them back, so
 * drawing relies on an allocation having come first.
 */
#include "ComingSoonScreen/CSTimelineTile.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSTextLayout.hpp"

namespace orlen {

// The poster argument is moved from, so picture_ reads the poster_ member, which has to stay
// declared ahead of it.
CSTimelineTile::CSTimelineTile(Poster poster, const Palette& palette, ArtworkLoader* artwork,
                               const std::string& first, const CSText::Style& firstStyle, const std::string& second,
                               const CSText::Style& secondStyle, int spacing, std::function<void()> action)
    : Glib::ObjectBase("OrlenCSTimelineTile"), CSButton(CSShape::Look{}, nullptr, std::move(action)),
      poster_(std::move(poster)), palette_(palette), spacing_(spacing),
      first_(std::make_unique<CSTextLayout>(*this, first, firstStyle, true)),
      second_(std::make_unique<CSTextLayout>(*this, second, secondStyle, true)),
      picture_(*this, poster_.url, poster_.width, poster_.height, artwork) {
    set_halign(Gtk::Align::FILL);
    const std::string label = first + ", " + second;
    // The property list is variadic and ends at the -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

CSTimelineTile::~CSTimelineTile() = default;

const std::string& CSTimelineTile::first() const { return first_->text(); }
const std::string& CSTimelineTile::second() const { return second_->text(); }

int CSTimelineTile::posterWidth() const { return int(std::round(poster_.width)); }
int CSTimelineTile::posterHeight() const { return int(std::round(poster_.height)); }

int CSTimelineTile::textLeast() const {
    int m1 = 0, n1 = 0, m2 = 0, n2 = 0;
    first_->widths(m1, n1);
    second_->widths(m2, n2);
    return std::max(m1, m2);
}

// With a poster of 40, spacing 8 and a least text width of 20, a tile of 200 gives the texts 152.
// A tile of 60 would leave 12, so they get 20 and reach past the tile's edge.
int CSTimelineTile::textWidth(int width) const {
    return std::max(textLeast(), width - posterWidth() - spacing_);
}

Gtk::SizeRequestMode CSTimelineTile::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void CSTimelineTile::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                   int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Fitted texts ask a character each, least and natural alike.
        minimum = natural = posterWidth() + spacing_ + textLeast();
        return;
    }
    int low = 0, high = 0;
    // With no width given, the least and natural heights may differ; at a known width the texts
    // have one height, so both are the same.
    if (for_size < 0) {
        low = first_->heightFor(-1) + lineSpacing + second_->heightFor(-1);
        high = first_->naturalHeight() + lineSpacing + second_->naturalHeight();
    } else {
        const int texts = textWidth(for_size);
        low = high = first_->heightFor(texts) + lineSpacing + second_->heightFor(texts);
    }
    minimum = std::max(posterHeight(), low);
    natural = std::max(posterHeight(), high);
}

// The height offered is ignored: the contents keep to the top at their own heights, and spare
// height stays empty below.
void CSTimelineTile::size_allocate_vfunc(int width, int, int) {
    posterX_ = CSShape::mirrored(*this, 0, posterWidth(), width);
    textWidth_ = textWidth(width);
    textX_ = CSShape::mirrored(*this, posterWidth() + spacing_, textWidth_, width);
    firstHeight_ = first_->heightFor(textWidth_);
    secondHeight_ = second_->heightFor(textWidth_);
}

void CSTimelineTile::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    // Tested after rounding, so a poster 0.4 wide is not painted. Its spacing is still kept before
    // the texts.
    if (posterWidth() > 0 && posterHeight() > 0)
        CSPoster::paint(*this, s, float(posterX_), 0, float(posterWidth()), float(posterHeight()), picture_.picture(),
                        palette_);
    first_->draw(s, textX_, 0, textWidth_, firstHeight_);
    second_->draw(s, textX_, firstHeight_ + lineSpacing, textWidth_, secondHeight_);
}

}  // namespace orlen
