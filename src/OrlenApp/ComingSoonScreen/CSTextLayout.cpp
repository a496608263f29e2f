#include "ComingSoonScreen/CSTextLayout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <pango/pangocairo.h>

namespace orlen {

namespace {
// A character's width as a label reckons it: the wider of a letter's and a
// digit's in the widget's own font. Asking the font for its metrics loads and
// measures a sample text each time, and every layout of a screen asks it of
// the same few fonts, so the font map keeps the answers (they go with it):
// per its serial (which moves when fonts change), font, language,
// resolution, font options and matrix. Main thread only, as the layouts are.
struct CharWidthKey {
    guint serial = 0;
    std::string language;
    double resolution = 0;
    unsigned long options = 0;  // the font options' hash
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
    bool operator==(const CharWidthKey&) const = default;
};
struct FontFree {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
// The font is compared as a description, field by field (no text made of it
// for every layout).
struct KnownWidth {
    CharWidthKey key;
    std::unique_ptr<PangoFontDescription, FontFree> font;
    int pixels = 0;
};
using CharWidths = std::vector<KnownWidth>;

int measuredCharPixels(Pango::Context& context) {
    const auto metrics = context.get_metrics(context.get_font_description());
    return PANGO_PIXELS_CEIL(std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width()));
}

int charPixels(Pango::Context& context) {
    PangoContext* raw = context.gobj();
    PangoFontMap* map = pango_context_get_font_map(raw);
    if (!map) return measuredCharPixels(context);
    CharWidthKey key;
    key.serial = pango_font_map_get_serial(map);
    const PangoFontDescription* font = pango_context_get_font_description(raw);
    if (!font) return measuredCharPixels(context);
    if (PangoLanguage* language = pango_context_get_language(raw)) key.language = pango_language_to_string(language);
    key.resolution = pango_cairo_context_get_resolution(raw);
    if (const cairo_font_options_t* options = pango_cairo_context_get_font_options(raw))
        key.options = cairo_font_options_hash(options);
    if (const PangoMatrix* m = pango_context_get_matrix(raw)) key.matrix = {m->xx, m->xy, m->yx, m->yy, m->x0, m->y0};
    static const GQuark quark = g_quark_from_static_string("orlen-cs-char-widths");
    auto* known = static_cast<CharWidths*>(g_object_get_qdata(G_OBJECT(map), quark));
    if (!known) {
        known = new CharWidths;
        g_object_set_qdata_full(G_OBJECT(map), quark, known, [](gpointer p) { delete static_cast<CharWidths*>(p); });
    }
    for (const auto& k : *known)
        if (k.key == key && pango_font_description_equal(k.font.get(), font)) return k.pixels;
    const int pixels = measuredCharPixels(context);
    if (known->size() >= 16) known->erase(known->begin());
    known->push_back(KnownWidth{std::move(key), std::unique_ptr<PangoFontDescription, FontFree>(
                                                    pango_font_description_copy(font)),
                                pixels});
    return pixels;
}
}  // namespace

CSTextLayout::CSTextLayout(Gtk::Widget& owner, std::string text, const CSText::Style& style, bool fitted)
    : owner_(owner), text_(std::move(text)), style_(style), fitted_(fitted) {}

void CSTextLayout::ensureLayout() const {
    if (layout_) return;
    layout_ = owner_.create_pango_layout(text_);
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

void CSTextLayout::layOut(int width) const {
    ensureLayout();
    // A width that holds the whole line lays it out as the unbounded one.
    if (width >= 0 && oneLine_ && width * PANGO_SCALE >= wholeWidth_) width = -1;
    if (width == laidOut_) return;
    layout_->set_width(width < 0 ? -1 : width * PANGO_SCALE);
    laidOut_ = width;
}

int CSTextLayout::narrowest() const {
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

int CSTextLayout::heightFor(int width) const {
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

int CSTextLayout::laidOutHeight(int width) const {
    for (const auto& [w, h] : heights_)
        if (w == width) return h;
    layOut(width);
    int pw = 0, ph = 0;
    layout_->get_pixel_size(pw, ph);
    if (heights_.size() >= 8) heights_.erase(heights_.begin());
    heights_.emplace_back(width, ph);
    return ph;
}

int CSTextLayout::clampedHeight() const {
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

int CSTextLayout::widthForHeight(int height) const {
    ensureLayout();
    const int whole = PANGO_PIXELS_CEIL(wholeWidth_);
    if (style_.natural || style_.lines == 1 || height < 0) return whole;
    for (const auto& [h, w] : widths_)
        if (h == height) return w;
    // The least width whose lines, neither clipped nor ellipsised, stand
    // within the height: a search as the toolkit's label makes it.
    auto probe = layout_->copy();
    probe->set_ellipsize(Pango::EllipsizeMode::NONE);
    probe->set_height(-1);
    int low = 0, high = whole;
    while (low < high) {
        const int mid = (low + high) / 2;
        probe->set_width(mid * PANGO_SCALE);
        int tw = 0, th = 0;
        probe->get_size(tw, th);
        tw = PANGO_PIXELS_CEIL(tw);
        if (tw > mid)
            low = tw;
        else if (th > height * PANGO_SCALE)
            low = mid + 1;
        else
            high = mid;
    }
    if (widths_.size() >= 8) widths_.erase(widths_.begin());
    widths_.emplace_back(height, low);
    return low;
}

int CSTextLayout::naturalHeight() const {
    const int unbounded = heightFor(-1);
    return fitted_ ? std::max(unbounded, heightFor(narrowest())) : unbounded;
}

void CSTextLayout::widths(int& minimum, int& natural) const {
    ensureLayout();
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

void CSTextLayout::centre() {
    centred_ = true;
    if (layout_) layout_->set_alignment(Pango::Alignment::CENTER);
}

int CSTextLayout::lineCount(int width) const {
    layOut(width);
    return layout_->get_line_count();
}

void CSTextLayout::draw(GtkSnapshot* snapshot, double left, double top, int width, int height) const {
    if (width <= 0 || height <= 0) return;
    layOut(style_.natural ? -1 : width);
    const auto logical = layout_->get_pixel_logical_extents();
    const bool rtl = owner_.get_direction() == Gtk::TextDirection::RTL;
    // Placed as a label places its layout (start-aligned or centred).
    const double xalign = centred_ ? 0.5 : rtl ? 1.0 : 0.0;
    const double x = std::floor(xalign * double(width - logical.get_width()) - logical.get_x());
    const double y = std::floor(double(height - logical.get_height()) * 0.5);
    gtk_snapshot_save(snapshot);
    graphene_point_t at = GRAPHENE_POINT_INIT(float(left + x), float(top + y));
    gtk_snapshot_translate(snapshot, &at);
    const GdkRGBA color{float(style_.color.r), float(style_.color.g), float(style_.color.b), 1.f};
    gtk_snapshot_append_layout(snapshot, layout_->gobj(), &color);
    gtk_snapshot_restore(snapshot);
}

void CSTextLayout::labelSize(Gtk::Orientation orientation, int& minimum, int& natural) const {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        widths(minimum, natural);
        return;
    }
    minimum = natural = heightFor(-1);
}

int CSTextLayout::widthIn(int width) const {
    int minimum = 0, natural = 0;
    widths(minimum, natural);
    return std::max(0, std::min(natural, width));
}

}  // namespace orlen
