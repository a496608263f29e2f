#pragma once
// What the item tile and the series tile share: one flat button holding a
// column (5 apart) of the artwork block, a 36 px title band of at most two
// lines and a one-line caption row (a cloud symbol for cloud libraries, then
// the caption); a context menu (a popover over a menu model, built afresh at
// each opening) whose items run through the action group "tile"; and the
// button's accessible label.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

#include "Home/SymbolView.hpp"
#include "Library/ArtworkBlock.hpp"
#include "Library/TileColumn.hpp"
#include "Library/TileLook.hpp"
#include "MediaShell/ShellState.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class LibraryTile : public Gtk::Button {
public:
    static constexpr int titleBand = 36;
    static constexpr int rowSpacing = 5;

    ~LibraryTile() override;

    ArtworkBlock& artwork() { return art_; }
    const Gtk::Label& titleLabel() const { return title_; }
    const Gtk::Label& captionLabel() const { return caption_; }
    bool cloudShown() const { return cloud_.get_visible(); }
    const std::string& accessibilityText() const { return accessibility_; }
    // The context menu as it would open now.
    Glib::RefPtr<Gio::Menu> menuModel() const;
    // Opens the context menu at the tile's centre.
    void popupMenu();

protected:
    LibraryTile(ShellState& state, ArtworkLoader* loader);

    // The menu's sections now.
    virtual std::vector<std::vector<TileMenuItem>> menuSections() const = 0;
    // Runs a menu action or the click ("click").
    virtual void run(const std::string& action) = 0;

    void present(const ArtworkBlock::Look& look, const Palette& palette, const std::optional<std::string>& artwork,
                 const std::string& title, const std::string& caption, bool cloud, const std::string& accessibility);

    ShellState& state_;

private:
    // Unhooks the closed menu from the tile.
    void releaseMenu();
    // Opens the menu pointing at (x, y) in the tile.
    void openMenuAt(int x, int y);

    ArtworkBlock art_;
    Gtk::Label title_;
    SymbolView cloud_;
    Gtk::Label caption_;
    TileColumn column_;  // after the pieces it holds
    // Made at the first opening: a grid makes and binds many tiles whose menu never opens.
    std::unique_ptr<Gtk::PopoverMenu> popover_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gtk::GestureClick> secondary_;
    std::string accessibility_;
    std::optional<Palette> styled_;  // the palette the texts were styled in
    // The menu hangs from the tile: it goes as the tile is disposed.
    qx::QXChildRelease release_{*this, [this] {
        if (popover_ && popover_->get_parent()) popover_->unparent();
    }};
};

}  // namespace orlen
