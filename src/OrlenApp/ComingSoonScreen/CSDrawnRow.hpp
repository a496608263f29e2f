#pragma once
// A row that draws what it shows itself instead of holding a widget for each
// piece: an optional poster on the left (with its placeholder until the
// picture loads), then a column of lines `lineSpacing` apart, each a text
// (optionally led by a channel's colour mark) or a child widget for what
// must stay a control (buttons, menus). It lays the column out as a vertical
// box of start-aligned labels would, each line measured at the column's
// width, and draws each text from its own Pango layout, so a row costs a
// widget, its controls and nothing for its words. The poster, when it opens
// something, is a plain button over the drawn poster. Its texts are its
// accessible label, in order. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

#include "ComingSoonScreen/CSText.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

class CSButton;
class CSPosterPicture;
class CSTextLayout;

class CSDrawnRow : public Gtk::Widget {
public:
    struct Poster {
        std::optional<std::string> url;
        double width = 0, height = 0;  // none when 0
        std::function<void()> press;   // none: the poster is not a control
    };

    // `spacing` between the poster and the column.
    CSDrawnRow(Poster poster, const Palette& palette, ArtworkLoader* artwork, double spacing, double lineSpacing);
    ~CSDrawnRow() override;

    // A line of text; `mark`, when given, drawn before it as a channel dot.
    void addText(const std::string& text, const CSText::Style& style, std::optional<RGB> mark = std::nullopt);
    // A line holding `child` (its margins and alignment kept).
    void addChild(Gtk::Widget& child);

    // The texts drawn, in order.
    std::vector<std::string> texts() const;
    // The poster's button; none when the poster opens nothing.
    CSButton* posterButton() const { return posterButton_; }
    bool showsPicture() const;
    // The poster's load came back (with a picture or without), or there was none to make.
    bool settled() const;
    // Where the texts' lines were drawn in the last allocation (text, x, y, width, height).
    struct Placed {
        std::string text;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<Placed> placed() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Line {
        std::unique_ptr<CSTextLayout> text;
        std::optional<RGB> mark;
        Gtk::Widget* child = nullptr;
        // Where the text was placed in the last allocation.
        int x = 0, y = 0, width = 0, height = 0;
    };
    int posterWidth() const;
    int posterHeight() const;
    int columnLeft() const;
    // The line's natural (or least) height at the column's width.
    int lineHeight(const Line& line, int width, bool least) const;
    // The text's width in a column `width` wide (a start-aligned label's).
    int textWidth(const Line& line, int width) const;
    void accessibleLabel();

    Poster poster_;
    Palette palette_;
    double spacing_, lineSpacing_;
    std::vector<Line> lines_;
    CSButton* posterButton_ = nullptr;
    std::unique_ptr<CSPosterPicture> picture_;  // none without a poster
    sigc::connection disposed_;
};

}  // namespace orlen
