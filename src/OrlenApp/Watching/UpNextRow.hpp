#pragma once
// The Up Next row of the home screen: the header ("Up Next", a spinner while
// the schedules refresh or else the store's problem text, and "Follow a
// show", which opens Settings on the Watching pane), a strip of one card per
// followed show in Up Next order and then one per follow offer, and the
// TVmaze credit under it while a followed show's schedule comes from TVmaze.
// Nothing at all is shown while nothing is followed or offered. The row
// rebuilds whenever the store publishes a change, and for its day words at
// the next local midnight and when the computer wakes (logind's
// PrepareForSleep(false): the main loop's timers do not count the time
// asleep). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include "ChannelModel/Channel.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/MainQueue.hpp"
#include "Settings/SettingsContext.hpp"
#include "UpNext/FollowOffer.hpp"
#include "UpNext/FollowedShow.hpp"

namespace orlen {

class ArtworkLoader;
class ChannelState;
class Defaults;
class SettingsOpener;
class SystemSleep;
class UpNextCard;
class UpNextLedgerStore;

class UpNextRow : public Gtk::Box {
public:
    static constexpr double cardWidth = 150;
    static constexpr const char* followHelp =
        "Search for a show and pick the channel you watch it on (Settings \u25B8 Watching)";

    struct Services {
        ChannelState& state;
        UpNextLedgerStore& store;
        SettingsOpener& settings;
        // The credit's links (their look and the scheme in force).
        SettingsContext links;
        // Channels, user sites, search sites, TVmaze's credit addresses.
        Defaults& defaults;
        // The ICU locale of day and month names (the user's).
        std::string locale;
        // Seconds since 1970 now.
        std::function<double()> now;
        // The system bus logind answers on (empty: the system's own).
        std::string systemBus;
        // The posters' loader (the application's one).
        ArtworkLoader& artwork;
    };

    UpNextRow(Services services, const Palette& palette);
    ~UpNextRow() override;

    void setPalette(const Palette& palette);
    // Rebuilds now (it also does so on every change of the store).
    void rebuild();

    // The channels a show's "Watched on" lists: the built-ins and the user's
    // sites without a parent, and the show's own channel even with one.
    static std::vector<Channel> watchedOnChannels(const FollowedShow& show, const Defaults& defaults);

    // What the card's click, the offer's button and the menus do.
    void click(const FollowedShow& show);
    void accept(const FollowOffer& offer);
    void followShow();
    void openShowMenu(std::int64_t tmdbID);
    void openOfferMenu(const std::string& offerID);
    Gtk::PopoverMenu* menu() { return menu_.get(); }
    // Makes the cards still to come at once (they otherwise follow over the next frames).
    void finishStrip();
    // How many times the row was rebuilt.
    int rebuilds() const { return rebuilds_; }

private:
    Gtk::Widget* makeOfferCard(const FollowOffer& offer, const std::optional<Channel>& channel);
    Gtk::Widget* makeHeader();
    Gtk::Widget* makeCredit();
    Gtk::Widget* anchorNamed(const std::string& name);
    void restyle();
    void closeMenu();
    void showMenu(const Glib::RefPtr<Gio::MenuModel>& model, const Glib::RefPtr<Gio::ActionGroup>& actions,
                  Gtk::Widget& anchor, Gtk::Widget* destructive, const std::string& owner);
    // Runs `work` on the next turn of the main loop while the row lives.
    void afterMenu(std::function<void()> work);
    // Cards made at once, and on each later frame.
    static constexpr std::size_t firstScreen = 14;
    static constexpr std::size_t perFrame = 8;
    void grow(std::size_t count);
    void stopGrowing();
    // Rebuilds at the next local midnight (and again after it).
    void armMidnight();

    Services services_;
    Palette palette_;
    Glib::RefPtr<Gtk::CssProvider> css_;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
    // The menu hangs from its tile's anchor: it goes as the anchor is disposed.
    sigc::connection anchorGone_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    sigc::connection storeChanged_;
    ScopedTimer midnight_;
    std::unique_ptr<SystemSleep> sleep_;
    int rebuilds_ = 0;
    std::uint64_t builtAt_ = 0;  // the store's change count the cards show
    Gtk::Box* strip_ = nullptr;
    std::vector<std::function<Gtk::Widget*()>> pending_;
    std::size_t next_ = 0;
    std::optional<guint> growing_;
};

}  // namespace orlen
