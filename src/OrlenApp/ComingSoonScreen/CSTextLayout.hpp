#pragma once
// A CSText's Pango layout kept by the widget that draws it: the same face,
// size, weight, colour, line limit and ellipsis a Gtk::Label gives the text,
// measured and placed as a label measures and places it (start-aligned or
// centred, centred in a taller box). It shapes its text once: a width that
// holds the whole line lays nothing out again, and the heights found for
// other widths are kept, so repeated measures cost a look-up each. Layouts of
// the same text in the same style and the same Pango context (font,
// language, direction, resolution, font options) share one shaping while
// any of them lives: a calendar repeats its show names, counts and links in
// many cells. One widget can hold many (a row drawing all of its texts
// itself). Main thread only.
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <pangomm/attrlist.h>
#include <pangomm/layout.h>

#include "ComingSoonScreen/CSText.hpp"

namespace orlen {

class CSTextLayout {
public:
    // `owner` draws the text (its Pango context gives font and resolution)
    // and outlives this. `fitted` asks no width of its own (as
    // CSText::fitted); otherwise the whole text's width (a one-line style
    // still ends in an ellipsis when squeezed below it).
    CSTextLayout(Gtk::Widget& owner, std::string text, const CSText::Style& style, bool fitted);
    ~CSTextLayout();
    CSTextLayout(const CSTextLayout&) = delete;
    CSTextLayout& operator=(const CSTextLayout&) = delete;

    const std::string& text() const { return text_; }
    const CSText::Style& style() const { return style_; }
    Pango::AttrList attributes() const { return CSText::attributes(style_); }

    // A label's least and natural width, in pixels.
    void widths(int& minimum, int& natural) const;
    // A label's height at `width` (-1: unbounded).
    int heightFor(int width) const;
    // The width a label of this text takes when given `height`: its whole
    // width on one line; a wrapping one the least width at which the text,
    // unclipped, fits that height (how the toolkit narrows a start-aligned
    // wrapping label to the lines it shows).
    int widthForHeight(int height) const;
    // Without a width: the line unbounded, or as wrapped in the width it
    // asks at most.
    int naturalHeight() const;
    // Lines as laid out `width` wide.
    int lineCount(int width) const;
    // Lines centred on one another and in the width given.
    void centre();
    // Drawn as a label `width` × `height` whose top left is (`x`, `y`).
    void draw(GtkSnapshot* snapshot, double x, double y, int width, int height) const;
    // What a label of this text asks along `orientation` (its line's height
    // down), and the width it takes in a box `width` wide: its natural
    // width, or what the box leaves it.
    void labelSize(Gtk::Orientation orientation, int& minimum, int& natural) const;
    int widthIn(int width) const;

    // Whether this and `other` share one shaping (for tests).
    bool sharesShapingWith(const CSTextLayout& other) const;

    struct Shaped;  // the shared layout and what was measured of it

private:
    void ensureLayout() const;
    // Lays the text out `width` pixels wide (-1: unbounded); nothing when it
    // already is.
    void layOut(int width) const;
    // The least width a label of this text would take, in pixels.
    int narrowest() const;
    // The height laid out `width` pixels wide (kept for a few widths).
    int laidOutHeight(int width) const;
    // The height at any width too narrow for the line, when that is one
    // (two lines, clamped); 0 otherwise.
    int clampedHeight() const;

    Gtk::Widget& owner_;
    std::string text_;
    CSText::Style style_;
    bool fitted_;
    bool centred_ = false;
    mutable std::shared_ptr<Shaped> shaped_;
    mutable unsigned contextSerial_ = 0;  // the owner's context when the shaping was found
};

}  // namespace orlen
