#include "ComingSoonScreen/CSTextLayout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pango/pangocairo.h>

namespace orlen {

// One shaping of a text, shared by the layouts of that text in equal
// contexts. Its layout is in a context no widget owns, made from theirs, so
// that nothing one widget changes of its context reaches the others.
struct CSTextLayout::Shaped {
    Glib::RefPtr<Pango::Layout> layout;
    int laidOut = -1;                          // width the layout holds now (-1 unbounded)
    int wholeWidth = 0;                        // unbounded, in Pango units
    int wholeHeight = 0;                       // unbounded, in pixels
    int charWidth = 0;                         // pixels
    int narrowest = -1;                        // pixels, once worked out
    int clamped = -1;                          // clampedHeight(), once worked out
    bool oneLine = true;                       // unbounded, the text is one line
    std::vector<std::pair<int, int>> heights;  // width, height
    std::vector<std::pair<int, int>> widths;   // height, width
};

namespace {
struct FontFree {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// Every setting of a Pango context a layout's shaping depends on: the font
// map's serial (which moves when fonts change), the font (compared as a
// description, field by field), language, direction, gravity, resolution,
// font options, matrix and glyph rounding.
struct ContextKey {
    guint serial = 0;
    std::unique_ptr<PangoFontDescription, FontFree> font;
    std::string language;
    PangoDirection direction = PANGO_DIRECTION_LTR;
    PangoGravity gravity = PANGO_GRAVITY_SOUTH;
    PangoGravityHint hint = PANGO_GRAVITY_HINT_NATURAL;
    double resolution = 0;
    unsigned long options = 0;  // the font options' hash
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
    bool roundPositions = true;

    explicit ContextKey(PangoContext* raw) {
        serial = pango_font_map_get_serial(pango_context_get_font_map(raw));
        const PangoFontDescription* description = pango_context_get_font_description(raw);
        font.reset(description ? pango_font_description_copy(description) : pango_font_description_new());
        if (PangoLanguage* l = pango_context_get_language(raw)) language = pango_language_to_string(l);
        direction = pango_context_get_base_dir(raw);
        gravity = pango_context_get_base_gravity(raw);
        hint = pango_context_get_gravity_hint(raw);
        resolution = pango_cairo_context_get_resolution(raw);
        if (const cairo_font_options_t* o = pango_cairo_context_get_font_options(raw))
            options = cairo_font_options_hash(o);
        if (const PangoMatrix* m = pango_context_get_matrix(raw)) matrix = {m->xx, m->xy, m->yx, m->yy, m->x0, m->y0};
        roundPositions = pango_context_get_round_glyph_positions(raw);
    }
    bool operator==(const ContextKey& o) const {
        return serial == o.serial && language == o.language && direction == o.direction && gravity == o.gravity &&
               hint == o.hint && resolution == o.resolution && options == o.options && matrix == o.matrix &&
               roundPositions == o.roundPositions && pango_font_description_equal(font.get(), o.font.get());
    }
};

// What makes two layouts shape alike: the text, its style, and the context.
struct ShapeKey {
    std::string text;
    CSText::Style style;
    bool centred = false;
    ContextKey context;

    bool operator==(const ShapeKey& o) const {
        return text == o.text && style == o.style && centred == o.centred && context == o.context;
    }
    std::size_t hash() const {
        std::size_t h = std::hash<std::string>{}(text);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<double>{}(style.size));
        mix(std::size_t(style.weight));
        mix(std::size_t(style.lines));
        mix(pango_font_description_hash(context.font.get()));
        mix(std::size_t(context.direction));
        return h;
    }
};

// A context with every setting of `from`, for layouts no widget owns.
Glib::RefPtr<Pango::Context> copiedContext(PangoContext* from) {
    PangoContext* made = pango_font_map_create_context(pango_context_get_font_map(from));
    pango_context_set_font_description(made, pango_context_get_font_description(from));
    pango_context_set_language(made, pango_context_get_language(from));
    pango_context_set_base_dir(made, pango_context_get_base_dir(from));
    pango_context_set_base_gravity(made, pango_context_get_base_gravity(from));
    pango_context_set_gravity_hint(made, pango_context_get_gravity_hint(from));
    pango_context_set_matrix(made, pango_context_get_matrix(from));
    pango_context_set_round_glyph_positions(made, pango_context_get_round_glyph_positions(from));
    pango_cairo_context_set_resolution(made, pango_cairo_context_get_resolution(from));
    pango_cairo_context_set_font_options(made, pango_cairo_context_get_font_options(from));
    return Glib::wrap(made);
}

// A context the shapings are laid out in, and a character's width in its
// font as a label reckons it: the wider of a letter's and a digit's. (Asking
// the font for its metrics loads and measures a sample text, so it is asked
// once for each context.)
struct SharedContext {
    ContextKey key;
    Glib::RefPtr<Pango::Context> context;
    int charWidth = 0;
};

// The shapings in use, kept by the font map (they go with it). An entry
// lives as long as a layout holds its shaping; the dead ones are swept
// whenever the table has doubled since the last sweep. Main thread only, as
// the layouts are.
struct Shapings {
    struct Entry {
        ShapeKey key;
        std::weak_ptr<CSTextLayout::Shaped> shaped;
    };
    std::unordered_multimap<std::size_t, Entry> entries;
    std::size_t sweepAt = 256;
    // One for each set of settings (a screen has a few), the latest few kept.
    std::vector<SharedContext> contexts;

    const SharedContext& contextFor(const ContextKey& key, PangoContext* from) {
        for (const auto& c : contexts)
            if (c.key == key) return c;
        if (contexts.size() >= 8) contexts.erase(contexts.begin());
        SharedContext made{ContextKey(from), copiedContext(from), 0};
        const auto metrics = made.context->get_metrics(made.context->get_font_description());
        made.charWidth =
            PANGO_PIXELS_CEIL(std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width()));
        contexts.push_back(std::move(made));
        return contexts.back();
    }

    std::shared_ptr<CSTextLayout::Shaped> find(const ShapeKey& key, std::size_t hash) {
        auto [first, last] = entries.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (it->second.key == key)
                if (auto live = it->second.shaped.lock()) return live;
        return nullptr;
    }
    void keep(ShapeKey key, std::size_t hash, const std::shared_ptr<CSTextLayout::Shaped>& shaped) {
        if (entries.size() >= sweepAt) {
            std::erase_if(entries, [](const auto& e) { return e.second.shaped.expired(); });
            sweepAt = std::max<std::size_t>(256, 2 * entries.size());
        }
        entries.emplace(hash, Entry{std::move(key), shaped});
    }
};

Shapings& shapingsOf(PangoFontMap* map) {
    static const GQuark quark = g_quark_from_static_string("orlen-cs-shapings");
    auto* known = static_cast<Shapings*>(g_object_get_qdata(G_OBJECT(map), quark));
    if (!known) {
        known = new Shapings;
        g_object_set_qdata_full(G_OBJECT(map), quark, known, [](gpointer p) { delete static_cast<Shapings*>(p); });
    }
    return *known;
}
}  // namespace

CSTextLayout::CSTextLayout(Gtk::Widget& owner, std::string text, const CSText::Style& style, bool fitted)
    : owner_(owner), text_(std::move(text)), style_(style), fitted_(fitted) {}

CSTextLayout::~CSTextLayout() = default;

bool CSTextLayout::sharesShapingWith(const CSTextLayout& other) const {
    ensureLayout();
    other.ensureLayout();
    return shaped_ == other.shaped_;
}

void CSTextLayout::ensureLayout() const {
    PangoContext* context = gtk_widget_get_pango_context(const_cast<GtkWidget*>(owner_.gobj()));
    const guint serial = pango_context_get_serial(context);
    // Found again when the owner's context has changed since.
    if (shaped_ && contextSerial_ == serial) return;
    contextSerial_ = serial;
    // A widget's context is always on the toolkit's font map.
    Shapings& shapings = shapingsOf(pango_context_get_font_map(context));
    ShapeKey key{text_, style_, centred_, ContextKey(context)};
    const std::size_t hash = key.hash();
    if (auto found = shapings.find(key, hash)) {
        shaped_ = std::move(found);
        return;
    }
    const SharedContext& shared = shapings.contextFor(key.context, context);
    auto shaped = std::make_shared<Shaped>();
    shaped->charWidth = shared.charWidth;
    auto layout = shaped->layout = Pango::Layout::create(shared.context);
    layout->set_text(text_);
    auto attrs = attributes();
    layout->set_attributes(attrs);
    const bool wraps = !(style_.natural || style_.lines == 1);
    if (wraps) {
        layout->set_wrap(Pango::WrapMode::WORD_CHAR);
        if (style_.lines > 1) {
            layout->set_ellipsize(Pango::EllipsizeMode::END);
            layout->set_height(-style_.lines);
        }
    } else {
        layout->set_single_paragraph_mode(true);
        if (!style_.natural) layout->set_ellipsize(Pango::EllipsizeMode::END);
    }
    if (centred_) layout->set_alignment(Pango::Alignment::CENTER);
    layout->set_width(-1);
    const auto whole = layout->get_logical_extents();
    shaped->wholeWidth = whole.get_width();
    int w = 0;
    layout->get_pixel_size(w, shaped->wholeHeight);
    shaped->oneLine = layout->get_line_count() <= 1;
    shapings.keep(std::move(key), hash, shaped);
    shaped_ = std::move(shaped);
}

void CSTextLayout::layOut(int width) const {
    ensureLayout();
    // A width that holds the whole line lays it out as the unbounded one.
    if (width >= 0 && shaped_->oneLine && width * PANGO_SCALE >= shaped_->wholeWidth) width = -1;
    if (width == shaped_->laidOut) return;
    shaped_->layout->set_width(width < 0 ? -1 : width * PANGO_SCALE);
    shaped_->laidOut = width;
}

int CSTextLayout::narrowest() const {
    ensureLayout();
    if (shaped_->narrowest < 0) {
        // As few characters a line as the text allows, as a label's least
        // width: no narrower than a character, or its widest cluster.
        auto probe = shaped_->layout->copy();
        probe->set_width(shaped_->charWidth * PANGO_SCALE);
        shaped_->narrowest = std::max(shaped_->charWidth, PANGO_PIXELS_CEIL(probe->get_logical_extents().get_width()));
    }
    return shaped_->narrowest;
}

int CSTextLayout::heightFor(int width) const {
    ensureLayout();
    // A fitted line that does not wrap asks one height at every width, as
    // its label does: the text ellipsised at a character's width (and at the
    // least width that holds what is left of it), never the whole line, whose
    // other faces further on may stand higher or lower.
    if (fitted_ && !style_.natural && style_.lines == 1)
        return std::max(laidOutHeight(shaped_->charWidth), laidOutHeight(narrowest()));
    if (width < 0 || (shaped_->oneLine && width * PANGO_SCALE >= shaped_->wholeWidth)) return shaped_->wholeHeight;
    // Narrower than a few characters it wraps as at its narrowest.
    if (width < 3 * shaped_->charWidth) width = std::max(width, narrowest());
    // Too narrow for its line, it breaks into two lines at least, and is
    // clamped to two: as high as at its narrowest (when every line is as
    // high), however it breaks.
    if (const int clamped = clampedHeight(); clamped > 0) return clamped;
    return laidOutHeight(width);
}

int CSTextLayout::laidOutHeight(int width) const {
    for (const auto& [w, h] : shaped_->heights)
        if (w == width) return h;
    layOut(width);
    int pw = 0, ph = 0;
    shaped_->layout->get_pixel_size(pw, ph);
    if (shaped_->heights.size() >= 8) shaped_->heights.erase(shaped_->heights.begin());
    shaped_->heights.emplace_back(width, ph);
    return ph;
}

int CSTextLayout::clampedHeight() const {
    if (shaped_->clamped < 0) {
        shaped_->clamped = 0;
        // One line unbounded, of more than one cluster (or it could not
        // break), nothing trailing that may hang past the width.
        const bool candidate =
            style_.lines == 2 && !style_.natural && shaped_->oneLine && !text_.empty() &&
            !g_unichar_isspace(g_utf8_get_char(g_utf8_find_prev_char(text_.c_str(), text_.c_str() + text_.size())));
        if (candidate) {
            const int h = laidOutHeight(narrowest());
            // Two lines each as high as the one (no other face on a line, nor
            // in the ellipsis).
            if (h == 2 * shaped_->wholeHeight) shaped_->clamped = h;
        }
    }
    return shaped_->clamped;
}

int CSTextLayout::widthForHeight(int height) const {
    ensureLayout();
    const int whole = PANGO_PIXELS_CEIL(shaped_->wholeWidth);
    if (style_.natural || style_.lines == 1 || height < 0) return whole;
    for (const auto& [h, w] : shaped_->widths)
        if (h == height) return w;
    // The least width whose lines, neither clipped nor ellipsised, stand
    // within the height: a search as the toolkit's label makes it.
    auto probe = shaped_->layout->copy();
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
    if (shaped_->widths.size() >= 8) shaped_->widths.erase(shaped_->widths.begin());
    shaped_->widths.emplace_back(height, low);
    return low;
}

int CSTextLayout::naturalHeight() const {
    const int unbounded = heightFor(-1);
    return fitted_ ? std::max(unbounded, heightFor(narrowest())) : unbounded;
}

void CSTextLayout::widths(int& minimum, int& natural) const {
    ensureLayout();
    const int whole = PANGO_PIXELS_CEIL(shaped_->wholeWidth);
    if (fitted_) {
        minimum = natural = std::max(shaped_->charWidth, 1);
    } else if (style_.natural) {
        minimum = natural = whole;
    } else {
        natural = whole;
        minimum = std::min(whole, shaped_->charWidth);
    }
}

void CSTextLayout::centre() {
    if (centred_) return;
    centred_ = true;
    // A centred text shapes apart from the start-aligned one.
    shaped_.reset();
}

int CSTextLayout::lineCount(int width) const {
    layOut(width);
    return shaped_->layout->get_line_count();
}

void CSTextLayout::draw(GtkSnapshot* snapshot, double left, double top, int width, int height) const {
    if (width <= 0 || height <= 0) return;
    layOut(style_.natural ? -1 : width);
    const auto logical = shaped_->layout->get_pixel_logical_extents();
    const bool rtl = owner_.get_direction() == Gtk::TextDirection::RTL;
    // Placed as a label places its layout (start-aligned or centred).
    const double xalign = centred_ ? 0.5 : rtl ? 1.0 : 0.0;
    const double x = std::floor(xalign * double(width - logical.get_width()) - logical.get_x());
    const double y = std::floor(double(height - logical.get_height()) * 0.5);
    gtk_snapshot_save(snapshot);
    graphene_point_t at = GRAPHENE_POINT_INIT(float(left + x), float(top + y));
    gtk_snapshot_translate(snapshot, &at);
    const GdkRGBA color{float(style_.color.r), float(style_.color.g), float(style_.color.b), 1.f};
    gtk_snapshot_append_layout(snapshot, shaped_->layout->gobj(), &color);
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
