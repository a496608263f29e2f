/*
 * Builds Pango layouts from a string and a font, and reads a layout's size back in pixels. The
 * layouts share one context, made on first use, so font options set there reach all text laid out
 * here. Measuring reads the finished layout, so its result reflects the width, wrapping or
 * ellipsis chosen when it was built.
 */
#include "QXMenuKit/QXText.hpp"

#include <pango/pangocairo.h>
#include <pangomm/init.h>
#include <pangomm/layout.h>

namespace qx {

namespace {

// One context for all kit text: grey antialiasing and no hinting, so live
// drawing and still renders lay text out alike.
PangoContext* kitContext() {
    // Initialised once and held until the process ends; each layout takes its own reference.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(c, options);
        cairo_font_options_destroy(options);
        // Keeps glyph positions fractional; rounding would snap advances to whole pixels even with
        // metric hinting off.
        pango_context_set_round_glyph_positions(c, FALSE);
        return c;
    }();
    return context;
}

}  // namespace

Glib::RefPtr<Pango::Layout> QXText::layout(const std::string& text, const QXFont& font, double maxWidth,
                                           QXTextAlign align, bool wrap) {
    Pango::init();  // so the layout wraps as a Pango::Layout
    PangoLayout* layout = pango_layout_new(kitContext());
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family);
    // Pango counts in 1/1024 units, so 13 pixels become 13312.
    pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight));
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    if (font.monospacedDigits) {
        PangoAttrList* attrs = pango_attr_list_new();
        // The list takes ownership of the attribute, whose default range covers the whole text.
        pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    // At zero or below the width stays unset, and `wrap` and `align` have no effect.
    if (maxWidth > 0) {
        pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
        if (wrap) {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        } else {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            // Without this, a newline in the text would still start another line, as ellipsizing
            // works per paragraph.
            pango_layout_set_single_paragraph_mode(layout, TRUE);
        }
        pango_layout_set_alignment(layout, align == QXTextAlign::center     ? PANGO_ALIGN_CENTER
                                           : align == QXTextAlign::trailing ? PANGO_ALIGN_RIGHT
                                                                            : PANGO_ALIGN_LEFT);
    }
    return Glib::wrap(layout);  // takes the reference
}

QXTextSize QXText::measure(const Glib::RefPtr<Pango::Layout>& layout) {
    PangoRectangle logical;
    // The logical box, not the ink, so spaces and line height count.
    pango_layout_get_extents(layout->gobj(), nullptr, &logical);
    return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE,
            static_cast<double>(pango_layout_get_baseline(layout->gobj())) / PANGO_SCALE};
}

}  // namespace qx
