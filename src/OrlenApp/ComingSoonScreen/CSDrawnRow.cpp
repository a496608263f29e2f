/*
 * Lays out and draws a poster beside a column of lines, where a line is either a text layout or a
 * real child widget. Measuring and allocation both go through lineHeight() at the column's width,
 * so the height asked for matches the height the lines then take. Allocation stores each text's
 * rectangle in its line, and the snapshot and placed() read it from there. The row parents its
 * children by hand, so it must also unparent, allocate and draw them itself.
 */
#include "ComingSoonScreen/CSDrawnRow.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSPosterPicture.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSTextLayout.hpp"

namespace orlen {

namespace {
// A mark's room before its text: the mark and the gap after it.
constexpr int markGap = 5;
constexpr int markRoom = CSChannelDot::size + markGap;
}  // namespace

CSDrawnRow::CSDrawnRow(Poster poster, const Palette& palette, ArtworkLoader* artwork, double spacing,
                       double lineSpacing)
    : Glib::ObjectBase("OrlenCSDrawnRow"), poster_(std::move(poster)), palette_(palette), spacing_(spacing),
      lineSpacing_(lineSpacing) {
    set_halign(Gtk::Align::FILL);
    // Without both sizes there is no load and no button, even when a press action was given.
    if (poster_.width > 0 && poster_.height > 0) {
        picture_ = std::make_unique<CSPosterPicture>(*this, poster_.url, poster_.width, poster_.height, artwork);
        if (poster_.press) {
            posterButton_ = Gtk::make_managed<CSButton>(CSShape::Look{}, nullptr, poster_.press);
            // The row's own text says what pressing the poster does.
            posterButton_->hideFromReader();
            posterButton_->set_size_request(posterWidth(), posterHeight());
            posterButton_->set_parent(*this);
        }
    }
    // The toolkit wants the children gone when the widget is disposed, before
    // the C++ object goes.
    disposed_ = signal_destroy().connect([this] {
        // Pointers are cleared as they are unparented, so the destructor finds nothing left to do
        // when the toolkit disposed of the row first.
        if (posterButton_) posterButton_->unparent();
        posterButton_ = nullptr;
        for (auto& line : lines_)
            if (line.child) {
                line.child->unparent();
                line.child = nullptr;
            }
    });
}

CSDrawnRow::~CSDrawnRow() {
    // The toolkit's own disposal comes after the members are gone.
    disposed_.disconnect();
    // Does work only when the destroy signal has not run yet; otherwise these pointers are already
    // null.
    if (posterButton_) posterButton_->unparent();
    for (auto& line : lines_)
        if (line.child) line.child->unparent();
}

void CSDrawnRow::addText(const std::string& text, const CSText::Style& style, std::optional<RGB> mark) {
    Line line;
    line.text = std::make_unique<CSTextLayout>(*this, text, style, false);
    line.mark = mark;
    lines_.push_back(std::move(line));
    // Rebuilt from all the lines after the new one is stored, so the label keeps the order in
    // which texts were added.
    accessibleLabel();
    queue_resize();
}

void CSDrawnRow::addChild(Gtk::Widget& child) {
    Line line;
    line.child = &child;
    // The row is the direct parent, so the child gets its size and its drawing only from the two
    // overrides below. The accessible label is left alone because it covers texts only.
    child.set_parent(*this);
    lines_.push_back(std::move(line));
    queue_resize();
}

bool CSDrawnRow::showsPicture() const { return picture_ && picture_->picture(); }

// True from the start for a row without a poster, so waiting on it does not hang.
bool CSDrawnRow::settled() const { return !picture_ || picture_->settled(); }

std::vector<std::string> CSDrawnRow::texts() const {
    std::vector<std::string> out;
    for (const auto& line : lines_)
        if (line.text) out.push_back(line.text->text());
    return out;
}

std::vector<CSDrawnRow::Placed> CSDrawnRow::placed() const {
    std::vector<Placed> out;
    for (const auto& line : lines_)
        if (line.text) out.push_back(Placed{line.text->text(), line.x, line.y, line.width, line.height});
    return out;
}

void CSDrawnRow::accessibleLabel() {
    std::string all;
    for (const auto& text : texts()) all += (all.empty() ? "" : ", ") + text;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, all.c_str(), -1);
}

int CSDrawnRow::posterWidth() const { return poster_.width > 0 ? int(std::round(poster_.width)) : 0; }
int CSDrawnRow::posterHeight() const { return poster_.height > 0 ? int(std::round(poster_.height)) : 0; }
// A poster 56 wide with a spacing of 12 starts the column at 68; without a poster width the
// spacing goes too, and the column starts at 0.
int CSDrawnRow::columnLeft() const { return posterWidth() > 0 ? posterWidth() + int(spacing_) : 0; }

int CSDrawnRow::textWidth(const Line& line, int width) const {
    int minimum = 0, natural = 0;
    line.text->widths(minimum, natural);
    // A start-aligned label: its natural width while the room holds it.
    const int room = width - (line.mark ? markRoom : 0);
    // For an unmarked text with minimum 30 and natural 200, a column of 150 gives 150, one of 300
    // gives 200, and one of 20 still gives 30.
    return std::max(minimum, std::min(natural, room));
}

int CSDrawnRow::lineHeight(const Line& line, int width, bool least) const {
    if (line.child) {
        int m = 0, n = 0, mb = -1, nb = -1;
        line.child->measure(Gtk::Orientation::VERTICAL, width, m, n, mb, nb);
        return least ? m : n;
    }
    // Unmarked text is measured at the whole column, marked text at its own narrower width, since
    // the mark can make it wrap sooner.
    if (!line.mark) return line.text->heightFor(width);
    // The mark beside the text, the text as wide as it asks within the rest.
    return std::max(CSChannelDot::size, line.text->heightFor(textWidth(line, width)));
}

Gtk::SizeRequestMode CSDrawnRow::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void CSDrawnRow::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                               int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    int least = 0, most = 0;  // the column's widths
    for (const auto& line : lines_) {
        int m = 0, n = 0;
        if (line.child) {
            int mb = -1, nb = -1;
            line.child->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, mb, nb);
        } else {
            line.text->widths(m, n);
            // Added to both widths, so a marked line asks for its mark as well as its text.
            if (line.mark) m += markRoom, n += markRoom;
        }
        least = std::max(least, m);
        most = std::max(most, n);
    }
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = columnLeft() + least;
        natural = columnLeft() + most;
        return;
    }
    // With the column at 68, a width of 300 leaves 232, but a widest minimum of 250 raises that to
    // 250. With no width given, the column gets its natural width.
    const int column = std::max(least, (for_size < 0 ? columnLeft() + most : for_size) - columnLeft());
    int low = 0, high = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const int gap = i > 0 ? int(lineSpacing_) : 0;
        low += gap + lineHeight(lines_[i], column, true);
        high += gap + lineHeight(lines_[i], column, false);
    }
    // The poster is a floor, not an addition: lines totalling 60 beside a poster 84 high ask for
    // 84.
    minimum = std::max(posterHeight(), low);
    natural = std::max(posterHeight(), high);
}

void CSDrawnRow::size_allocate_vfunc(int width, int, int) {
    if (posterButton_) posterButton_->size_allocate(Gtk::Allocation(0, 0, posterWidth(), posterHeight()), -1);
    // Clamped because a width smaller than the poster and its spacing would make the column
    // negative.
    const int left = columnLeft(), column = std::max(0, width - left);
    int y = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (i > 0) y += int(lineSpacing_);
        // Natural height, as in the natural total of the measure; the row's own allocated height
        // is not used, so spare room stays below the last line.
        const int h = lineHeight(line, column, false);
        if (line.child) {
            line.child->size_allocate(Gtk::Allocation(left, y, column, h), -1);
        } else {
            // Past the mark's room, so the snapshot steps back by the same amount to find the
            // mark.
            line.x = left + (line.mark ? markRoom : 0);
            line.y = y;
            line.height = h;
            // A label narrows to what its height needs (a wrapping one to
            // its lines' width), within the room it has.
            line.width = std::min(line.text->widthForHeight(h), column - (line.mark ? markRoom : 0));
        }
        y += h;
    }
}

void CSDrawnRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    if (posterWidth() > 0 && posterHeight() > 0)
        CSPoster::paint(*this, s, 0, 0, float(posterWidth()), float(posterHeight()),
                        picture_ ? picture_->picture() : Glib::RefPtr<Gdk::Texture>(), palette_);
    for (const auto& line : lines_) {
        if (line.child) {
            // An overridden snapshot has to draw the children itself, or they would stay
            // invisible.
            snapshot_child(*line.child, snapshot);
            continue;
        }
        if (line.mark)  // centred on the line as a box centres it
            CSChannelDot::paint(*this, s, line.x - markRoom, line.y + (line.height - CSChannelDot::size) / 2,
                                *line.mark, palette_.textSecondary);
        line.text->draw(s, line.x, line.y, line.width, line.height);
    }
    // Drawn last so that whatever the button shows lies over the poster.
    if (posterButton_) snapshot_child(*posterButton_, snapshot);
}

}  // namespace orlen
