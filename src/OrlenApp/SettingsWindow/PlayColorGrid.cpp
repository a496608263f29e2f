/*
 * Builds, sizes and paints a label and its colour buttons as a widget that places its own children
 * instead of using a layout container. Measuring and allocating share the same width arithmetic,
 * so the height asked for a width matches the rows then laid out in it. A click goes out through
 * the callback and changes nothing here; the ring moves when the owner calls show. The children
 * are parented by hand, so they have to be unparented before the widget is gone.
 */
#include "SettingsWindow/PlayColorGrid.hpp"

#include <algorithm>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "OrlenMarkKit/OrlenMarkPaths.hpp"
#include "SettingsWindow/MarkTile.hpp"

namespace orlen {

namespace {

// The tile buttons are exactly the tile: no padding or least size of their own.
Glib::RefPtr<Gtk::CssProvider> bareButton() {
    // One provider serves all the buttons of a grid; the theme's own padding and least size would
    // otherwise push a button past its tile.
    auto css = Gtk::CssProvider::create();
    css->load_from_data("button { padding: 0; min-width: 0; min-height: 0; border-radius: 7px; }");
    return css;
}

}  // namespace

// There is one gap fewer than there are tiles. With a word 40 wide, 13 tiles take 40 + 12 + 442 +
// 96 = 590, and 7 take 40 + 12 + 238 + 48 = 338.
int PlayColorGrid::widthFor(int perRow, int labelWidth) {
    return labelWidth + labelGap + perRow * tile + (perRow - 1) * tileSpacing;
}

// With a word 40 wide, a width of 590 gives 13 per row and 589 already gives (13 + 1) / 2 = 7.
// Nothing smaller is returned, so the result is safe to divide by.
int PlayColorGrid::tilesPerRow(int width, int labelWidth) {
    const int all = static_cast<int>(count);
    if (width >= widthFor(all, labelWidth)) return all;
    return (all + 1) / 2;
}

std::string PlayColorGrid::tooltip(OrlenPlayColor color) {
    return std::string(color.title()) + ": " + std::string(color.detail());
}

PlayColorGrid::PlayColorGrid(std::function<void(OrlenPlayColor)> picked)
    : Glib::ObjectBase("OrlenPlayColorGrid"), picked_(std::move(picked)), label_(word) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, word, -1);
    // The group carries the word; the visible one is not read again.
    label_.set_parent(*this);
    label_.set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_state(GTK_ACCESSIBLE(label_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    const auto css = bareButton();
    const auto& all = OrlenPlayColor::allCases();
    for (std::size_t i = 0; i < count; ++i) {
        // Copied, so that the click handler below holds its own colour and not a reference into
        // the list.
        const OrlenPlayColor color = all[i];
        OrlenMarkArt markArt;
        markArt.variant = OrlenMarkArt::Variant::icon;
        markArt.color = MarkTile::ink;
        markArt.ground = MarkTile::ground;
        markArt.palette = std::string(OrlenMarkPaths::shipped);
        markArt.playColor = color;
        auto* button = Gtk::make_managed<Gtk::Button>();
        auto* tileView = Gtk::make_managed<MarkTile>(tile, art, std::move(markArt));
        button->set_child(*tileView);
        button->set_has_frame(false);
        button->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        button->set_tooltip_text(tooltip(color));
        gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       std::string(color.title()).c_str(), -1);
        // Reports the pick and leaves the ring alone, so the owner has to call show for the choice
        // to be seen.
        button->signal_clicked().connect([this, color] {
            if (picked_) picked_(color);
        });
        // Parented straight to the grid, in the order of the colours; index i stands for the same
        // colour in the list, in buttons_ and in tiles_.
        button->set_parent(*this);
        buttons_[i] = button;
        tiles_[i] = tileView;
    }
}

PlayColorGrid::~PlayColorGrid() = default;

// Run through release_. Unparenting a managed button lets it go together with the tile inside it,
// so both arrays are emptied and show can tell that nothing is left. The label is a member and is
// merely detached.
void PlayColorGrid::letGo() {
    for (auto*& button : buttons_) {
        if (button) button->unparent();
        button = nullptr;
    }
    tiles_ = {};
    label_.unparent();
}

void PlayColorGrid::show(std::optional<OrlenPlayColor> chosen) {
    const auto& all = OrlenPlayColor::allCases();
    for (std::size_t i = 0; i < count; ++i) {
        if (!tiles_[i]) continue;  // let go as the grid was disposed
        // With no colour chosen this is false for each tile, which clears an earlier ring and
        // selected state as well.
        const bool on = chosen && *chosen == all[i];
        tiles_[i]->setRing(on ? std::optional(all[i].solid()) : std::nullopt);
        gtk_accessible_update_state(GTK_ACCESSIBLE(buttons_[i]->gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                                    on ? TRUE : FALSE, -1);
    }
}

// The index must be below count, and the tiles must not have been let go yet.
bool PlayColorGrid::ringed(std::size_t index) const { return tiles_[index]->ring().has_value(); }

int PlayColorGrid::labelWidth() const {
    int minimum = 0, natural = 0, mb = 0, nb = 0;
    label_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, mb, nb);
    return natural;
}

Gtk::SizeRequestMode PlayColorGrid::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

// With a word 40 wide the least width is 338 and the natural one 590. For a width of 400 the
// height is two rows, 2 * 34 + 8 = 76, or the word's height if that is greater; for 590 it is one
// row of 34.
void PlayColorGrid::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                  int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    const int word = labelWidth();
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = widthFor((static_cast<int>(count) + 1) / 2, word);
        natural = widthFor(static_cast<int>(count), word);
        return;
    }
    // Unknown width: the two rows of the narrowest layout.
    const int perRow = for_size < 0 ? (static_cast<int>(count) + 1) / 2 : tilesPerRow(for_size, word);
    const int rows = rowsOf(perRow);
    int lm = 0, ln = 0, mb = 0, nb = 0;
    label_.measure(Gtk::Orientation::VERTICAL, -1, lm, ln, mb, nb);
    minimum = natural = std::max(ln, rows * tile + (rows - 1) * rowSpacing);
}

void PlayColorGrid::size_allocate_vfunc(int width, int height, int) {
    const int word = labelWidth();
    // Kept for laidOutPerRow, and the divisor for the rows and columns below.
    perRow_ = tilesPerRow(width, word);
    const int rows = rowsOf(perRow_);
    const int rowsHeight = rows * tile + (rows - 1) * rowSpacing;
    const int rowsWidth = perRow_ * tile + (perRow_ - 1) * tileSpacing;
    int lm = 0, ln = 0, mb = 0, nb = 0;
    label_.measure(Gtk::Orientation::VERTICAL, word, lm, ln, mb, nb);
    label_.size_allocate(Gtk::Allocation(0, std::max(0, (height - ln) / 2), word, ln), -1);
    // The tiles keep to the trailing edge, the word's room before them.
    const int left = std::max(word + labelGap, width - rowsWidth);
    // Centres the rows in spare height; with too little height they start at the top edge and not
    // above it.
    const int top = std::max(0, (height - rowsHeight) / 2);
    for (std::size_t i = 0; i < count; ++i) {
        // With 7 per row, index 9 falls in row 1, column 2. At width 400 and a word of 40 the rows
        // start at 400 - 286 = 114, so that tile sits at 114 + 2 * 42 = 198.
        const int row = static_cast<int>(i) / perRow_, column = static_cast<int>(i) % perRow_;
        // Measured before each allocation, as the toolkit requires.
        int bm = 0, bn = 0, bmb = 0, bnb = 0;
        buttons_[i]->measure(Gtk::Orientation::HORIZONTAL, -1, bm, bn, bmb, bnb);
        buttons_[i]->size_allocate(
            Gtk::Allocation(left + column * (tile + tileSpacing), top + row * (tile + rowSpacing), tile, tile), -1);
    }
}

}  // namespace orlen
