#pragma once
// The full-window list of everything the channels have played: the whole
// Recently watched history, newest first, grouped by calendar day in the
// user's zone and locale. A click reopens the entry's channel at the recorded
// page; a secondary click offers to forget that one entry; the header clears
// the history or goes back to the home grid. It keeps no state of its own:
// it redraws from the history, the channel state and the icons.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include "Home/ChannelIcons.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Watching/RecentItem.hpp"

namespace orlen {

class ChannelState;
class RecentlyWatched;
class WatchHistoryRow;

class WatchHistoryView : public Gtk::ScrolledWindow {
public:
    struct Shared {
        ChannelState& state;
        RecentlyWatched& recent;
        ChannelIcons& icons;
        Defaults& defaults;  // the catalogue's user sites
    };
    struct Options {
        // The ICU locale dates and times are written in (see locale()); empty
        // is the POSIX locale.
        std::string locale;
    };

    // Entries of one calendar day, in history order.
    struct Day {
        double day = 0;  // the first instant of the day, seconds since 1970
        std::vector<RecentItem> items;
    };
    // Groups in order of first appearance; an entry joins its day's group
    // wherever it lies in the history.
    static std::vector<Day> days(const std::vector<RecentItem>& history, const std::function<double(double)>& startOfDay);
    // The address a click may open: an absolute http or https address with a host.
    static std::optional<std::string> openable(const std::string& url);
    // The ICU locale of an environment: its LC_ALL, LC_TIME or LANG.
    static std::string locale(const EnvMap& environment);

    WatchHistoryView(const Shared& shared, const Palette& palette);
    WatchHistoryView(const Shared& shared, const Palette& palette, Options options);
    ~WatchHistoryView() override;

    void setPalette(const Palette& palette);

    // A row's click: the entry's channel opens at its recorded page; an
    // unknown channel or an address that is not a web address does nothing.
    void open(const RecentItem& item);
    // The secondary click's item.
    void forget(const RecentItem& item);
    // The menu of a row, as a secondary click opens it.
    void openMenu(const RecentItem& item);
    Gtk::PopoverMenu* menu() { return menu_.get(); }

    // What tests look at.
    Gtk::Button& backButton() { return back_; }
    Gtk::Button& clearButton() { return clear_; }
    Gtk::Label& emptyLabel() { return empty_; }
    // These three first make every row that is still to come.
    std::vector<std::string> dayTitles();
    // The row of an entry (by its id), none when not shown.
    Gtk::Button* row(const std::string& id);
    // The detail line of that row ("Netflix · 9:41 PM").
    std::string detail(const std::string& id);
    // Rebuilds now (it also does so on every change of the history). The rows
    // a screen can show are made at once; after the first frame has been
    // painted, the rest follow a batch a frame, in order.
    void rebuild();
    // Whether every row of the history has been made.
    bool settled() const { return next_ == pending_.size(); }
    // Rows made per frame after the first.
    static constexpr size_t perFrame = 40;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void restyle();
    Gtk::Widget* makeRow(const RecentItem& item, const std::optional<Channel>& channel, const std::string& time);
    void closeMenu();
    // Rows (and day titles) enough to fill the tallest screen.
    size_t firstScreen() const;
    // Makes up to `count` of the rows still to come.
    void add(size_t count);
    void finish();
    // Removes the tick that makes the rows still to come.
    void stopGrowing();

    ChannelState& state_;
    RecentlyWatched& recent_;
    ChannelIcons& icons_;
    Defaults& defaults_;
    Palette palette_;
    std::string locale_;

    Gtk::Box page_{Gtk::Orientation::VERTICAL, 18};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label title_;
    Gtk::Box spacer_;
    Gtk::Button back_;
    Gtk::Button clear_;
    Gtk::Label explanation_;
    Gtk::Label empty_;
    std::vector<Gtk::Widget*> items_;  // day titles and rows, managed by the page
    std::vector<Gtk::Label*> dayLabels_;
    struct Shown {
        RecentItem item;
        WatchHistoryRow* row;
    };
    std::vector<Shown> rows_;
    // What the history shows, in order: a day's title or an entry.
    struct Pending {
        std::optional<std::string> dayTitle;
        RecentItem item;
        std::optional<Channel> channel;
        std::string time;
    };
    std::vector<Pending> pending_;
    size_t next_ = 0;  // the first of pending_ not made yet
    std::optional<guint> growing_;
    bool painted_ = false;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
    sigc::connection recentChanged_;
    sigc::connection iconsChanged_;
    Glib::RefPtr<Gtk::CssProvider> css_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
