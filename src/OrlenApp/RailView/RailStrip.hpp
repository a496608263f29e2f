#pragma once
// The closed sidebar as a 64-point icon strip: the mark, Close, Home, one
// button per visible channel, Add a service, a divider, Library, a dot per
// household computer (five at most) and, at the foot, a badge with this
// computer's initial. The column scrolls without a visible bar; the badge
// stays at the foot. The strip keeps no state: it draws again, once per
// main-loop turn, when the channels, their sign-in marks, the icons, the
// surface or the library change. It has no hover or drag, and the remote's
// walk is the wide sidebar's; each place is a button of its own to the
// keyboard and to accessibility. It brings no style sheet: every place draws
// itself. The channels below what can be seen are made after the column's
// first frame (or at once when it scrolls or one of them is asked for); until
// then one blank of their height keeps the places under them where they
// belong. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "ChannelModel/Channel.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/Defaults.hpp"
#include "Home/OrlenMarkChoice.hpp"
#include "RailView/RailMenu.hpp"
#include "RailView/RailPieces.hpp"
#include "RailView/StripButton.hpp"

namespace orlen {

class ChannelIcons;
class ChannelPresence;
class ChannelState;
class RailState;
class ShellState;
class ShortcutStore;

class RailStrip : public Gtk::Box {
public:
    static constexpr int stripWidth = 64;

    struct Parts {
        ShellState& shell;
        ChannelState& channels;
        RailState& rail;
        ChannelPresence& presence;
        ChannelIcons& icons;
        Defaults& defaults;  // the mark's choice and play colour
        // Opens the service picker over the window.
        std::function<void()> showPicker{};
        // The user's real name as the system gives it ("Unknown" when it has none).
        std::function<std::string()> realName{};
        // The teal mark's picture.
        MarkFiles marks{};
        // The sidebar's menu on a secondary click: drawn only with the shortcut store.
        ShortcutStore* shortcuts = nullptr;
        std::function<void()> openSettings{};
    };

    RailStrip(Parts parts, RailChrome chrome, const Palette& palette);
    ~RailStrip() override;

    // Draws the column again now (it also does so once per change it reads).
    void rebuild();

    // The column's items top to bottom: "mark", the buttons by title
    // ("Close the sidebar", "Home", "Add a service", "Library"), "ch:" and
    // an id per channel, "divider" and "dots".
    // Every place is listed, also one not made yet; asking for its button makes it.
    std::vector<std::string> items() const;
    StripButton* button(const std::string& item);
    bool lit(const std::string& item) const;
    // The household dots' colours and the row's tooltip.
    std::vector<RGB> dots() const;
    std::string dotsTooltip() const;
    // The badge's letter and tooltip.
    std::string badgeText() const;
    std::string badgeTooltip() const;
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    // The sidebar's menu, when the strip has one.
    RailMenu* railMenu() { return railMenu_.get(); }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Item {
        std::string key;
        StripButton* button = nullptr;
        bool lit = false;
    };
    StripButton& stripButton(const std::string& title, bool on, StripButton::Glyph glyph,
                             std::function<void()> action);
    StripButton& channelButton(const Channel& channel, bool on);
    // How many channels reach down into what can be seen, with the column scrolled as it is;
    // none while the strip is in no window (it has nothing to see by yet).
    size_t channelsInView() const;
    // The foot of what can be seen, in the column's points: the scroller's once it has a
    // height, else the window's, else the window's default, else its screen's.
    double viewFoot() const;
    // Makes the waiting channels before the `upTo`th channel in the blank's place, and
    // shrinks the blank to those left.
    void fill(size_t upTo);
    void fillRest() { fill(SIZE_MAX); }
    void sizeBlank();
    void scheduleRebuild();
    void updateBadge();

    Parts parts_;
    RailChrome chrome_;
    Palette palette_;

    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Widget* mark_ = nullptr;  // made once: it follows its preferences by itself
    // The label before the plate that holds it: the plate goes first and gives it back.
    Gtk::Label badgeLabel_;
    RailPlate badge_;
    std::vector<Item> items_;
    // The channels not made yet, their items' places and the blank standing in for them.
    struct Waiting {
        Channel channel;
        size_t item;
        size_t ordinal;  // among the channels
    };
    std::vector<Waiting> waiting_;
    Gtk::Widget* blank_ = nullptr;
    sigc::connection fill_;
    Gtk::Box* dots_ = nullptr;
    std::vector<RGB> dotColors_;
    bool queued_ = false;
    std::vector<sigc::connection> connections_;
    std::unique_ptr<RailMenu> railMenu_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
