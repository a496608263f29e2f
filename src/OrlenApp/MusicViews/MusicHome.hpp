#pragma once
// The root of the library pane's music mode. While an album is open it is
// that album's page alone; else the header (the Albums/Artists switch, the
// count, the tagging progress while the library is read, "Shuffle all")
// above the album grid or the artist list. The grid is lazy: a grid view
// whose cells, kept and bound again as rows scroll in, hold one album tile
// each. Everything follows the shell's search and the music state on every
// change; every action goes to the music state.
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gridview.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/togglebutton.h>

#include "MediaShell/MusicState.hpp"
#include "MusicViews/AfterPaint.hpp"
#include "MusicViews/AlbumPage.hpp"
#include "MusicViews/AlbumTile.hpp"
#include "MusicViews/ArtistList.hpp"
#include "MusicViews/MusicRules.hpp"

typedef struct _GListModel GListModel;

namespace orlen {

class MusicHome : public Gtk::Box {
public:
    static constexpr const char* progressTooltip =
        "Album names and covers come from each file's own tags, read a few kilobytes at a time straight from "
        "Dropbox. Until a file is read, its folder names stand in.";

    MusicHome(ShellState& state, MusicState& music, const Palette& palette, ArtworkLoader* loader);
    ~MusicHome() override;

    void refresh();
    // Takes its content's whole height rather than scrolling it (a picture of
    // the home, a host that scrolls it itself).
    void setNaturalHeight(bool on);

    // The albums the search keeps, in grid order.
    const std::vector<AlbumGroup>& filteredAlbums() const { return filtered_; }
    // The tracks "Shuffle all" plays: those of the kept albums, album after album.
    std::vector<AlbumTrack> shuffleAllTracks() const;

    AlbumPage* page() const { return page_; }
    // Whether an album page has been built and measured off screen yet.
    bool pageWarmed() const { return warmed_; }
    ArtistList* artistList() const { return artists_; }
    Gtk::GridView* grid() const { return grid_; }
    Gtk::ToggleButton& albumsButton() { return albumsToggle_; }
    Gtk::ToggleButton& artistsButton() { return artistsToggle_; }
    const Gtk::Label& countLabel() const { return count_; }
    Gtk::Button& shuffleAllButton() { return shuffleAll_; }
    // The spinner and progress line; hidden without a progress line.
    const Gtk::Box& progressRow() const { return progress_; }
    const Gtk::Label& progressLabel() const { return progressText_; }
    // The grid's tiles on screen, by their position; a place that has not
    // made its tile yet makes it now.
    AlbumTile* tileAt(unsigned position);
    std::vector<AlbumTile*> tiles();
    // How many of the grid's places have made their tiles.
    std::size_t tilesMade() const;

    struct Cell;
    struct Grid;

private:
    void show(bool page);
    void bind(Cell& cell, unsigned position);
    void makeTile(Cell& cell);
    void makeTiles(unsigned count);
    bool tilesToMake() const;
    // The height a place `width` wide keeps before its tile is made.
    int expectedTileHeight(int width) const;
    // While mapped: after each painted frame, a row of tiles not made yet.
    void followFrames(bool on);

    ShellState& state_;
    MusicState& music_;
    Palette palette_;
    ArtworkLoader* loader_;
    AlbumFilter filter_;
    std::vector<AlbumGroup> filtered_;
    std::optional<AlbumTrack> current_;

    Gtk::Box home_{Gtk::Orientation::VERTICAL, 16};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Box toggles_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::ToggleButton albumsToggle_, artistsToggle_;
    Gtk::Label count_;
    Gtk::Box progress_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Spinner spinner_;
    Gtk::Label progressText_;
    Gtk::Button shuffleAll_;
    Gtk::Label shuffleAllText_;
    Gtk::ScrolledWindow scroll_;
    Gtk::ScrolledWindow pageScroll_;
    std::unique_ptr<Gtk::GridView> gridOwner_;  // kept while the artist list stands in its place
    Gtk::GridView* grid_ = nullptr;
    GListModel* model_ = nullptr;
    ArtistList* artists_ = nullptr;
    AlbumPage* page_ = nullptr;
    bool settingToggles_ = false;
    AfterPaint tileFrames_;
    mutable std::optional<int> linesHeight_;
    mutable unsigned linesSerial_ = 0;
    sigc::connection shellChanged_, musicChanged_;
    // Once the home has painted its first frame, one album page is built off
    // screen and measured on an idle, so that the fonts and glyphs a page
    // draws with are loaded before the first album is opened rather than in
    // that click's frame.
    AfterPaint warmFrames_;
    bool warmed_ = false;
    void warmPageOnIdle(bool on);
    static void drawTexts(Gtk::Widget& widget);
    void warmPage();
};

}  // namespace orlen
