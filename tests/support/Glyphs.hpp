#pragma once
// Whether the fonts this machine has draw every character of a text: a test
// that measures or pictures a text fails, with that reason, when a face it
// needs is missing (the suite's fonts are in tests/support/fonts.conf).
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <pango/pango.h>

namespace orlen::test {

inline ::testing::AssertionResult drawsEveryGlyph(Gtk::Widget& widget, const std::string& text) {
    auto layout = widget.create_pango_layout(text);
    const int unknown = pango_layout_get_unknown_glyphs_count(layout->gobj());
    if (unknown == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no font on this machine draws " << unknown << " character(s) of '" << text
                                         << "' (the suite's fonts: tests/support/fonts.conf, installed by "
                                            "scripts/packages/base.txt)";
}

}  // namespace orlen::test
