/*
 * Turns the watch history into a scrolling page of day titles and rows, in two steps. rebuild
 * groups the history by day and flattens it into pending_; add then makes widgets from that list
 * and moves next_ forward, a first batch at once and the rest from a frame tick. A changed history
 * or palette leads back to rebuild, which discards the widgets and starts over. Clicks and menu
 * choices act on the shared channel state and history, not on the rows. Lookups by entry call
 * finish first, so their answer does not depend on how far the tick has come.
 */
#include "Home/WatchHistoryView.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/stylecontext.h>

#include <gtk/gtk.h>

#include "ChannelKeys/UrlParts.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Core/Ascii.hpp"
#include "Home/WatchHistoryRow.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "MediaShell/TextStyle.hpp"
#include "MenuKit/PopoverMenuName.hpp"
#include "Platform/MainQueue.hpp"
#include "Watching/RecentlyWatched.hpp"

namespace orlen {

namespace {

// Rounds to the nearest nanosecond where a plain cast would cut: 1.5 becomes 1500000000.
unicode::Instant instant(double seconds) {
    return unicode::Instant(std::chrono::nanoseconds(std::llround(seconds * 1e9)));
}

double seconds(unicode::Instant at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// The app's face at an absolute size.
void setText(Gtk::Label& label, double size, Pango::Weight weight, const RGB& color) {
    TextStyles::apply(label, size, weight, color);
}

}  // namespace

// Comparing doubles exactly works as long as startOfDay gives the same value for every instant of
// one day. Entries on days B, A, B yield two groups: B with the first and third entry, then A with
// the second.
std::vector<WatchHistoryView::Day> WatchHistoryView::days(const std::vector<RecentItem>& history,
                                                          const std::function<double(double)>& startOfDay) {
    std::vector<Day> out;
    for (const auto& item : history) {
        const double day = startOfDay(item.at);
        auto it = std::find_if(out.begin(), out.end(), [&](const Day& d) { return d.day == day; });
        if (it != out.end())
            it->items.push_back(item);
        else
            out.push_back(Day{day, {item}});
    }
    return out;
}

// The scheme is lowered for the comparison only, so "HTTPS" passes and the address comes back
// exactly as given. Schemes such as "file" are refused.
std::optional<std::string> WatchHistoryView::openable(const std::string& url) {
    auto parts = UrlParts::parse(url);
    if (!parts || !parts->scheme || !parts->hasAuthority || !parts->host || parts->host->empty()) return std::nullopt;
    const std::string scheme = Ascii::lower(*parts->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    return url;
}

// An empty variable counts as unset: with LC_ALL empty and LC_TIME "de_DE.UTF-8", LC_TIME decides
// and LANG is not read. With none of them set, the result is the same as the constructor's
// default.
std::string WatchHistoryView::locale(const EnvMap& environment) {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        auto value = lookup(environment, name);
        if (value && !value->empty()) return unicode::ZoneCalendar::icuLocale(*value);
    }
    return unicode::ZoneCalendar::icuLocale("");
}

WatchHistoryView::WatchHistoryView(const Shared& shared, const Palette& palette)
    : WatchHistoryView(shared, palette, Options{}) {}

WatchHistoryView::WatchHistoryView(const Shared& shared, const Palette& palette, Options options)
    : Glib::ObjectBase("OrlenWatchHistoryView"),
      state_(shared.state),
      recent_(shared.recent),
      icons_(shared.icons),
      defaults_(shared.defaults),
      palette_(palette),
      locale_(options.locale.empty() ? unicode::ZoneCalendar::icuLocale("") : std::move(options.locale)) {
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    add_css_class("orlen-history");
    page_.set_margin(28);

    title_.set_text("Watch history");
    title_.set_xalign(0);
    title_.set_valign(Gtk::Align::BASELINE);
    spacer_.set_hexpand(true);
    back_.set_label("Back to channels");
    back_.set_valign(Gtk::Align::BASELINE);
    back_.signal_clicked().connect([this] { state_.home(); });
    clear_.set_label("Clear history");
    clear_.set_valign(Gtk::Align::BASELINE);
    clear_.add_css_class("destructive-action");
    // Only the history is emptied here; the rows go when its changed signal leads to rebuild.
    clear_.signal_clicked().connect([this] { recent_.clear(); });
    header_.append(title_);
    header_.append(spacer_);
    header_.append(back_);
    header_.append(clear_);

    explanation_.set_text(
        "Everything a channel has played in Orlen, newest first. Click to pick it back up; right-click to forget one.");
    explanation_.set_xalign(0);
    explanation_.set_wrap(true);
    empty_.set_text("Nothing yet. Play something in a channel and it lands here.");
    empty_.set_xalign(0);
    empty_.set_margin_top(20);

    page_.append(header_);
    page_.append(explanation_);
    page_.append(empty_);
    set_child(page_);

    // restyle loads its rule into this provider, so it has to exist first.
    css_ = Gtk::CssProvider::create();
    get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    restyle();
    // A secondary click on a row offers to forget it: one gesture for every row.
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    // The point is relative to page_, which carries the gesture, and pick expects just that. The
    // walk goes from the widget under the pointer up to the page, so a click on the header or a
    // day title meets no row and opens nothing.
    secondary->signal_pressed().connect([this](int, double x, double y) {
        for (Gtk::Widget* at = page_.pick(x, y); at && at != &page_; at = at->get_parent())
            if (auto* row = dynamic_cast<WatchHistoryRow*>(at)) {
                for (const auto& shown : rows_)
                    if (shown.row == row) return openMenu(shown.item);
                return;
            }
    });
    page_.add_controller(secondary);
    // A view the window owns loses its object before its destructor runs:
    // the rows' tick goes while the object is still there.
    signal_destroy().connect([this] { stopGrowing(); });
    recentChanged_ = recent_.changed.connect([this] { rebuild(); });
    // An icon is painted at a fixed size, so a new one needs a redraw but no new layout or rows.
    iconsChanged_ = icons_.changed.connect([this] {
        for (const auto& shown : rows_) shown.row->queue_draw();
    });
    rebuild();
}

WatchHistoryView::~WatchHistoryView() {
    *alive_ = false;
    // The history and icons are only borrowed and may outlast the view. Their handlers capture
    // `this` untracked, so they have to be cut by hand.
    recentChanged_.disconnect();
    iconsChanged_.disconnect();
    stopGrowing();
    closeMenu();
}

void WatchHistoryView::stopGrowing() {
    // Does nothing when no tick is running, so rebuild, finish, the destroy signal and the
    // destructor can each call it without asking first.
    if (!growing_) return;
    const guint tick = *growing_;
    growing_.reset();
    remove_tick_callback(tick);
}

// Rows and day titles take their colours when they are made, so a new palette needs new widgets.
// An equal palette returns early and spares the whole rebuild.
void WatchHistoryView::setPalette(const Palette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    restyle();
    rebuild();
}

void WatchHistoryView::restyle() {
    const Palette& p = palette_;
    char css[160];
    std::snprintf(css, sizeof css, "scrolledwindow.orlen-history { background-color: %s; }",
                  p.background.cssHex().c_str());
    css_->load_from_data(css);
    setText(title_, 26, Pango::Weight::BOLD, p.textPrimary);
    setText(explanation_, TextStyles::size(TextStyle::callout), Pango::Weight::NORMAL, p.textSecondary);
    setText(empty_, TextStyles::size(TextStyle::body), Pango::Weight::NORMAL, p.textSecondary);
}

void WatchHistoryView::rebuild() {
    // The menu is parented to one of the rows, so it has to be detached before they are removed.
    closeMenu();
    // The page manages these widgets and taking them out lets them go, so the lists of plain
    // pointers to them are emptied right after.
    for (auto* w : items_) page_.remove(*w);
    items_.clear();
    dayLabels_.clear();
    rows_.clear();
    stopGrowing();
    pending_.clear();
    next_ = 0;

    const auto& history = recent_.history.get();
    clear_.set_visible(!history.empty());
    empty_.set_visible(history.empty());
    // One calendar, one set of formats and one reading of the catalogue for the whole list.
    const auto calendar = unicode::ZoneCalendar::host(locale_);
    const auto formats = calendar.formats(locale_);
    // emplace keeps the first channel stored under an id, so a built-in one wins over a custom one
    // with the same id.
    std::map<std::string, Channel> known;
    for (const auto& c : ChannelCatalog::builtin()) known.emplace(c.id, c);
    for (auto& c : CustomChannels::all(defaults_)) known.emplace(c.id, std::move(c));
    auto groups = days(history, [&](double at) { return seconds(calendar.startOfDay(instant(at))); });
    for (const auto& group : groups) {
        // Titles and entries share one flat list: two days with 3 and 1 entries make 6 items, and
        // batches count titles and rows alike.
        pending_.push_back(Pending{formats.fullDate(instant(group.day)), {}, std::nullopt, {}});
        for (const auto& item : group.items) {
            auto it = known.find(item.channelID);
            pending_.push_back(Pending{std::nullopt, item,
                                       it == known.end() ? std::nullopt : std::optional<Channel>(it->second),
                                       formats.shortTime(instant(item.at))});
        }
    }
    // What a screen can show comes at once; the rest follows over the next frames.
    add(firstScreen());
    // On a screen 1080 high, 20 items are made at once; of 500, the other 480 then take 12 ticks
    // of 40.
    if (!settled()) {
        growing_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (!painted_) return true;  // the first frame shows what is already there
            add(perFrame);
            if (!settled()) return true;
            growing_.reset();  // the toolkit drops the callback as it answers false
            return false;
        });
    }
}

size_t WatchHistoryView::firstScreen() const {
    // Rows and day titles are at least this far apart.
    constexpr int pitch = 60;
    // The height is 0 until the view is first allocated, hence the look at the monitors as well.
    int tallest = get_height();
    if (GdkDisplay* display = gtk_widget_get_display(const_cast<GtkWidget*>(GTK_WIDGET(gobj())))) {
        GListModel* monitors = gdk_display_get_monitors(display);
        for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
            auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
            GdkRectangle area;
            gdk_monitor_get_geometry(monitor, &area);
            // The list model hands out a reference the caller owns; the geometry has been copied
            // out by now.
            g_object_unref(monitor);
            tallest = std::max(tallest, area.height);
        }
    }
    // With neither a height nor a monitor to go by, this gives 2160 / 60 + 2 = 38 items.
    if (tallest <= 0) tallest = 2160;
    return static_cast<size_t>(tallest / pitch + 2);
}

// Resumes at next_ and stops at the end of pending_, so too large a count does no harm. The page
// owns the widgets; items_, dayLabels_ and rows_ only point at them.
void WatchHistoryView::add(size_t count) {
    for (; count > 0 && next_ < pending_.size(); --count, ++next_) {
        const Pending& p = pending_[next_];
        Gtk::Widget* made;
        if (p.dayTitle) {
            auto* title = Gtk::make_managed<Gtk::Label>(*p.dayTitle);
            title->set_xalign(0);
            title->set_margin_top(6);
            setText(*title, 12, Pango::Weight::SEMIBOLD, palette_.textSecondary);
            dayLabels_.push_back(title);
            made = title;
        } else {
            made = makeRow(p.item, p.channel, p.time);
        }
        page_.append(*made);
        items_.push_back(made);
    }
}

void WatchHistoryView::finish() {
    // Asks for at least as many as can be left, and add stops at the end; the tick then has
    // nothing more to do.
    add(pending_.size());
    stopGrowing();
}

void WatchHistoryView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::ScrolledWindow::snapshot_vfunc(snapshot);
    // Stays true from the first paint on, so the tick of a later rebuild adds rows from its first
    // call.
    painted_ = true;
}

Gtk::Widget* WatchHistoryView::makeRow(const RecentItem& item, const std::optional<Channel>& channel,
                                      const std::string& time) {
    // An entry whose channel is in neither catalogue still gets a row, with the channel's id in
    // place of its name.
    const std::string name = channel ? channel->name : item.channelID;
    auto* row = Gtk::make_managed<WatchHistoryRow>(
        icons_, channel, item.title, name + " \u00B7 " + time,
        WatchHistoryRow::Look{palette_.surface, palette_.textPrimary, palette_.textSecondary, palette_.accent},
        // "menu.popup" opens the menu too: a long press on a touch screen asks for it.
        [this, item] { openMenu(item); });
    // Both handlers hold their own copy of the entry and do not refer to rows_.
    row->signal_clicked().connect([this, item] { open(item); });
    rows_.push_back(Shown{item, row});
    return row;
}

void WatchHistoryView::open(const RecentItem& item) {
    // Looked up again at the click instead of using the channel found when the row was made, so
    // the catalogue as it is now decides.
    auto channel = ChannelCatalog::channel(item.channelID, defaults_);
    if (!channel) return;
    auto address = openable(item.url);
    if (!address) return;
    // The address first: the page shown for the channel loads it once.
    state_.pendingURL = *address;
    state_.open(*channel);
}

void WatchHistoryView::forget(const RecentItem& item) { recent_.remove(item.id()); }

void WatchHistoryView::openMenu(const RecentItem& item) {
    // row makes the rows still to come, so an entry the tick has not reached is found too. An id
    // that is not in the list gives null and no menu opens.
    Gtk::Button* anchor = row(item.id());
    if (!anchor || !anchor->get_root()) return;  // a popup needs a window to open from
    closeMenu();
    auto model = Gio::Menu::create();
    // The action's full name joins the prefix "history", under which the group is inserted below,
    // and the action "forget"; both have to match.
    model->append("Forget this one", "history.forget");
    auto actions = Gio::SimpleActionGroup::create();
    // After the menu has closed: forgetting rebuilds the rows the menu points at.
    actions->add_action("forget", [this, item, alive = alive_] {
        // The view may be destroyed before the posted call runs. The closure shares the flag,
        // which outlives the view and tells it not to touch `this`.
        MainQueue::post([this, item, alive] {
            if (*alive) forget(item);
        });
    });
    menu_ = std::make_unique<Gtk::PopoverMenu>(model);
    PopoverMenuName::set(*menu_, item.title);
    menu_->insert_action_group("history", actions);
    menu_->set_has_arrow(false);
    menu_->set_parent(*anchor);
    menu_->popup();
}

// menu_ is empty at once, but the object is deleted only when the posted closure goes, so a menu
// is not deleted from within its own handlers. The shared_ptr keeps that closure copyable. A menu
// the user has dismissed stays in menu_ until this runs.
void WatchHistoryView::closeMenu() {
    if (!menu_) return;
    menu_->popdown();
    menu_->unparent();
    MainQueue::post([menu = std::shared_ptr<Gtk::PopoverMenu>(menu_.release())] {});
}

std::vector<std::string> WatchHistoryView::dayTitles() {
    finish();
    std::vector<std::string> out;
    for (auto* l : dayLabels_) out.push_back(l->get_text());
    return out;
}

// Should two entries share an id, the one higher up the page is returned.
Gtk::Button* WatchHistoryView::row(const std::string& id) {
    finish();
    for (const auto& shown : rows_)
        if (shown.item.id() == id) return shown.row;
    return nullptr;
}

// An id without a row gives an empty string.
std::string WatchHistoryView::detail(const std::string& id) {
    finish();
    for (const auto& shown : rows_)
        if (shown.item.id() == id) return shown.row->detail();
    return {};
}

}  // namespace orlen
