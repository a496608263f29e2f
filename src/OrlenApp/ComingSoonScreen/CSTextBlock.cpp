#include "ComingSoonScreen/CSTextBlock.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>

namespace orlen {

namespace {
// A character's width as a label reckons it: the wider of a letter's and a
// digit's in the widget's own font.
int charPixels(Pango::Context& context) {
    const auto metrics = context.get_metrics(context.get_font_description());
    return PANGO_PIXELS_CEIL(std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width()));
}
}  // namespace

CSTextBlock::CSTextBlock(std::string text, const CSText::Style& style, bool fitted)
    : text_(std::move(text)), style_(style), fitted_(fitted) {
    set_halign(fitted ? Gtk::Align::FILL : Gtk::Align::START);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_.c_str(), -1);
}

Pango::AttrList CSTextBlock::attributes() const { return CSText::attributes(style_); }

void CSTextBlock::ensureLayout() const {
    if (layout_) return;
    auto* self = const_cast<CSTextBlock*>(this);
    layout_ = self->create_pango_layout(text_);
    auto attrs = attributes();
    layout_->set_attributes(attrs);
    const bool wraps = !(style_.natural || style_.lines == 1);
    if (wraps) {
        layout_->set_wrap(Pango::WrapMode::WORD_CHAR);
        if (style_.lines > 1) {
            layout_->set_ellipsize(Pango::EllipsizeMode::END);
            layout_->set_height(-style_.lines);
        }
    } else {
        layout_->set_single_paragraph_mode(true);
        if (!style_.natural) layout_->set_ellipsize(Pango::EllipsizeMode::END);
    }
    if (centred_) layout_->set_alignment(Pango::Alignment::CENTER);
    layout_->set_width(-1);
    laidOut_ = -1;
    const auto whole = layout_->get_logical_extents();
    wholeWidth_ = whole.get_width();
    int w = 0;
    layout_->get_pixel_size(w, wholeHeight_);
    oneLine_ = layout_->get_line_count() <= 1;
    charWidth_ = charPixels(*layout_->get_context());
}

void CSTextBlock::layOut(int width) const {
    ensureLayout();
    // A width that holds the whole line lays it out as the unbounded one.
    if (width >= 0 && oneLine_ && width * PANGO_SCALE >= wholeWidth_) width = -1;
    if (width == laidOut_) return;
    layout_->set_width(width < 0 ? -1 : width * PANGO_SCALE);
    laidOut_ = width;
}

int CSTextBlock::narrowest() const {
    ensureLayout();
    if (narrowest_ < 0) {
        // As few characters a line as the text allows, as a label's least
        // width: no narrower than a character, or its widest cluster.
        auto probe = layout_->copy();
        probe->set_width(charWidth_ * PANGO_SCALE);
        narrowest_ = std::max(charWidth_, PANGO_PIXELS_CEIL(probe->get_logical_extents().get_width()));
    }
    return narrowest_;
}

int CSTextBlock::heightFor(int width) const {
    ensureLayout();
    if (width < 0 || (oneLine_ && width * PANGO_SCALE >= wholeWidth_)) return wholeHeight_;
    // Narrower than a few characters it wraps as at its narrowest.
    if (width < 3 * charWidth_) width = std::max(width, narrowest());
    // Too narrow for its line, it breaks into two lines at least, and is
    // clamped to two: as high as at its narrowest (when every line is as
    // high), however it breaks.
    if (const int clamped = clampedHeight(); clamped > 0) return clamped;
    return laidOutHeight(width);
}

int CSTextBlock::laidOutHeight(int width) const {
    for (const auto& [w, h] : heights_)
        if (w == width) return h;
    layOut(width);
    int pw = 0, ph = 0;
    layout_->get_pixel_size(pw, ph);
    if (heights_.size() >= 8) heights_.erase(heights_.begin());
    heights_.emplace_back(width, ph);
    return ph;
}

int CSTextBlock::clampedHeight() const {
    if (clamped_ < 0) {
        clamped_ = 0;
        // One line unbounded, of more than one cluster (or it could not
        // break), nothing trailing that may hang past the width.
        const bool candidate = style_.lines == 2 && !style_.natural && oneLine_ && !text_.empty() &&
                               !g_unichar_isspace(g_utf8_get_char(g_utf8_find_prev_char(text_.c_str(), text_.c_str() + text_.size())));
        if (candidate) {
            const int h = laidOutHeight(narrowest());
            // Two lines each as high as the one (no other face on a line, nor
            // in the ellipsis).
            if (h == 2 * wholeHeight_) clamped_ = h;
        }
    }
    return clamped_;
}

Gtk::SizeRequestMode CSTextBlock::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void CSTextBlock::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                int& minimum_baseline, int& natural_baseline) const {
    ensureLayout();
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = natural = heightFor(for_size);
        // Without a width: the line unbounded at least, as wrapped in the
        // width it asks at most.
        if (for_size < 0 && fitted_) natural = std::max(minimum, heightFor(narrowest()));
        return;
    }
    const int whole = PANGO_PIXELS_CEIL(wholeWidth_);
    if (fitted_) {
        minimum = natural = std::max(charWidth_, 1);
    } else if (style_.natural) {
        minimum = natural = whole;
    } else {
        natural = whole;
        minimum = std::min(whole, charWidth_);
    }
}

void CSTextBlock::centre() {
    centred_ = true;
    if (layout_) layout_->set_alignment(Pango::Alignment::CENTER);
    queue_draw();
}

int CSTextBlock::lineCount() const {
    layOut(get_width() > 0 ? get_width() : -1);
    return layout_->get_line_count();
}

void CSTextBlock::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int width = get_width(), height = get_height();
    if (width <= 0 || height <= 0) return;
    layOut(style_.natural ? -1 : width);
    int lw = 0, lh = 0;
    layout_->get_pixel_size(lw, lh);
    const auto logical = layout_->get_pixel_logical_extents();
    const bool rtl = get_direction() == Gtk::TextDirection::RTL;
    // Placed as a label places its layout (start-aligned or centred).
    const double xalign = centred_ ? 0.5 : rtl ? 1.0 : 0.0;
    const double x = std::floor(xalign * double(width - logical.get_width()) - logical.get_x());
    const double y = std::floor(double(height - logical.get_height()) * 0.5);
    gtk_snapshot_save(snapshot->gobj());
    graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y));
    gtk_snapshot_translate(snapshot->gobj(), &at);
    const GdkRGBA color{float(style_.color.r), float(style_.color.g), float(style_.color.b), 1.f};
    gtk_snapshot_append_layout(snapshot->gobj(), layout_->gobj(), &color);
    gtk_snapshot_restore(snapshot->gobj());
}

}  // namespace orlen
