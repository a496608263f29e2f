#include "Library/TileColumn.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>

#include <gtk/gtk.h>

namespace orlen {

TileColumn::TileColumn(ArtworkBlock& top, Gtk::Label& title, int titleBand, int spacing, Gtk::Widget& mark,
                       int markGap, Gtk::Label& caption)
    : Glib::ObjectBase("OrlenTileColumn"),
      top_(top),
      title_(title),
      titleBand_(titleBand),
      spacing_(spacing),
      mark_(mark),
      markGap_(markGap),
      caption_(caption) {
    // Lays out the tile's pieces: the tile button is read by its own label.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    // Each text fills the place it is given: an aligned widget would measure
    // its text to place itself in it.
    title_.set_valign(Gtk::Align::FILL);
    title_.set_halign(Gtk::Align::FILL);
    caption_.set_valign(Gtk::Align::FILL);
    caption_.set_halign(Gtk::Align::FILL);
    for (Gtk::Widget* child : std::initializer_list<Gtk::Widget*>{&top_, &title_, &mark_, &caption_})
        child->set_parent(*this);
}

TileColumn::~TileColumn() = default;

void TileColumn::restyled() {
    captionLine_ = -1;
    queue_resize();
}

int TileColumn::captionRowHeight() const {
    if (captionLine_ < 0) {
        // Tiles share a few text styles: one measure of a line for each (main loop only).
        static std::map<std::string, int> lineHeights;
        std::string style;
        if (PangoAttrList* attrs = gtk_label_get_attributes(caption_.gobj())) {
            char* text = pango_attr_list_to_string(attrs);
            style = text;
            g_free(text);
        }
        auto [at, fresh] = lineHeights.try_emplace(style, 0);
        if (fresh) {
            int minimum = 0, natural = 0, minBaseline = -1, natBaseline = -1;
            caption_.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minBaseline, natBaseline);
            at->second = natural;
        }
        captionLine_ = at->second;
    }
    int row = captionLine_;
    if (mark_.get_visible()) {
        int minimum = 0, natural = 0, minBaseline = -1, natBaseline = -1;
        mark_.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minBaseline, natBaseline);
        row = std::max(row, natural);
    }
    return row;
}

Gtk::SizeRequestMode TileColumn::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void TileColumn::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                               int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        int minBaseline = -1, natBaseline = -1;
        top_.measure(orientation, -1, minimum, natural, minBaseline, natBaseline);
        if (mark_.get_visible()) {
            int markMin = 0, markNat = 0;
            mark_.measure(orientation, -1, markMin, markNat, minBaseline, natBaseline);
            minimum = std::max(minimum, markMin + markGap_);
            natural = std::max(natural, markNat + markGap_);
        }
        return;
    }
    minimum = natural = top_.heightFor(for_size) + spacing_ + titleBand_ + spacing_ + captionRowHeight();
}

void TileColumn::size_allocate_vfunc(int width, int, int) {
    // GTK wants a child measured before it is placed: a widget left
    // unmeasured takes no later resize from its own changes, so new text
    // would neither reach its parents nor be drawn. What they ask for is not
    // used; a label keeps its measure until its text or width changes.
    int minimum = 0, natural = 0, minBaseline = -1, natBaseline = -1;
    const int topH = top_.heightFor(width);
    top_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minBaseline, natBaseline);
    top_.size_allocate(Gtk::Allocation(0, 0, width, topH), -1);
    int y = topH + spacing_;
    title_.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minBaseline, natBaseline);
    title_.size_allocate(Gtk::Allocation(0, y, width, titleBand_), -1);
    y += titleBand_ + spacing_;
    const int row = captionRowHeight();
    int x = 0;
    if (mark_.get_visible()) {
        mark_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minBaseline, natBaseline);
        mark_.size_allocate(Gtk::Allocation(0, y, natural, row), -1);
        x = natural + markGap_;
    }
    caption_.measure(Gtk::Orientation::VERTICAL, std::max(0, width - x), minimum, natural, minBaseline, natBaseline);
    caption_.size_allocate(Gtk::Allocation(x, y, std::max(0, width - x), row), -1);
}

}  // namespace orlen
