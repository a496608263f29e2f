/*
 * Draws a name and, under it, a dot with a second text on a filled rounded face, all as one
 * button. The face is the widget less its padding on each side, and the stored positions are
 * relative to it, so the snapshot adds the padding back. Allocation must come before drawing, as
 * it fixes the widths, heights and mirrored places that the snapshot reads.
 */
#include "ComingSoonScreen/CSEpisodeChip.hpp"

#include <algorithm>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSChipFace.hpp"
#include "ComingSoonScreen/CSTextLayout.hpp"

namespace orlen {

namespace {
constexpr int dotRoom = CSChipFace::dotWidth + CSChipFace::dotSpacing;
}  // namespace

CSEpisodeChip::CSEpisodeChip(const std::string& name, const CSText::Style& nameStyle, const std::string& where,
                             const CSText::Style& whereStyle, const RGB& dot, const RGB& outline, const RGB& fill,
                             std::function<void()> action)
    : Glib::ObjectBase("OrlenCSEpisodeChip"), CSButton(CSShape::Look{}, nullptr, std::move(action)),
      name_(std::make_unique<CSTextLayout>(*this, name, nameStyle, true)),
      where_(std::make_unique<CSTextLayout>(*this, where, whereStyle, true)), dot_(dot), outline_(outline),
      fill_(fill) {
    set_halign(Gtk::Align::FILL);
    const std::string label = name + ", " + where;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

CSEpisodeChip::~CSEpisodeChip() = default;

const std::string& CSEpisodeChip::name() const { return name_->text(); }
const std::string& CSEpisodeChip::where() const { return where_->text(); }

// The face width is 0 until the first allocation, and -1 then asks for the count without a width.
int CSEpisodeChip::nameLines() const { return name_->lineCount(faceWidth_ > 0 ? faceWidth_ : -1); }

int CSEpisodeChip::whereWidth(int width) const {
    int least = 0, whole = 0;
    where_->widths(least, whole);
    // The dot's room comes off the face, but never below the text's minimum, so on a very narrow
    // chip this can be wider than the space left.
    return std::max(least, width - dotRoom);
}

Gtk::SizeRequestMode CSEpisodeChip::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void CSEpisodeChip::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                  int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    const int pads = 2 * padding;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        int nameLeast = 0, nameWhole = 0, whereLeast = 0, whereWhole = 0;
        name_->widths(nameLeast, nameWhole);
        where_->widths(whereLeast, whereWhole);
        // The two rows share one width, so the wider decides, with the dot's room counted only for
        // the second.
        minimum = pads + std::max(nameLeast, dotRoom + whereLeast);
        natural = pads + std::max(nameWhole, dotRoom + whereWhole);
        return;
    }
    // As fitted text blocks answer: at a width, their height there; without
    // one, their least and natural heights.
    const int face = for_size < 0 ? -1 : std::max(0, for_size - pads);
    int nameLow = 0, nameHigh = 0, whereLow = 0, whereHigh = 0;
    // Negative only when no width was given: a width smaller than the padding was clamped to 0 and
    // still takes the other branch.
    if (face < 0) {
        nameLow = name_->heightFor(-1);
        nameHigh = name_->naturalHeight();
        whereLow = where_->heightFor(-1);
        whereHigh = where_->naturalHeight();
    } else {
        // At a known width the least and natural heights are the same, so the chip asks for one
        // exact height.
        nameLow = nameHigh = name_->heightFor(face);
        whereLow = whereHigh = where_->heightFor(whereWidth(face));
    }
    const int line = CSChipFace::lineSpacing, row = CSChipFace::dotRowHeight;
    // The second row is at least as high as the dot's row, even when its text is shorter;
    // allocation applies the same floor.
    minimum = pads + nameLow + line + std::max(row, whereLow);
    natural = pads + nameHigh + line + std::max(row, whereHigh);
}

void CSEpisodeChip::size_allocate_vfunc(int width, int height, int) {
    faceWidth_ = std::max(0, width - 2 * padding);
    (void)height;
    // Heights follow from the texts at this width, not from the height allocated, so extra height
    // stays empty at the bottom.
    nameHeight_ = name_->heightFor(faceWidth_);
    whereWidth_ = whereWidth(faceWidth_);
    rowHeight_ = std::max(int(CSChipFace::dotRowHeight), where_->heightFor(whereWidth_));
    rowY_ = nameHeight_ + CSChipFace::lineSpacing;
    // Both places are mirrored within the face, so right to left the dot moves to the right edge
    // and the text ends before it.
    dotX_ = CSShape::mirrored(*this, 0, CSChipFace::dotWidth, faceWidth_);
    whereX_ = CSShape::mirrored(*this, dotRoom, whereWidth_, faceWidth_);
}

void CSEpisodeChip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const GdkRGBA fill = fill_.gdk(1);
    // Painted first and over the widget's full size, padding included, so the texts and the dot
    // land on top.
    CSShape::paint(s, get_width(), get_height(), radius, &fill, nullptr, 1);
    name_->draw(s, padding, padding, faceWidth_, nameHeight_);
    where_->draw(s, padding + whereX_, padding + rowY_, whereWidth_, rowHeight_);
    dotRow_.draw(*this, s, padding + dotX_, padding + rowY_, dot_, outline_);
}

}  // namespace orlen
