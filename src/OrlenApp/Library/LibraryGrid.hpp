#pragma once
// The scrolling content of the library pane's detail column. From the shell
// state it picks, first match winning: the See All page of the focused shelf;
// the music home (music mode, albums present, everyone or the albums' own
// library selected); the shelves (all mode with both films and music) or the
// plain grid of every visible item (with Keep watching above it outside music
// mode); else the empty state. Keep watching is left out while a search is
// typed. Everything sits in one vertical scroll view; the plain grid and the
// shelf rows are lazy, so only tiles on screen are built.
#include <functional>
#include <optional>
#include <vector>

#include <gtkmm/gridview.h>
#include <gtkmm/scrolledwindow.h>

#include "Library/EmptyLibraryState.hpp"
#include "Library/Shelf.hpp"

namespace orlen {

// The music library's views, made by the music library when it is part of
// the application; none leaves their place to the pane's own views.
struct MusicViews {
    std::function<Gtk::Widget*(ShellState&, MusicQueue&, const Palette&)> home;
    std::function<Gtk::Widget*(ShellState&, MusicQueue&, const Palette&)> transport;
};

class LibraryGrid : public Gtk::ScrolledWindow {
public:
    enum class Kind { page, musicHome, shelves, grid, empty };
    struct Choice {
        Kind kind = Kind::empty;
        std::optional<ShelfID> page;
        // The shelves top to bottom; for the grid, Keep watching when shown above it.
        std::vector<ShelfID> shelves;
        // The empty state's inputs.
        bool hasPeers = false;
        std::optional<std::string> note;
        bool operator==(const Choice&) const = default;
    };
    // What the pane shows now; the music home only when `musicHome` can be made.
    static Choice choose(ShellState& state, bool musicHome);

    LibraryGrid(ShellState& state, const Palette& palette, ArtworkLoader* loader, MusicViews music = {});
    ~LibraryGrid() override;

    void setPalette(const Palette& palette);
    // Reads the state again now (it also does so on every change).
    void refresh();

    const Choice& choice() const { return choice_; }
    Shelf* shelf(ShelfID id) const;
    ShelfPage* page() const { return page_; }
    EmptyLibraryState* empty() const { return empty_; }
    Gtk::Widget* musicHome() const { return musicHome_; }
    Gtk::GridView* grid() const { return grid_; }
    // The plain grid's items, in order.
    const ItemList& gridItems() const { return gridItems_; }
    // The plain grid's tile at `position` while it is on screen.
    LibraryTile* gridTileAt(unsigned position) const;

private:
    void rebuild();
    void update();
    void bindGridCell(EntryCell& cell, unsigned position);

    ShellState& state_;
    Palette palette_;
    ArtworkLoader* loader_;
    MusicViews music_;
    Choice choice_;
    bool built_ = false;

    std::vector<Shelf*> shelves_;
    ShelfPage* page_ = nullptr;
    EmptyLibraryState* empty_ = nullptr;
    Gtk::Widget* musicHome_ = nullptr;
    Gtk::GridView* grid_ = nullptr;
    GListModel* gridModel_ = nullptr;
    ItemList gridItems_;
    int gridRevision_ = -1;
    // What the items were last chosen by: the plain grid shows the results
    // of a new query from the top, whether or not it was built again.
    struct Query {
        ShellState::Mode mode;
        std::string search;
        std::optional<std::string> peer;
        bool operator==(const Query&) const = default;
    };
    std::optional<Query> query_;
    Query currentQuery() const;
    sigc::connection changed_;
};

}  // namespace orlen
