#pragma once
// The context menu of a home tile: correcting the signed-in mark by hand,
// removing the channel from home, the channel's ad and tracker blocking,
// deleting a site the user added and opening the service's installed web app.
// It is built afresh at each opening from the stores as they are then, and
// every item acts at once through them; the grid redraws from the stores.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <sigc++/trackable.h>

#include "ChannelModel/Channel.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

class ChannelPresence;

// The channels' live pages (the shared channel pool), as far as a changed
// setting has to drop one so the next opening builds it afresh.
class LivePages {
public:
    virtual ~LivePages() = default;
    // Drops the live or warmed page of the channel, if the pool has one.
    virtual void drop(const std::string& channelID) = 0;
};

class TileMenu : public sigc::trackable {
public:
    // The action group the menu's items name ("tile.mark"...).
    static constexpr const char* group = "tile";

    struct Item {
        enum class Kind { button, toggle, separator };
        Kind kind = Kind::button;
        std::string label{};
        std::string action{};      // the action's name within the group
        bool on = false;           // a toggle's state
        bool destructive = false;  // drawn in the palette's failure colour
        bool operator==(const Item&) const = default;
    };

    TileMenu(ChannelPresence& presence, Defaults& defaults, LivePages* pages);

    // The items for `channel` now, given whether its tile reads as signed in.
    std::vector<Item> items(const Channel& channel, bool signedIn) const;
    // Runs one item's action; a toggle is set to `on`.
    void run(const std::string& action, const Channel& channel, bool signedIn, bool on = false);

    // The menu of `items` (a destructive label in `palette`'s failure colour)
    // and the actions that run them for `channel`.
    static Glib::RefPtr<Gio::Menu> model(const std::vector<Item>& items, const Palette& palette);
    Glib::RefPtr<Gio::SimpleActionGroup> actions(const Channel& channel, bool signedIn);

private:
    ChannelPresence& presence_;
    Defaults& defaults_;
    LivePages* pages_;
};

}  // namespace orlen
