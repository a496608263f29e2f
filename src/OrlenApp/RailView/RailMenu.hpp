#pragma once
// The sidebar's own menu, opened by a secondary click on the wide sidebar
// (where no row or header has a menu of its own) and on the icon strip: the
// mode as three radio choices, show or hide, peeking while stepping channels,
// how a closed sidebar looks and how tall a floating one is, and the sidebar
// settings. It keeps no state: its entries are built afresh at each opening
// from the sidebar state and the preferences, so a ticked radio stays ticked
// and the chords follow the shortcut store. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/popovermenu.h>
#include <gtkmm/widget.h>

#include "Platform/Defaults.hpp"

namespace orlen {

class RailState;
class ShortcutStore;

class RailMenu {
public:
    // What the open menu is read as.
    static constexpr const char* menuName = "Sidebar";
    struct Parts {
        RailState& rail;
        Defaults& defaults;
        ShortcutStore& shortcuts;
        // Opens the Settings window without choosing a section.
        std::function<void()> openSettings;
    };

    struct Entry {
        enum class Kind { toggle, button, separator, submenu };
        Kind kind = Kind::button;
        std::string label;
        bool ticked = false;
        std::function<void()> act;
        std::vector<Entry> children;  // a submenu's entries
    };

    explicit RailMenu(Parts parts);
    ~RailMenu();

    // The entries as the menu shows them now.
    std::vector<Entry> entries() const;
    // Chooses an entry by its label, a submenu's entry by "When Closed/Icon Strip".
    bool choose(const std::string& path);

    // Opens the menu at (`x`, `y`) of `anchor`.
    void open(Gtk::Widget& anchor, double x, double y);
    void close();
    Gtk::PopoverMenu* popover() const { return popover_.get(); }

private:
    Parts parts_;
    std::unique_ptr<Gtk::PopoverMenu> popover_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
