/*
 * Holds the size, CSS-like name and weight of each text style, and builds Pango attributes for
 * labels. `apply` takes explicit values rather than a style, so a caller can combine a style's
 * size with another weight or colour.
 */
#include "MediaShell/TextStyle.hpp"

#include <gtkmm/label.h>

namespace orlen {

double TextStyles::size(TextStyle style) {
    switch (style) {
        case TextStyle::title2: return 17;
        case TextStyle::title3: return 15;
        case TextStyle::headline: return 13;
        case TextStyle::caption2: return 10;
        case TextStyle::body: return 13;
        case TextStyle::callout: return 12;
        case TextStyle::caption: return 10;
    }
    // Only a value outside the enumeration gets here; it is treated as body, as in `name`.
    return 13;
}

std::string_view TextStyles::name(TextStyle style) {
    switch (style) {
        case TextStyle::title2: return "title-2";
        case TextStyle::title3: return "title-3";
        case TextStyle::headline: return "headline";
        case TextStyle::caption2: return "caption-2";
        case TextStyle::body: return "body";
        case TextStyle::callout: return "callout";
        case TextStyle::caption: return "caption";
    }
    return "body";
}

Pango::Weight TextStyles::weight(TextStyle style) {
    // Headline and body share size 13, so weight is what tells them apart.
    return style == TextStyle::headline ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL;
}

// Replaces the label's whole attribute list; attributes set earlier are not merged in.
void TextStyles::apply(Gtk::Label& label, double size, Pango::Weight weight, const RGB& color) {
    auto attrs = attributes(size, weight, color);
    label.set_attributes(attrs);
}

// No attribute is given a start or end index, so each covers the entire text.
Pango::AttrList TextStyles::attributes(double size, Pango::Weight weight, const RGB& color) {
    Pango::AttrList attrs;
    auto family = Pango::Attribute::create_attr_family("Sans");
    attrs.insert(family);
    // Absolute sizes are in device units times `PANGO_SCALE` (1024), so 13 becomes 13312 and font
    // resolution does not scale it.
    auto sz = Pango::Attribute::create_attr_size_absolute(static_cast<int>(size * PANGO_SCALE));
    attrs.insert(sz);
    auto w = Pango::Attribute::create_attr_weight(weight);
    attrs.insert(w);
    // Channels run from 0 to 1 and map to 16 bits, with the fraction dropped: 0.5 gives 32767.
    auto fg = Pango::Attribute::create_attr_foreground(static_cast<guint16>(color.r * 65535),
                                                       static_cast<guint16>(color.g * 65535),
                                                       static_cast<guint16>(color.b * 65535));
    attrs.insert(fg);
    return attrs;
}

}  // namespace orlen
