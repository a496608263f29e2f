/*
 * Lays out and draws two kinds of chip content without a layout manager: a name above a dotted
 * line of text, or a poster beside two texts. Measuring and allocating split the width through the
 * same helper, secondWidth, so the heights asked for fit the widths later given. Allocation also
 * records where the dot goes, and the snapshot draws it there from a cached node. The children are
 * parented by hand, so release has to detach them by hand.
 */
#include "ComingSoonScreen/CSChipFace.hpp"

#include <algorithm>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSPictures.hpp"
#include "ComingSoonScreen/CSShape.hpp"

namespace orlen {

namespace {
struct Size {
    int minimum = 0, natural = 0;
};

// Passes -1 as "no constraint" and drops the baselines, which this layout does not use.
Size measured(const Gtk::Widget& w, Gtk::Orientation o, int forSize) {
    Size s;
    int mb = -1, nb = -1;
    w.measure(o, forSize, s.minimum, s.natural, mb, nb);
    return s;
}

Size across(const Gtk::Widget& w) { return measured(w, Gtk::Orientation::HORIZONTAL, -1); }
Size down(const Gtk::Widget& w, int forSize) { return measured(w, Gtk::Orientation::VERTICAL, forSize); }
}  // namespace

// A lead widget is present just for the poster kind, and both factories pass a second text; the
// layout code dereferences them by kind without testing. The type name given to ObjectBase
// registers a custom type, which the overridden virtual functions need.
CSChipFace::CSChipFace(Kind kind, Gtk::Widget* lead, Gtk::Widget& first, Gtk::Widget* second)
    : Glib::ObjectBase("OrlenCSChipFace"), kind_(kind), lead_(lead), first_(first), second_(second) {
    // Lays out its texts, which are read on their own.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    set_halign(Gtk::Align::FILL);
    if (lead_) lead_->set_parent(*this);
    first_.set_parent(*this);
    if (second_) second_->set_parent(*this);
}

CSChipFace::~CSChipFace() = default;

// GTK wants hand-parented children detached before their parent is finalized, and the destructor
// does not do it. The flag makes a second call harmless, since unparenting may drop a child's last
// reference and leave the pointers here stale.
void CSChipFace::release() {
    if (released_) return;
    released_ = true;
    if (lead_) lead_->unparent();
    first_.unparent();
    if (second_) second_->unparent();
}

CSChipFace* CSChipFace::episode(Gtk::Widget& name, Gtk::Widget& where, const RGB& dot, const RGB& outline) {
    // The dot and outline colours are set as a pair; drawing tests the first and then reads both.
    auto* face = Gtk::manage(new CSChipFace(Kind::episode, nullptr, name, &where));
    face->dot_ = dot;
    face->outline_ = outline;
    return face;
}

CSChipFace* CSChipFace::poster(Gtk::Widget& poster, Gtk::Widget& first, Gtk::Widget& second, int spacing) {
    auto* face = Gtk::manage(new CSChipFace(Kind::poster, &poster, first, &second));
    face->spacing_ = spacing;
    return face;
}

Gtk::SizeRequestMode CSChipFace::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

// Width left for the second text, or for both texts of a poster chip, never below their minimum,
// since GTK complains about a smaller allocation. With a poster 40 wide and spacing 6, a width of
// 200 leaves 154; at a width of 60, texts with a minimum of 50 get 50 rather than 14.
int CSChipFace::secondWidth(int width) const {
    if (kind_ == Kind::episode) return std::max(across(*second_).minimum, width - dotWidth - dotSpacing);
    const int texts = std::max(across(first_).minimum, across(*second_).minimum);
    return std::max(texts, width - across(*lead_).natural - spacing_);
}

void CSChipFace::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                               int& minimum_baseline, int& natural_baseline) const {
    // A baseline of -1 reports that there is none.
    minimum_baseline = natural_baseline = -1;
    const bool horizontal = orientation == Gtk::Orientation::HORIZONTAL;
    switch (kind_) {
    case Kind::episode: {
        if (horizontal) {
            const Size name = across(first_), where = across(*second_);
            const int row = dotWidth + dotSpacing;
            minimum = std::max(name.minimum, row + where.minimum);
            natural = std::max(name.natural, row + where.natural);
            return;
        }
        const Size name = down(first_, for_size);
        // An unconstrained size must be passed on as -1; taking the dot's width from it would turn
        // it into a meaningless width.
        const Size where = down(*second_, for_size < 0 ? -1 : secondWidth(for_size));
        // The second line is at least as tall as the dot's row, so short text cannot clip the dot.
        minimum = name.minimum + lineSpacing + std::max(dotRowHeight, where.minimum);
        natural = name.natural + lineSpacing + std::max(dotRowHeight, where.natural);
        return;
    }
    case Kind::poster: {
        const Size poster = horizontal ? across(*lead_) : down(*lead_, -1);
        if (horizontal) {
            const Size title = across(first_), access = across(*second_);
            minimum = poster.minimum + spacing_ + std::max(title.minimum, access.minimum);
            natural = poster.natural + spacing_ + std::max(title.natural, access.natural);
            return;
        }
        const int texts = for_size < 0 ? -1 : secondWidth(for_size);
        const Size title = down(first_, texts), access = down(*second_, texts);
        // Poster and texts stand side by side, so the taller decides: a poster of 60 beside texts
        // totalling 34 gives 60.
        minimum = std::max(poster.minimum, title.minimum + lineSpacing + access.minimum);
        natural = std::max(poster.natural, title.natural + lineSpacing + access.natural);
        return;
    }
    }
}

// Follows the arithmetic of measure_vfunc; a gap changed in one must change in the other, or the
// children overlap or overrun the face.
void CSChipFace::size_allocate_vfunc(int width, int height, int) {
    switch (kind_) {
    case Kind::episode: {
        const int name = down(first_, width).natural;
        first_.size_allocate(Gdk::Rectangle(0, 0, width, name), -1);
        const int whereWidth = secondWidth(width);
        const int row = std::max(dotRowHeight, down(*second_, whereWidth).natural);
        const int y = name + lineSpacing;
        // The dot is no widget, so its place is kept for the snapshot. It goes through the same
        // mirroring as the text beside it, which keeps the two in step.
        dotX_ = CSShape::mirrored(*this, 0, dotWidth, width);
        dotY_ = y;
        second_->size_allocate(
            Gdk::Rectangle(CSShape::mirrored(*this, dotWidth + dotSpacing, whereWidth, width), y, whereWidth, row), -1);
        return;
    }
    case Kind::poster: {
        const int poster = across(*lead_).natural;
        // The poster takes its natural width and the full height, while the texts keep their
        // natural heights from the top.
        lead_->size_allocate(Gdk::Rectangle(CSShape::mirrored(*this, 0, poster, width), 0, poster, height), -1);
        const int texts = secondWidth(width);
        const int x = CSShape::mirrored(*this, poster + spacing_, texts, width);
        const int title = down(first_, texts).natural;
        first_.size_allocate(Gdk::Rectangle(x, 0, texts, title), -1);
        second_->size_allocate(Gdk::Rectangle(x, title + lineSpacing, texts, down(*second_, texts).natural), -1);
        return;
    }
    }
}

GskRenderNode* CSChipFace::dotRow(const Gtk::Widget& owner, const RGB& dotColor, const RGB& outlineColor,
                                  graphene_point_t at) {
    const GdkRGBA fill = dotColor.gdk(1), line = outlineColor.gdk(0.4);
    // The text passed along names both colours, which are all the drawing closure captures; a
    // further captured value would have to be named there too.
    return CSPictures::node(owner, "dot " + CSPictures::colourKey(fill) + " " + CSPictures::colourKey(line), dotWidth,
                            dotRowHeight, [fill, line](cairo_t* cr) {
                                // The 8 × 8 dot 2 below the row's top, scaled to 80 % about its
                                // centre, traced at that scale.
                                const double half = double(dotWidth) / 2, centre = 2 + half;
                                // Cairo applies these to a point in reverse order: move the centre
                                // to the origin, shrink, move back. With half = 4 and centre = 6,
                                // the corner (0, 0) lands on (0.8, 2.8) and (8, 8) on (7.2, 9.2),
                                // a dot 6.4 wide still centred on (4, 6).
                                cairo_translate(cr, half, centre);
                                cairo_scale(cr, 0.8, 0.8);
                                cairo_translate(cr, -half, -centre + 2);
                                CSShape::trace(cr, dotWidth, dotWidth, 2, &fill, &line, 0.5);
                            },
                            at);
}

void CSChipFace::DotRow::draw(const Gtk::Widget& owner, GtkSnapshot* s, int x, int y, const RGB& dot,
                              const RGB& outline) {
    const int scale = owner.get_scale_factor();
    // The node has its position and scale baked in, so a change of either rebuilds it. Colours are
    // not compared, so one DotRow has to be given the same colours on each draw.
    if (!node_ || scale_ != scale || x_ != x || y_ != y) {
        node_.reset(dotRow(owner, dot, outline, GRAPHENE_POINT_INIT(float(x), float(y))));
        scale_ = scale;
        x_ = x;
        y_ = y;
    }
    if (node_) gtk_snapshot_append_node(s, node_.get());
}

void CSChipFace::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (lead_) snapshot_child(*lead_, snapshot);
    snapshot_child(first_, snapshot);
    if (second_) snapshot_child(*second_, snapshot);
    // Poster faces have no dot and end here.
    if (!dot_) return;
    dotRow_.draw(*this, snapshot->gobj(), dotX_, dotY_, *dot_, *outline_);
}

}  // namespace orlen
