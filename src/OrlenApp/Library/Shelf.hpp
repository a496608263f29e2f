#pragma once
// A horizontal shelf of the library pane and the See All page of one shelf.
//
// The shelf shows entries (films, and series folded from their episodes):
// a header with the title, the bare entry count and, once the row has been
// measured and more entries exist than fit, a "See All" button that opens the
// shelf's page; below it a lazy horizontal row of tiles without a scroll bar.
// The page lists the same shelf's entries in an adaptive grid under a back
// button, the title and the count in words.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gridview.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>

#include "Library/PanePieces.hpp"
#include "Library/ShowTile.hpp"
#include "MediaShell/ShelfGrouping.hpp"

namespace orlen {

class ItemTile;

// One place in a shelf row or grid: an item tile or a series tile, made on
// first need and kept while the cell is reused (the views keep cells they let
// go of for the next positions they show).
class EntryCell : public Gtk::Box {
public:
    EntryCell(ShellState& state, ArtworkLoader* loader);
    // `ratio` none lets the tile choose from the item's kind.
    void showEntry(const ShelfEntry& entry, const Palette& palette, std::optional<double> ratio);
    void showItem(const UnifiedItem& item, const Palette& palette, std::optional<double> ratio);
    LibraryTile* tile() const;
    // Leaving its view to be kept for another: drops the loads of its artwork.
    void setAside();
    // The position the cell shows now.
    unsigned position = 0;

private:
    ShellState& state_;
    ArtworkLoader* loader_;
    ItemTile* item_ = nullptr;
    ShowTile* show_ = nullptr;
};

// The row under a shelf's header. It tells its own allocated width, the
// scroll view's visible width rather than its content's.
class ShelfRow : public Gtk::ScrolledWindow {
public:
    ShelfRow();
    sigc::signal<void(int)> widthChanged;

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int told_ = -1;
};

class Shelf : public Gtk::Box {
public:
    static constexpr double tileWidth = 168;
    static constexpr double spacing = 18;
    static constexpr double inset = 18;

    Shelf(ShelfID id, std::vector<UnifiedItem> items, ShellState& state, const Palette& palette,
          ArtworkLoader* loader);
    ~Shelf() override;

    void update(std::vector<UnifiedItem> items, const Palette& palette);

    ShelfID id() const { return id_; }
    const std::vector<ShelfEntry>& entries() const { return entries_; }
    // The row's last allocated width; 0 until first allocated.
    double rowWidth() const { return rowWidth_; }
    bool overflows() const;
    const Gtk::Label& countLabel() const { return count_; }
    Gtk::Button& seeAll() { return seeAll_; }
    ShelfRow& row() { return row_; }
    // The tile at `position` while it is on screen.
    LibraryTile* tileAt(unsigned position) const;

private:
    void restyle();
    void bind(EntryCell& cell, unsigned position);

    ShelfID id_;
    ShellState& state_;
    Palette palette_;
    ArtworkLoader* loader_;
    std::vector<ShelfEntry> entries_;
    double rowWidth_ = 0;

    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label title_, count_;
    Gtk::Button seeAll_;
    Gtk::Label seeAllLabel_;
    ShelfRow row_;
    GListModel* model_ = nullptr;
    Gtk::ListView* list_ = nullptr;
};

class ShelfPage : public Gtk::Box {
public:
    ShelfPage(ShelfID shelf, ShellState& state, const Palette& palette, ArtworkLoader* loader);
    ~ShelfPage() override;

    // Reads the shelf's entries again.
    void update(const Palette& palette);

    ShelfID shelf() const { return shelf_; }
    const std::vector<ShelfEntry>& entries() const { return entries_; }
    const Gtk::Label& countLabel() const { return count_; }
    SymbolButton& back() { return back_; }

private:
    void bind(EntryCell& cell, unsigned position);

    ShelfID shelf_;
    ShellState& state_;
    Palette palette_;
    ArtworkLoader* loader_;
    std::vector<ShelfEntry> entries_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 10};
    SymbolButton back_;
    Gtk::Label title_, count_;
    GListModel* model_ = nullptr;
    Gtk::GridView* grid_ = nullptr;
};

// A grid view that keeps as many columns as 168 px tiles fit with 18 px
// between them and 18 px in from both sides.
class PaneGridView : public Gtk::GridView {
public:
    PaneGridView(const Glib::RefPtr<Gtk::SelectionModel>& model, const Glib::RefPtr<Gtk::ListItemFactory>& factory);

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int themePadding_ = 0;
};

// The library's lazy adaptive grids: one column per 168 px tile or more,
// 18 px between columns, 22 px between rows, 18 px in from both sides.
struct PaneGrid {
    // A grid view over `model` whose cells are EntryCells; `bind` fills one.
    static Gtk::GridView* make(GListModel* model, ShellState& state, ArtworkLoader* loader,
                               std::function<void(EntryCell&, unsigned)> bind);
    // The style sheet of the pane's rows, grids and scroll views (once per display).
    static void installStyle();
    // Shows `size` positions of `model` in `view` (a grid or a shelf row made
    // here): the cells it has now are bound again in place through `bind`,
    // and only positions past the old or new end go or come. GTK 4.8 would
    // make a new list item, and bind it, for every position a model replaces,
    // some 30 rows of them in a grid, at every keystroke of a search.
    static void refill(GListModel* model, Gtk::Widget& view, unsigned size,
                       const std::function<void(EntryCell&, unsigned)>& bind);
};

}  // namespace orlen
