#include "ComingSoonScreen/CSText.hpp"

#include <pangomm/attrlist.h>

#include "ComingSoonScreen/CSTextBlock.hpp"
#include "MediaShell/TextStyle.hpp"

namespace orlen {

namespace {
Pango::Weight pango(CSText::Weight weight) {
    switch (weight) {
        case CSText::Weight::regular: return Pango::Weight::NORMAL;
        case CSText::Weight::medium: return Pango::Weight::MEDIUM;
        case CSText::Weight::semibold: return Pango::Weight::SEMIBOLD;
        case CSText::Weight::bold: return Pango::Weight::BOLD;
    }
    return Pango::Weight::NORMAL;
}
}  // namespace

Pango::AttrList CSText::attributes(const Style& style) {
    auto attrs = TextStyles::attributes(style.size, pango(style.weight), style.color);
    if (style.underline) {
        auto u = Pango::Attribute::create_attr_underline(Pango::Underline::SINGLE);
        attrs.insert(u);
    }
    return attrs;
}

void CSText::apply(Gtk::Label& label, const Style& style) {
    auto attrs = attributes(style);
    label.set_attributes(attrs);
    label.set_xalign(0);
    label.set_halign(Gtk::Align::START);
    if (style.natural || style.lines == 1) {
        label.set_wrap(false);
        label.set_single_line_mode(true);
        if (!style.natural) label.set_ellipsize(Pango::EllipsizeMode::END);
    } else {
        label.set_wrap(true);
        label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        if (style.lines > 1) {
            label.set_lines(style.lines);
            label.set_ellipsize(Pango::EllipsizeMode::END);
        }
    }
}

Gtk::Label* CSText::make(const std::string& text, const Style& style) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    apply(*label, style);
    return label;
}

CSTextBlock* CSText::fitted(const std::string& text, const Style& style) {
    return Gtk::make_managed<CSTextBlock>(text, style, true);
}

}  // namespace orlen
