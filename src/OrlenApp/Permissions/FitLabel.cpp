/*
 * Fits text by trying smaller and smaller font sizes on a Pango layout. Measuring does this on a
 * throwaway layout, while allocation does it on the kept one, which drawing then uses as it
 * stands. New text or colours therefore reach the screen through a resize and the allocation that
 * follows.
 */
#include "OrlenApp/Permissions/FitLabel.hpp"

#include <cmath>
#include <optional>

#include <gtk/gtk.h>

namespace qx {

namespace {

// Turns a 0 to 1 channel into Pango's 16-bit range, clamping first so that an out-of-range value
// cannot wrap round: 0.5 gives 32768 and 1.2 gives 65535.
guint16 channel(double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

}  // namespace

FitLabel::FitLabel(double pixelSize, int lines, double minimumScale)
    : pixelSize_(pixelSize), lines_(lines), minimumScale_(minimumScale) {
    // Text to a screen reader, read whole even where the drawing cuts it.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr);
    set_overflow(Gtk::Overflow::HIDDEN);
}

// In "open Files in Files" the part "Files" gives 14 to 19, the end being exclusive. An empty part
// is turned away first, since `rfind` would match it at the end of the text.
std::optional<FitLabel::Span> FitLabel::lastOccurrence(const std::string& text, const std::string& part) {
    if (part.empty()) return std::nullopt;
    const auto at = text.rfind(part);
    if (at == std::string::npos) return std::nullopt;
    return Span{int(at), int(at + part.size())};
}

// A change of colour alone also needs the resize, because the colours are attributes of the kept
// layout and are renewed when `fit` runs at allocation; a plain redraw would show the old ones.
void FitLabel::set(std::string text, std::vector<Span> emphasis, QXColor color, QXColor emphasisColor) {
    if (text == text_ && emphasis == emphasis_ && color == color_ && emphasisColor == emphasisColor_) return;
    text_ = std::move(text);
    emphasis_ = std::move(emphasis);
    color_ = color;
    emphasisColor_ = emphasisColor;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_.c_str(), -1);
    queue_resize();
}

// Sets every property it uses on each call, because `fit` runs it repeatedly on one layout and a
// setting left from the last attempt would skew the next. A width of zero or less turns wrapping
// off.
void FitLabel::style(const Glib::RefPtr<Pango::Layout>& layout, double scale, bool cut, int width) const {
    layout->set_text(text_);
    auto font = layout->get_context()->get_font_description();
    font.set_absolute_size(pixelSize_ * scale * PANGO_SCALE);
    font.set_weight(Pango::Weight::NORMAL);
    layout->set_font_description(font);
    layout->set_width(width > 0 ? width * PANGO_SCALE : -1);
    layout->set_wrap(Pango::WrapMode::WORD_CHAR);
    layout->set_ellipsize(cut ? Pango::EllipsizeMode::END : Pango::EllipsizeMode::NONE);
    // A negative height is a number of lines to Pango, not a distance, and it takes effect
    // together with ellipsizing.
    layout->set_height(cut ? -lines_ : -1);
    PangoAttrList* attrs = pango_attr_list_new();
    // Without a range of its own this attribute covers the whole text; the emphasis inserted later
    // overrides it where they overlap.
    PangoAttribute* base = pango_attr_foreground_new(channel(color_.r), channel(color_.g), channel(color_.b));
    pango_attr_list_insert(attrs, base);
    if (color_.a < 1) pango_attr_list_insert(attrs, pango_attr_foreground_alpha_new(channel(color_.a)));
    for (const auto& span : emphasis_) {
        // Spans that are empty, reversed or outside the text are skipped, not clamped.
        if (span.start < 0 || span.end > int(text_.size()) || span.start >= span.end) continue;
        PangoAttribute* weight = pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD);
        weight->start_index = guint(span.start);
        weight->end_index = guint(span.end);
        pango_attr_list_insert(attrs, weight);
        PangoAttribute* ink =
            pango_attr_foreground_new(channel(emphasisColor_.r), channel(emphasisColor_.g), channel(emphasisColor_.b));
        ink->start_index = guint(span.start);
        ink->end_index = guint(span.end);
        pango_attr_list_insert(attrs, ink);
    }
    pango_layout_set_attributes(layout->gobj(), attrs);
    pango_attr_list_unref(attrs);
}

// With a minimum of 0.8 this tries 1.0, 0.975 and so on down to 0.8. The 1e-9 absorbs the rounding
// of repeated subtraction, so the minimum itself is still tried uncut. On return the layout is
// left styled at the returned scale, which allocation and measuring rely on.
double FitLabel::fit(const Glib::RefPtr<Pango::Layout>& layout, int width) const {
    for (double scale = 1.0; scale >= minimumScale_ - 1e-9; scale -= 0.025) {
        style(layout, scale, false, width);
        if (layout->get_line_count() <= lines_) return scale;
    }
    style(layout, minimumScale_, true, width);
    return minimumScale_;
}

Gtk::SizeRequestMode FitLabel::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void FitLabel::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                             int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Takes whatever width its row gives it.
        minimum = natural = 0;
        return;
    }
    // A fresh layout keeps measuring at a trial width from disturbing the one that drawing uses.
    auto layout = const_cast<FitLabel*>(this)->create_pango_layout("");
    if (forSize > 0) {
        fit(layout, forSize);
    } else {
        style(layout, 1.0, false, -1);
    }
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    // Never fewer than its lines at full size would need, so the row keeps its height.
    const int lineHeight = int(std::ceil(pixelSize_ * 1.25));
    // The floor of one line, 17 for a 13-pixel font, counts when no width is given; with a width
    // the fitted height stands as it is.
    minimum = natural = std::max(h, forSize > 0 ? 0 : lineHeight);
}

void FitLabel::size_allocate_vfunc(int width, int, int) {
    if (!layout_) layout_ = create_pango_layout("");
    scale_ = fit(layout_, width);
}

bool FitLabel::ellipsized() const { return layout_ && layout_->is_ellipsized(); }
int FitLabel::lineCount() const { return layout_ ? layout_->get_line_count() : 0; }

// Draws nothing until an allocation has made the layout. Text shorter than the widget is centred,
// so 30 in a height of 40 starts at 5; taller text starts at the top and is clipped below.
void FitLabel::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!layout_) return;
    int w = 0, h = 0;
    layout_->get_pixel_size(w, h);
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_save(s);
    const graphene_point_t at = GRAPHENE_POINT_INIT(0, float(std::max(0, (get_height() - h) / 2)));
    gtk_snapshot_translate(s, &at);
    const GdkRGBA white{1, 1, 1, 1};  // the attributes carry the colours
    gtk_snapshot_append_layout(s, layout_->gobj(), &white);
    gtk_snapshot_restore(s);
}

}  // namespace qx
