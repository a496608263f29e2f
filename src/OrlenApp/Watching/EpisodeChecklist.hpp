#pragma once
// The panel in which the user ticks, season by season, the episodes of a
// followed show the household has seen: the show's name, a hint, then per
// season ("Specials" first) one check button "E<n>  <name>" with the
// episode's date. A toggle records one seen or not-seen tick; a row's
// right-click menu offers "Seen through S<s> E<n>". The buttons show what the
// store's queue says, so a tick the ledger refused springs back.
//
// The rows are built as they scroll into view (a list view over the keys),
// so a long-running show opens as fast as a short one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <giomm/simpleactiongroup.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>

#include "MediaLedger/QueueState.hpp"
#include "MediaShell/Palette.hpp"
#include "UpNext/FollowedShow.hpp"
#include "UpNext/EpisodeTicks.hpp"
#include "UpNext/LocalDays.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class FrameProbe;

class EpisodeChecklist : public Gtk::ScrolledWindow {
public:
    static constexpr int width = 360;
    static constexpr int height = 400;
    // The lines listed before the panel's first frame.
    static constexpr std::size_t firstScreen = 40;
    static constexpr const char* hint =
        "Tick what you have seen. Right-click an episode to mark everything before it too.";

    struct Options {
        // The ICU locale of the date texts (the user's when empty).
        std::string locale;
        // Given only while the press self-test runs: each check button is
        // recorded under its name.
        FrameProbe* probe = nullptr;
    };

    // One line of the panel.
    struct Line {
        enum class Kind { title, hint, season, episode };
        Kind kind = Kind::title;
        std::string text;  // title, hint, season header, or the button's label
        EpisodeKey key;    // episode lines
    };

    EpisodeChecklist(const FollowedShow& show, const Palette& palette, EpisodeTicks& store);
    EpisodeChecklist(const FollowedShow& show, const Palette& palette, EpisodeTicks& store, Options options);
    ~EpisodeChecklist() override;

    // The lines for `show`; an episode's date is made when its row shows.
    static std::vector<Line> lines(const FollowedShow& show);
    // "comingsoon.detail.seen.<season>.<number>".
    static std::string controlName(const EpisodeKey& key);
    // "Seen through S<season> E<number>".
    static std::string throughTitle(const EpisodeKey& key);
    // The date text of one episode: empty without a dated schedule entry.
    static std::string dateText(const FollowedShow& show, const EpisodeKey& key, double now, std::string_view locale);

    const std::vector<Line>& shownLines() const { return lines_; }
    // The row context menu's action as chosen for `key`.
    void seenThrough(const EpisodeKey& key);
    // A button's toggle to `seen`.
    void toggled(const EpisodeKey& key, bool seen);
    // The context menu for `key`, opened at (x, y) of this panel.
    void openMenu(const EpisodeKey& key, double x, double y);
    Gtk::PopoverMenu& menu() { return *menu_; }

private:
    class LineView;
    struct Bound;
    void setUpRow(const Glib::RefPtr<Gtk::ListItem>& item);
    void bindRow(const Glib::RefPtr<Gtk::ListItem>& item);
    void unbindRow(const Glib::RefPtr<Gtk::ListItem>& item);
    // `dateText` of one of the show's episodes, in the panel's calendars.
    std::string shownDate(const EpisodeKey& key);
    // Lists the lines after the first screen.
    void addRest();
    // Sets every bound button from the store's queue.
    void showProgress();
    // The class that scopes this palette's style sheet.
    std::string scopeClass() const;
    // Puts the palette's sheet on the panel's display, once per display.
    void styled();

    FollowedShow show_;
    const Palette& palette_;
    EpisodeTicks& store_;
    Options options_;
    std::vector<Line> lines_;
    std::vector<EpisodeKey> keys_;
    EpisodeProgress progress_;
    Glib::RefPtr<Gtk::StringList> model_;
    Gtk::ListView* list_ = nullptr;
    std::vector<Bound*> bound_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
    std::optional<EpisodeKey> menuKey_;
    sigc::connection changed_, painted_, rest_;
    std::string scope_;
    std::optional<LocalDays> days_;
    std::optional<unicode::ZoneCalendar> calendar_;
    // The menu hangs from the list itself: it goes as the list is disposed.
    qx::QXChildRelease release_{*this, [this] {
        if (menu_) menu_->unparent();
    }};
};

}  // namespace orlen
