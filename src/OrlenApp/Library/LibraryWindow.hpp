#pragma once
// The household library pane. `LibraryWindow` is the whole pane: a split of
// the family sidebar (at least 210 px, 240 at first) and the detail column,
// with a search field "Search all libraries" over the detail, bound both ways
// to the shell's `search`. `LibraryDetail` is the detail column: the mode bar,
// a divider, the library grid and, while something plays, a second divider and
// the now-playing bar; it closes an open See All page whenever the search text
// or the mode changes. `ModeBar` shows the All / Music / Video toggle group (or
// the selected source's name, "Everyone" without one) and the view model's
// summary. Both outer views follow the colour scheme: the dark palette when it
// is dark, the light one otherwise.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/paned.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/togglebutton.h>

#include "Library/FamilySidebar.hpp"
#include "Library/LibraryGrid.hpp"
#include "Library/NowPlayingBar.hpp"

namespace orlen {

class ModeBar : public PaintedBox {
public:
    static constexpr int pickerWidth = 260;

    ModeBar(ShellState& state, const Palette& palette, bool showsPicker);
    ~ModeBar() override;

    void setPalette(const Palette& palette);
    void refresh();

    // The picker's button for a mode; null without the picker.
    Gtk::ToggleButton* modeButton(ShellState::Mode mode) const;
    const Gtk::Label& titleLabel() const { return title_; }
    const Gtk::Label& summaryLabel() const { return summary_; }
    Gtk::Box& picker() { return picker_; }

private:
    ShellState& state_;
    Palette palette_;
    bool showsPicker_;
    bool syncing_ = false;
    Gtk::Box inner_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box picker_{Gtk::Orientation::HORIZONTAL};
    Gtk::ToggleButton buttons_[3];
    Gtk::Label title_, summary_;
    sigc::connection changed_;
};

// Calls `apply` with the scheme in force at `widget` (true for dark) when it
// is mapped and whenever the appearance it follows changes.
class SchemeFollower {
public:
    SchemeFollower(Gtk::Widget& widget, std::function<void(bool)> apply);
    ~SchemeFollower();
    void check();

private:
    Gtk::Widget& widget_;
    std::function<void(bool)> apply_;
    sigc::connection changed_;
};

class LibraryDetail : public PaintedBox {
public:
    LibraryDetail(ShellState& state, bool showsModePicker, ArtworkLoader* loader, MusicViews music = {});
    ~LibraryDetail() override;

    // The palette of the scheme; the views below redraw with it.
    void setDark(bool dark);
    const Palette& palette() const { return *palette_; }
    void refresh();

    ModeBar& modeBar() { return modeBar_; }
    LibraryGrid& grid() { return grid_; }
    NowPlayingBar& bar() { return bar_; }
    // The bar and its divider show.
    bool barShown() const { return bar_.get_visible(); }

private:
    ShellState& state_;
    const Palette* palette_;
    ModeBar modeBar_;
    PaneDivider divider_, barDivider_;
    LibraryGrid grid_;
    NowPlayingBar bar_;
    SchemeFollower scheme_;
    sigc::connection changed_, search_, mode_;
};

class LibraryWindow : public Gtk::Paned {
public:
    static constexpr int sidebarMinimum = 210;
    static constexpr int sidebarIdeal = 240;

    LibraryWindow(ShellState& state, ArtworkLoader* loader, MusicViews music = {});
    ~LibraryWindow() override;

    void setDark(bool dark);

    FamilySidebar& sidebar() { return sidebar_; }
    LibraryDetail& detail() { return detail_; }
    Gtk::SearchEntry& searchField() { return search_; }

private:
    ShellState& state_;
    FamilySidebar sidebar_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    PaintedBox searchBar_{Gtk::Orientation::HORIZONTAL};
    Gtk::SearchEntry search_;
    LibraryDetail detail_;
    SchemeFollower scheme_;
    bool syncing_ = false;
    sigc::connection changed_;
};

}  // namespace orlen
