#pragma once
// A CSText drawn from its own Pango layout instead of a Gtk::Label: the same
// face, size, weight, colour, line limit and ellipsis, placed as a label
// places its text (start-aligned, centred in a taller allocation). It shapes
// its text once: a width that holds the whole line lays nothing out again,
// and the heights found for other widths are kept, so the many measures a
// calendar cell asks of its chips cost a look-up each.
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/widget.h>
#include <pangomm/attrlist.h>
#include <pangomm/layout.h>

#include "ComingSoonScreen/CSText.hpp"

namespace orlen {

class CSTextBlock : public Gtk::Widget {
public:
    // `fitted` asks no width of its own (as CSText::fitted); otherwise the
    // whole text's width (a one-line style still ends in an ellipsis when
    // squeezed below it).
    CSTextBlock(std::string text, const CSText::Style& style, bool fitted);
    const std::string& text() const { return text_; }
    // The attributes the text is drawn with (as CSText gives a label).
    Pango::AttrList attributes() const;
    // Lines as drawn at the allocated width.
    int lineCount() const;
    // Lines centred on one another and in the width given.
    void centre();

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void ensureLayout() const;
    // Lays the text out `width` pixels wide (-1: unbounded); nothing when it
    // already is.
    void layOut(int width) const;
    int heightFor(int width) const;
    // The height laid out `width` pixels wide (kept for a few widths).
    int laidOutHeight(int width) const;
    // The height at any width too narrow for the line, when that is one
    // (two lines, clamped); 0 otherwise.
    int clampedHeight() const;
    // The least width a label of this text would take, in pixels.
    int narrowest() const;

    std::string text_;
    CSText::Style style_;
    bool fitted_;
    bool centred_ = false;
    mutable Glib::RefPtr<Pango::Layout> layout_;
    mutable int laidOut_ = -1;     // width the layout holds now (-1 unbounded)
    mutable int wholeWidth_ = 0;   // unbounded, in Pango units
    mutable int wholeHeight_ = 0;  // unbounded, in pixels
    mutable int charWidth_ = 0;    // pixels
    mutable int narrowest_ = -1;   // pixels, once worked out
    mutable int clamped_ = -1;     // clampedHeight(), once worked out
    mutable bool oneLine_ = true;  // unbounded, the text is one line
    mutable std::vector<std::pair<int, int>> heights_;  // width, height

};

}  // namespace orlen
