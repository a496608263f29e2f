#pragma once
// A CSText drawn from its own Pango layout instead of a Gtk::Label: the same
// face, size, weight, colour, line limit and ellipsis, placed as a label
// places its text (start-aligned, centred in a taller allocation). It shapes
// its text once: a width that holds the whole line lays nothing out again,
// and the heights found for other widths are kept, so the many measures a
// calendar cell asks of its chips cost a look-up each.
#include <memory>
#include <string>

#include <gtkmm/widget.h>
#include <pangomm/attrlist.h>

#include "ComingSoonScreen/CSText.hpp"

namespace orlen {

class CSTextLayout;

class CSTextBlock : public Gtk::Widget {
public:
    // `fitted` asks no width of its own (as CSText::fitted); otherwise the
    // whole text's width (a one-line style still ends in an ellipsis when
    // squeezed below it).
    CSTextBlock(std::string text, const CSText::Style& style, bool fitted);
    ~CSTextBlock() override;
    const std::string& text() const;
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
    std::unique_ptr<CSTextLayout> text_;
};

}  // namespace orlen
