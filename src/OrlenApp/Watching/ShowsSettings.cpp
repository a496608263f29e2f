/*
 * Builds the Watching settings pane as a scrolled column of slots, one per part, and keeps it up
 * to date. Fields of the store and the arrivals mark the parts that read them, and `redraw`
 * refills the marked slots through the fill methods. Two things put that off: an open episode
 * list, until it closes, and a slot held below the fold at the first showing, until the hold is
 * released. Followed rows and arrival rows are made in batches on frame ticks. What the user does
 * goes to the store or the ledger and comes back as a redraw.
 */
#include "Watching/ShowsSettings.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include <gtk/gtk.h>

#include <giomm/appinfo.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/layoutmanager.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/picture.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "UpNext/LocalDays.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaShell/TextStyle.hpp"
#include "MenuKit/OPicker.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/Defaults.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Settings/WebLink.hpp"
#include "Settings/WidthFirst.hpp"
#include "MediaMetadata/StreamingAvailability.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "Watching/EpisodeChecklist.hpp"
#include "Watching/ScheduleCredit.hpp"
#include "Watching/ShowsSettingsText.hpp"
#include "Watching/TitleLinksMenu.hpp"
#include "Watching/UpNextCard.hpp"
#include "Watching/UpNextSymbol.hpp"
#include "UpNext/UpNextSettings.hpp"

namespace orlen {

namespace {

Gtk::Box* hbox(int spacing, const char* name = nullptr) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    if (name) box->set_name(name);
    return box;
}

Gtk::Box* vbox(int spacing, const char* name = nullptr) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    if (name) box->set_name(name);
    return box;
}

// An item of the column that is no card: its text lines up with the cards'.
template <class W>
W* inset(W* widget) {
    widget->set_margin_start(ShowsSettings::cardReach);
    widget->set_margin_end(ShowsSettings::cardReach);
    return widget;
}

// One line, ellipsised at its end.
void oneLine(Gtk::Label& label) {
    label.set_wrap(false);
    label.set_single_line_mode(true);
    label.set_ellipsize(Pango::EllipsizeMode::END);
}

// An empty box that takes the width left over and so pushes what follows it to the trailing edge;
// `least` is the width it does not go below.
Gtk::Widget* spacer(int least) {
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    space->set_size_request(least, -1);
    return space;
}

Gtk::Button* small(const std::string& title, const char* name) {
    auto* b = Gtk::make_managed<Gtk::Button>(title);
    b->set_name(name);
    b->set_valign(Gtk::Align::CENTER);
    b->set_hexpand(false);
    b->add_css_class("small");
    b->add_css_class("shows-small");
    return b;
}

// The column's layout: at most `columnWidth` wide, centred, inset at the
// sides and ends. It lays out a box, which takes its child away with it.
class ColumnClamp : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<ColumnClamp> create() { return Glib::make_refptr_for_instance(new ColumnClamp()); }

protected:
    static constexpr int widest = ShowsSettings::columnWidth + 2 * ShowsSettings::cardReach;
    ColumnClamp() : Glib::ObjectBase("OrlenColumnClamp") {}
    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget&) const override {
        return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
    }
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override {
        // The child is already `cardReach` wider than its text on each side, so only the rest of
        // the side inset is added outside it.
        const int sides = static_cast<int>(2 * (ShowsSettings::sideInset - ShowsSettings::cardReach));
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = 0;
        const Gtk::Widget* child = widget.get_first_child();
        if (!child) return;
        int min = 0, nat = 0, a = 0, b = 0;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            child->measure(orientation, -1, min, nat, a, b);
            minimum = min + sides;
            // The child's natural width is capped at the widest column but not below its minimum.
            // With a widest of 600, say, a child asking for 300 to 2000 gets a natural width of
            // 600 plus the sides.
            natural = std::max(min, std::min(nat, widest)) + sides;
            return;
        }
        // Asked without a width: the height at the widest column.
        int width = forSize < 0 ? widest : std::min(forSize - sides, widest);
        child->measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, a, b);
        // A child must not be asked for its height at less than its minimum width, so a narrower
        // offer is raised to that before the second measure.
        width = std::max(width, min);
        child->measure(orientation, width, min, nat, a, b);
        minimum = min + 2 * ShowsSettings::endInset;
        natural = nat + 2 * ShowsSettings::endInset;
    }
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int) override {
        auto* child = const_cast<Gtk::Widget*>(widget.get_first_child());
        if (!child) return;
        const int sides = static_cast<int>(2 * (ShowsSettings::sideInset - ShowsSettings::cardReach));
        int min = 0, nat = 0, a = 0, b = 0;
        child->measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, a, b);
        // Follows the same rule as the width in `measure_vfunc`, so that the height asked for
        // there fits. In a pane 1000 wide, with sides of 40 and a widest of 600, the child gets
        // 600 and starts at 200.
        const int w = std::max(min, std::min(width - sides, widest));
        Gtk::Allocation at(std::max(0, (width - w) / 2), ShowsSettings::endInset, w,
                           std::max(0, height - 2 * ShowsSettings::endInset));
        child->size_allocate(at, -1);
    }
};

// A followed row's second line: the picker and, at the trailing edge, the
// action group, side by side (8 or more apart) when both fit at their natural
// widths, else the actions on a line of their own under the picker (6 apart).
// The actions are never squeezed.
class PickerAndActions : public Gtk::LayoutManager {
public:
    static Glib::RefPtr<PickerAndActions> create() {
        return Glib::make_refptr_for_instance(new PickerAndActions());
    }
    static constexpr int gap = 8;
    static constexpr int lineGap = 6;

protected:
    PickerAndActions() : Glib::ObjectBase("OrlenPickerAndActions") {}
    struct Sizes {
        int pickerMin = 0, pickerNat = 0, actionsMin = 0, actionsNat = 0;
    };
    static Sizes widths(const Gtk::Widget& picker, const Gtk::Widget& actions) {
        Sizes s;
        int a = 0, b = 0;
        picker.measure(Gtk::Orientation::HORIZONTAL, -1, s.pickerMin, s.pickerNat, a, b);
        actions.measure(Gtk::Orientation::HORIZONTAL, -1, s.actionsMin, s.actionsNat, a, b);
        return s;
    }
    static int heightOf(const Gtk::Widget& w, int width) {
        int min = 0, nat = 0, a = 0, b = 0;
        w.measure(Gtk::Orientation::VERTICAL, width, min, nat, a, b);
        return nat;
    }
    // Measuring and allocating share this test, so both choose the same arrangement for a given
    // width. A picker of 150 and actions of 200 need 358 with the gap; at 357 they are stacked.
    static bool wide(const Sizes& s, int width) { return s.pickerNat + gap + s.actionsNat <= width; }
    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget&) const override {
        return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
    }
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = 0;
        const Gtk::Widget* picker = widget.get_first_child();
        const Gtk::Widget* actions = picker ? picker->get_next_sibling() : nullptr;
        // The box must hold the picker first and the actions second. With fewer than two children
        // the layout asks for no room and places nothing.
        if (!actions) return;
        const Sizes s = widths(*picker, *actions);
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            // The minimum is that of the stacked form, with the actions at their natural width
            // because they may not shrink; the natural width is that of the one-line form.
            minimum = std::max(s.pickerMin, s.actionsNat);
            natural = s.pickerNat + gap + s.actionsNat;
            return;
        }
        const int width = forSize < 0 ? s.pickerNat + gap + s.actionsNat : forSize;
        // Stacked, the heights add up: a picker 30 high over actions 24 high takes 60 with the 6
        // between them, where side by side 30 is enough. The minimum is set to the same value, so
        // the row does not offer to be flattened.
        natural = wide(s, width) ? std::max(heightOf(*picker, s.pickerNat), heightOf(*actions, s.actionsNat))
                                 : heightOf(*picker, std::min(width, s.pickerNat)) + lineGap +
                                       heightOf(*actions, s.actionsNat);
        minimum = natural;
    }
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int) override {
        auto* picker = const_cast<Gtk::Widget*>(widget.get_first_child());
        auto* actions = picker ? picker->get_next_sibling() : nullptr;
        if (!actions) return;
        const Sizes s = widths(*picker, *actions);
        const int actionsWidth = std::min(s.actionsNat, width);
        if (wide(s, width)) {
            // Each child keeps its own height and is centred on the line, while the actions end at
            // the right edge whatever room lies between.
            const int ph = std::min(height, heightOf(*picker, s.pickerNat));
            const int ah = std::min(height, heightOf(*actions, s.actionsNat));
            picker->size_allocate(Gtk::Allocation(0, (height - ph) / 2, s.pickerNat, ph), -1);
            actions->size_allocate(Gtk::Allocation(width - actionsWidth, (height - ah) / 2, actionsWidth, ah), -1);
            return;
        }
        // Only the picker gives way in a narrow row, and not below its minimum. The actions start
        // under its real height, which is measured at this width.
        const int pickerWidth = std::max(s.pickerMin, std::min(width, s.pickerNat));
        const int ph = heightOf(*picker, pickerWidth);
        picker->size_allocate(Gtk::Allocation(0, 0, pickerWidth, ph), -1);
        actions->size_allocate(Gtk::Allocation(std::max(0, width - actionsWidth), ph + lineGap, actionsWidth,
                                               std::max(0, height - ph - lineGap)),
                               -1);
    }
};

}  // namespace

namespace {
// Declared ahead of its definition, because the destroy handler in the constructor calls it.
void stopOnFrames(Gtk::Widget& widget, std::optional<guint>& tick);
}  // namespace

ShowsSettings::ShowsSettings(const SettingsContext& context, Services services)
    : Glib::ObjectBase("OrlenShowsSettings"),
      context_(context),
      services_(std::move(services)),
      dark_(context_.dark()) {
    // The tick callbacks hang on the widget and have to come off when it is destroyed, which can
    // happen before the destructor runs. The destructor stops them again, which does nothing when
    // they are already gone.
    disposed_ = signal_destroy().connect([this] {
        stopGrowing();
        stopOnFrames(*this, holding_);
        stopGrowingArrivals();
    });
    set_name("shows-settings");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_overlay_scrolling(false);
    set_hexpand(true);
    set_vexpand(true);
    // Has to exist before `makeSearchBar` runs, since the bar's first refresh reads the kind and
    // the query from it.
    search_ = std::make_unique<ShowSearch>(services_.searches, services_.tmdb, [this] {
        refreshSearchBar();
        redraw(searchPart);
    });
    const Palette& palette = context_.palette();
    // One style sheet for the whole pane, its rules under the scheme's class.
    add_css_class(dark_ ? "shows-dark" : "shows-light");
    look_ = Gtk::CssProvider::create();
    look_->load_from_data(css(palette, dark_));
    display_ = get_display();
    Gtk::StyleContext::add_provider_for_display(display_, look_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    column_ = vbox(16, "shows-column");
    column_->set_hexpand(true);
    auto* intro = vbox(4, "shows-intro");
    intro->append(*text("Watching", 13, false, "shows-heading"));
    intro->append(*text(introText, 12, true, "shows-intro-text"));
    column_->append(*inset(intro));

    auto* follow = vbox(4, "shows-autofollow");
    auto* line = hbox(8);
    auto* title = text(autoFollowTitle, 12.5, false, "shows-autofollow-title");
    title->set_hexpand(true);
    title->set_wrap(true);
    line->append(*title);
    autoFollow_ = Gtk::make_managed<Gtk::Switch>();
    autoFollow_->set_name("shows-autofollow-switch");
    gtk_accessible_update_property(GTK_ACCESSIBLE(autoFollow_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, autoFollowTitle,
                                   -1);
    autoFollow_->set_valign(Gtk::Align::CENTER);
    // Set before the handler is connected, so that showing the stored choice neither writes it
    // back nor starts a pass over the shows to follow.
    autoFollow_->set_active(services_.store.autoFollowOn());
    autoFollow_->property_active().signal_changed().connect([this] {
        if (!settingSwitch_) setAutoFollow(autoFollow_->get_active());
    });
    line->append(*autoFollow_);
    follow->append(*line);
    follow->append(*text("After " + std::to_string(ShowsSettingsText::autoFollowMinutes) +
                             " minutes of an episode in one day, Orlen follows the show when TMDB and TVmaze agree on "
                             "exactly which show it is. Stop following a show and it stays stopped.",
                         12, true, "shows-autofollow-help"));
    column_->append(*inset(follow));
    column_->append(*inset(makeSearchBar()));
    lower_ = vbox(16, "shows-lower");
    // The parts, in the column's order; an empty one takes no room.
    for (auto** slot : {&searchSlot_, &offersSlot_, &headerSlot_, &rowsSlot_, &problemSlot_, &filmsSlot_,
                        &arrivalsSlot_, &calendarSlot_}) {
        *slot = vbox(16);
        lower_->append(**slot);
    }
    searchSlot_->set_name("shows-search-part");
    offersSlot_->set_name("shows-offers-part");
    rowsSlot_->set_name("shows-followed-part");
    auto* gap = vbox(0);
    gap->set_size_request(-1, 4);
    gap->set_vexpand(true);
    lower_->append(*gap);
    lower_->append(*inset(ScheduleCredit::make(context_, context_.palette(), context_.preferences)));
    lower_->append(*inset(text(TMDB::attribution, 12, true, "shows-attribution")));
    column_->append(*lower_);

    auto* clamp = Gtk::make_managed<Gtk::Box>();
    clamp->set_name("shows-clamp");
    clamp->set_layout_manager(ColumnClamp::create());
    clamp->append(*column_);
    set_child(*clamp);

    // Each field marks the parts that read it; the objects' `changed` (once a
    // turn) redraws them.
    auto& store = services_.store;
    redrawOnSet(store.shows, searchPart | headerPart | rowsPart);
    redrawOnSet(store.offers, offersPart);
    redrawOnSet(store.refreshing, headerPart);
    redrawOnSet(store.lastRefresh, headerPart);
    redrawOnSet(store.problem, problemPart);
    // The queue reaches into four parts: film results and arrivals show whether a film is queued,
    // followed rows read the episode progress from it, and the film list is drawn from it.
    redrawOnSet(store.queue, searchPart | rowsPart | filmsPart | arrivalsPart);
    auto& arrivals = services_.arrivals;
    // A queued film's detail line is worked out from its arrival too, so new arrivals redraw the
    // films as well.
    redrawOnSet(arrivals.arrivals, filmsPart | arrivalsPart);
    redrawOnSet(arrivals.fetchedAt, arrivalsPart);
    redrawOnSet(arrivals.problem, arrivalsPart);
    for (auto* field : {&arrivals.keyInstalled, &arrivals.keyRejected, &arrivals.fetching})
        redrawOnSet(*field, arrivalsPart);
    auto changed = [this] {
        // A change no field announced redraws everything.
        const unsigned parts = dirty_ ? dirty_ : allParts;
        // Cleared before the drawing starts, so that a field set while the parts are drawn leaves
        // its mark for the next redraw and is not wiped with the old ones.
        dirty_ = 0;
        redraw(parts);
    };
    storeChanged_ = store.changed.connect(changed);
    arrivalsChanged_ = arrivals.changed.connect(changed);
    signal_map().connect([this] { shown(); });
    // Fills the slots before the pane is on screen. The followed rows are only listed in
    // `pendingRows_` at this point; their widgets wait until `shown` or `finishRows` sets
    // `rowsNow_`.
    rebuild();
}

namespace {

// Runs `more` on each frame from the one after the next on until it answers
// that nothing is left; `tick` holds the callback meanwhile. The next frame
// paints what was made at once and is left to it.
void growOnFrames(Gtk::Widget& widget, std::optional<guint>& tick, std::function<bool()> more) {
    // `tick` is held by reference, so it must outlive the callback: the callers pass fields of the
    // pane, and the destructor stops them. A caller may start a callback only while `tick` is
    // empty, because a second one would overwrite the id needed to remove the first.
    tick = widget.add_tick_callback([&tick, more = std::move(more), first = true](
                                        const Glib::RefPtr<Gdk::FrameClock>&) mutable {
        if (std::exchange(first, false)) return true;
        if (more()) return true;
        tick.reset();  // the toolkit drops the callback as it answers false
        return false;
    });
}

void stopOnFrames(Gtk::Widget& widget, std::optional<guint>& tick) {
    if (!tick) return;
    // `tick` is emptied before the callback is removed, so a nested stop finds nothing to do and
    // the same id is not removed twice.
    const guint id = *tick;
    tick.reset();
    widget.remove_tick_callback(id);
}

}  // namespace

ShowsSettings::~ShowsSettings() {
    *alive_ = false;
    // Cut first, so that a destroy signal sent while the base class is torn down cannot reach a
    // handler whose fields are gone.
    disposed_.disconnect();
    // The display the sheet went to (the widget itself may be going already).
    if (look_ && display_) Gtk::StyleContext::remove_provider_for_display(display_, look_);
    stopGrowing();
    stopOnFrames(*this, holding_);
    stopGrowingArrivals();
    storeChanged_.disconnect();
    arrivalsChanged_.disconnect();
    for (auto& c : fieldWatches_) c.disconnect();
    // The artwork callbacks hold bare pointers to pictures in this pane, so their tickets are
    // given up with it.
    tickets_.clear();
}

Gtk::Label* ShowsSettings::text(const std::string& words, double size, bool secondary, const char* name) {
    auto* l = Gtk::make_managed<Gtk::Label>(words);
    l->set_name(name);
    l->set_xalign(0);
    l->set_wrap(true);
    l->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    const Palette& palette = context_.palette();
    // The weight follows from size and tone: 13 in the primary colour is a heading and comes out
    // semibold, while 12.5, or 13 in the secondary colour, stays normal. A caller that wants
    // another weight applies a style again afterwards.
    TextStyles::apply(*l, size, size == 13 && !secondary ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL,
                      secondary ? palette.textSecondary : palette.textPrimary);
    return l;
}

void ShowsSettings::card(Gtk::Widget& widget, int vertical, int horizontal) {
    // The cards fill the laid-out column, which is `cardReach` wider on
    // each side than the text of the pane's other items.
    widget.add_css_class("shows-card");
    // The padding is chosen by class name: 6 and 10 give "shows-card-6-10". `css` writes rules for
    // 6-10, 8-12 and 8-10 alone, so a new pair needs a rule there or its card gets no padding from
    // the sheet.
    widget.add_css_class("shows-card-" + std::to_string(vertical) + "-" + std::to_string(horizontal));
}

std::string ShowsSettings::css(const Palette& palette, bool dark) {
    // Every rule starts with the scheme's class because the sheet is added for the whole display.
    // A dark and a light pane open together then match only their own rules.
    const std::string scheme = dark ? ".shows-dark" : ".shows-light";
    std::string text = "scrolledwindow" + scheme + ", scrolledwindow" + scheme + " > viewport { background-color: " +
                       palette.background.cssHex() + "; }\n";
    text += scheme + " .shows-card { border-radius: 12px; background-color: alpha(currentColor, 0.07); color: " +
            palette.textPrimary.cssHex() + "; }\n";
    for (auto [v, h] : {std::pair{6, 10}, std::pair{8, 12}, std::pair{8, 10}})
        text += scheme + " .shows-card-" + std::to_string(v) + "-" + std::to_string(h) + " { padding: " +
                std::to_string(v) + "px " + std::to_string(h) + "px; }\n";
    text += scheme + " button.shows-small, " + scheme + " menubutton.shows-small > button { min-height: 0; padding: 2px 8px; }\n";
    text += scheme + " .shows-thumb { border-radius: 4px; background-color: rgba(142,142,147,0.2); }\n";
    return text;
}

Gtk::Widget* ShowsSettings::makeSearchBar() {
    auto* bar = hbox(8, "shows-search-bar");
    auto* kinds = hbox(0, "shows-search-kind");
    kinds->add_css_class("linked");
    kinds->set_size_request(130, -1);
    kinds->set_hexpand(false);
    showsKind_ = Gtk::make_managed<Gtk::ToggleButton>("Shows");
    filmsKind_ = Gtk::make_managed<Gtk::ToggleButton>("Films");
    showsKind_->set_name("shows-kind-shows");
    filmsKind_->set_name("shows-kind-films");
    filmsKind_->set_group(*showsKind_);
    // Activated before the handlers are connected, so building the bar does not call `setKind`.
    // The two buttons form one group: a switch toggles both, and each handler acts only when its
    // own button is the one turned on.
    showsKind_->set_active(true);
    for (auto* b : {showsKind_, filmsKind_}) {
        b->set_size_request(65, -1);
        kinds->append(*b);
    }
    showsKind_->signal_toggled().connect([this] {
        if (showsKind_->get_active()) search_->setKind(ShowSearch::Kind::shows);
    });
    filmsKind_->signal_toggled().connect([this] {
        if (filmsKind_->get_active()) search_->setKind(ShowSearch::Kind::films);
    });
    bar->append(*kinds);

    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->set_name("shows-search-field");
    field_->set_hexpand(true);
    field_->signal_changed().connect([this] {
        search_->query = field_->get_text();
        refreshSearchBar();
    });
    // Return is checked against `canSearch`, the same test that enables the button, so it does
    // nothing while a search runs or while the field is blank.
    field_->signal_activate().connect([this] {
        if (search_->canSearch()) search_->search();
    });
    bar->append(*field_);
    searchButton_ = Gtk::make_managed<Gtk::Button>("Search");
    searchButton_->set_name("shows-search-button");
    searchButton_->signal_clicked().connect([this] { search_->search(); });
    bar->append(*searchButton_);
    refreshSearchBar();
    return bar;
}

void ShowsSettings::refreshSearchBar() {
    if (!field_) return;
    const bool films = search_->kind() == ShowSearch::Kind::films;
    const char* hint = films ? "Search for a film" : "Search for a show";
    settingsHint(*field_, hint, context_.appearance);
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, hint, -1);
    // Written only when it differs. Typing has already put the same text into the query, and
    // setting it again would disturb the cursor and emit another change. It does differ when a
    // prefilled search or an offer has set the query.
    if (std::string(field_->get_text()) != search_->query) field_->set_text(search_->query);
    searchButton_->set_label(search_->searching() ? "Searching\u2026" : "Search");
    searchButton_->set_sensitive(search_->canSearch());
}

double ShowsSettings::titleWidth(const std::string& title) {
    // Each distinct title is measured once in the life of the pane and then looked up, since the
    // same channel names come back in the picker of row after row.
    auto it = titleWidths_.find(title);
    if (it == titleWidths_.end()) it = titleWidths_.emplace(title, OPickerWidth::measure(title)).first;
    return it->second;
}

std::optional<std::string> ShowsSettings::thumbURL(const std::optional<std::string>& posterPath,
                                                   const ServiceBase& imageBase) {
    return UpNextCard::posterURL(posterPath, imageBase, "w92");
}

Gtk::Widget* ShowsSettings::makeThumb(const std::optional<std::string>& posterPath) {
    auto* frame = Gtk::make_managed<Gtk::Overlay>();
    // The poster beside the show's name, which says what it shows.
    g_object_set(frame->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    frame->set_name("shows-thumb");
    frame->set_size_request(28, 42);
    frame->set_valign(Gtk::Align::CENTER);
    frame->set_overflow(Gtk::Overflow::HIDDEN);
    frame->add_css_class("shows-thumb");
    auto* grey = Gtk::make_managed<Gtk::Box>();
    grey->set_size_request(28, 42);
    frame->set_child(*grey);
    const auto url = thumbURL(posterPath, TMDB::Endpoints::configured(context_.preferences).image);
    // Without a poster address the grey box is the whole thumbnail. It has the same 28 by 42 size,
    // so rows with and without a poster line up.
    if (!url) return frame;
    auto* picture = Gtk::make_managed<Gtk::Picture>();
    picture->set_name("shows-thumb-image");
    picture->set_content_fit(Gtk::ContentFit::COVER);
    picture->set_can_shrink(true);
    // Hidden until a texture has come, so that the grey box shows meanwhile.
    picture->set_visible(false);
    frame->add_overlay(*picture);
    // The callback holds a bare pointer to the picture, so its ticket is filed under the part
    // being filled, and `redraw` drops a part's tickets before it removes the widgets. Code that
    // makes rows outside `redraw` must therefore set `filling_` first, as `growRows` does.
    tickets_[filling_].push_back(services_.artwork.loadRounded(*url, 28, 42, 4.0, [picture](const Glib::RefPtr<Gdk::Texture>& t) {
        if (!t) return;  // the grey stays
        picture->set_paintable(t);
        picture->set_visible(true);
    }));
    return frame;
}

Gtk::Widget* ShowsSettings::makeResultRow(const TMDBSeries& series) {
    auto* row = hbox(10, "shows-result");
    row->set_name("shows-result-" + std::to_string(series.tmdbID));
    card(*row, 6, 10);
    row->append(*makeThumb(series.posterPath));
    auto* words = vbox(2);
    words->set_valign(Gtk::Align::CENTER);
    auto* name = text(series.name, 13, false, "shows-result-name");
    oneLine(*name);
    words->append(*name);
    if (series.firstAirYear) words->append(*text(*series.firstAirYear, 12, true, "shows-result-year"));
    words->set_hexpand(true);
    row->append(*widthFirst(*words));

    std::vector<std::pair<std::string, std::string>> options{{"Channel\u2026", ""}};
    for (const auto& c : ShowsSettingsText::channels(context_.preferences)) options.emplace_back(c.name, c.id);
    OPicker<std::string>::Binding binding;
    const auto id = series.tmdbID;
    // The picker reads through the search object, so it shows the user's pick or else the
    // suggestion. A choice is only stored here; it takes effect when Follow is clicked.
    binding.get = [this, id]() -> std::optional<std::string> { return search_->selection(id); };
    binding.set = [this, id](const std::string& value) { search_->pick[id] = value; };
    auto* picker = Gtk::make_managed<OPicker<std::string>>("Channel to follow it on", binding, std::move(options),
                                                          true, 150, context_.popups,
        [this](const std::string& title) { return titleWidth(title); });
    picker->set_name("shows-result-channel");
    picker->set_valign(Gtk::Align::CENTER);
    row->append(*picker);

    const auto& shows = services_.store.shows.get();
    // Matched by TMDB id, so a show that came to be followed in another way, such as from an
    // offer, also reads "Following" here and cannot be followed twice.
    const bool followed = std::any_of(shows.begin(), shows.end(), [id](const FollowedShow& s) { return s.tmdbID == id; });
    auto* button = small(followed ? "Following" : "Follow", "shows-result-follow");
    auto* inside = hbox(5);
    inside->append(*Gtk::make_managed<UpNextSymbol>(followed ? "heart.fill" : "heart", 11, context_.palette().textPrimary));
    inside->append(*Gtk::make_managed<Gtk::Label>(followed ? "Following" : "Follow"));
    button->set_child(*inside);
    // The button's content is a box with a symbol and a label in place of its own text, so the
    // accessible name is given by hand.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, followed ? "Following" : "Follow", -1);
    button->set_sensitive(!followed);
    button->signal_clicked().connect([this, series] { follow(series); });
    row->append(*button);
    return row;
}

Gtk::Widget* ShowsSettings::makeFilmRow(const Film& film) {
    auto* row = hbox(10);
    row->set_name("shows-film-" + std::to_string(film.tmdbID));
    card(*row, 6, 10);
    row->append(*makeThumb(film.posterPath));
    auto* words = vbox(2);
    words->set_valign(Gtk::Align::CENTER);
    words->set_hexpand(true);
    auto* title = text(film.title, 13, false, "shows-film-title");
    oneLine(*title);
    words->append(*title);
    if (film.year) words->append(*text(*film.year, 12, true, "shows-film-year"));
    row->append(*widthFirst(*words));
    TitleLinksMenu::Options links;
    links.palette = &context_.palette();
    auto* menu = Gtk::make_managed<TitleLinksMenu>(film.title, TitleLinks::Kind::film, film.tmdbID, std::nullopt,
                                                   context_.popups, links);
    menu->set_valign(Gtk::Align::CENTER);
    row->append(*menu);
    const auto& films = services_.store.queue.get().films;
    auto it = films.find(film.tmdbID);
    // Being in the map is not enough: a film found there with `inQueue` false still gets a working
    // "Add to queue" button.
    const bool queued = it != films.end() && it->second.inQueue;
    auto* button = small(queued ? "In your queue" : "Add to queue", "shows-film-queue");
    button->set_sensitive(!queued);
    button->signal_clicked().connect([this, film] { addFilm(film); });
    row->append(*button);
    return row;
}

Gtk::Widget* ShowsSettings::makeOfferRow(const FollowOffer& offer) {
    auto* row = hbox(8);
    row->set_name("shows-offer-" + offer.id());
    card(*row, 8, 12);
    auto* title = text(offer.title, 12.5, false, "shows-offer-title");
    oneLine(*title);
    row->append(*title);
    row->append(*widthFirst(*text(ShowsSettingsText::channelName(offer.channelID, context_.preferences), 12, true,
                                  "shows-offer-channel")));
    row->append(*spacer(0));
    auto* follow = small("Follow", "shows-offer-follow");
    auto* inside = hbox(5);
    inside->append(*Gtk::make_managed<UpNextSymbol>("heart", 11, context_.palette().textPrimary));
    inside->append(*Gtk::make_managed<Gtk::Label>("Follow"));
    follow->set_child(*inside);
    gtk_accessible_update_property(GTK_ACCESSIBLE(follow->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Follow", -1);
    follow->signal_clicked().connect([this, offer] { acceptOffer(offer); });
    row->append(*follow);
    auto* dismiss = small("Not this one", "shows-offer-dismiss");
    dismiss->signal_clicked().connect([this, offer] {
        // After the click has been handled: the store's change rebuilds this row away.
        MainQueue::post([this, alive = alive_, offer] {
            if (*alive) services_.store.dismissOffer(offer);
        });
    });
    row->append(*dismiss);
    return row;
}

Gtk::Widget* ShowsSettings::makeFollowingHeader() {
    auto* header = hbox(8, "shows-following-header");
    auto* title = text("Following", 13, false, "shows-following-title");
    title->set_wrap(false);
    header->append(*title);
    header->append(*spacer(0));
    // Before the first refresh no time is shown. The stamp counts seconds with a fraction and is
    // rounded to whole nanoseconds: 1.5 becomes 1500000000.
    if (const auto& at = services_.store.lastRefresh.get()) {
        const auto instant = unicode::Instant(
            std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(*at * 1e9))));
        const LocalDays local;
        auto* when = text("Dates refreshed " + local.calendar().formatSkeleton(instant, "jmm", services_.locale), 12,
                          true, "shows-refreshed");
        when->set_wrap(false);
        header->append(*when);
    }
    const bool refreshing = services_.store.refreshing.get();
    auto* button = small(refreshing ? "Refreshing\u2026" : "Refresh dates", "shows-refresh");
    // Off while a refresh runs, so that a second click cannot start another, and off when no show
    // is followed.
    button->set_sensitive(!refreshing && !services_.store.shows.get().empty());
    button->signal_clicked().connect([this] { services_.store.refresh(); });
    header->append(*button);
    return header;
}

Gtk::Widget* ShowsSettings::makeFollowedRow(const FollowedShow& show) {
    const double now = services_.now();
    const auto progress = services_.store.queue.get().progressFor(show.tmdbID);
    const auto keys = show.episodeKeys();
    // The next episode comes from the progress and the show's episode keys. It may have no airing
    // or one still to come; `nextAired` is true only when it has aired by `now`, and both the bold
    // next line and the Seen button depend on that.
    const auto next = progress.next(keys);
    const TVmazeAiring* nextAiring = next ? show.airing(*next) : nullptr;
    const bool nextAired = nextAiring && nextAiring->hasAired(now);
    const auto earlier = progress.earlierUnseen(keys);
    // The channel alone decides whether the links menu treats the show as anime; nothing about the
    // show itself is looked at.
    const bool anime = show.channelID == "crunchyroll" || show.channelID == "hidive";

    auto* row = vbox(6);
    row->set_name("shows-followed-" + std::to_string(show.tmdbID));
    card(*row, 8, 10);
    auto* first = hbox(10);
    first->append(*makeThumb(show.posterPath));
    auto* words = vbox(2);
    words->set_valign(Gtk::Align::CENTER);
    words->set_hexpand(true);
    auto* name = text(show.name, 13, false, "shows-followed-name");
    oneLine(*name);
    words->append(*name);
    // When the store has no line for the next episode none is added, and the detail line moves up
    // under the name.
    if (auto line = services_.store.nextLine(show, services_.locale)) {
        auto* l = Gtk::make_managed<Gtk::Label>(*line);
        l->set_name("shows-followed-next");
        l->set_xalign(0);
        oneLine(*l);
        const Palette& palette = context_.palette();
        TextStyles::apply(*l, 11.5, nextAired ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL,
                          nextAired ? palette.textPrimary : palette.textSecondary);
        words->append(*l);
    }
    auto* detail = text(ShowsSettingsText::detail(show, progress, now, services_.locale), 12, true,
                        "shows-followed-detail");
    detail->set_lines(2);
    words->append(*detail);
    first->append(*widthFirst(*words));
    TitleLinksMenu::Options links;
    links.palette = &context_.palette();
    auto* menu = Gtk::make_managed<TitleLinksMenu>(show.name, anime ? TitleLinks::Kind::anime : TitleLinks::Kind::series,
                                                   show.tmdbID, show.imdbID, context_.popups, links);
    menu->set_valign(Gtk::Align::CENTER);
    first->append(*menu);
    // A show the app followed by itself offers "Stop following", any other "Remove". Both lead to
    // the same `unfollow`.
    auto* remove = small(show.addedHow == "auto" ? "Stop following" : "Remove", "shows-followed-remove");
    remove->signal_clicked().connect([this, id = show.tmdbID] {
        // Run on a later turn because the store's change redraws the rows and takes this very
        // button away. The id is a copy and `alive` is checked, since both the row and the pane
        // may be gone by then.
        MainQueue::post([this, alive = alive_, id] {
            if (*alive) services_.store.unfollow(id);
        });
    });
    first->append(*remove);
    row->append(*first);

    auto* second = hbox(0, "shows-followed-line2");
    second->set_layout_manager(PickerAndActions::create());
    std::vector<std::pair<std::string, std::string>> options;
    for (const auto& c : ShowsSettingsText::channels(context_.preferences)) options.emplace_back(c.name, c.id);
    // A show can carry a channel that the catalog does not know. Its id is then added as an option
    // under its own name, so that the picker has an entry for the value it is showing.
    if (!ChannelCatalog::channel(show.channelID, context_.preferences))
        options.emplace_back(show.channelID, show.channelID);
    OPicker<std::string>::Binding binding;
    // Answers the channel the row was made with. A choice goes to the store instead, and the
    // redraw that follows makes a new row with the new channel.
    binding.get = [channel = show.channelID]() -> std::optional<std::string> { return channel; };
    binding.set = [this, id = show.tmdbID](const std::string& value) {
        MainQueue::post([this, alive = alive_, id, value] {
            if (*alive) services_.store.setChannel(id, value);
        });
    };
    auto* picker =
        Gtk::make_managed<OPicker<std::string>>("Watched on", binding, std::move(options), true, 150, context_.popups,
        [this](const std::string& title) { return titleWidth(title); });
    picker->set_name("shows-followed-channel");
    second->append(*picker);

    auto* actions = hbox(8, "shows-followed-actions");
    // The label counts the keys in `earlier`: three of them give "Mark 3 earlier as seen", and
    // with none there is no button.
    if (!earlier.empty()) {
        auto* mark = small("Mark " + std::to_string(earlier.size()) + " earlier as seen", "shows-followed-earlier");
        mark->set_tooltip_text(ShowsSettingsText::earlierTooltip(earlier));
        mark->signal_clicked().connect([this, show] {
            MainQueue::post([this, alive = alive_, show] {
                if (*alive) services_.store.markEarlierSeen(show);
            });
        });
        actions->append(*mark);
    }
    auto* episodes = Gtk::make_managed<Gtk::MenuButton>();
    episodes->set_name("shows-followed-episodes");
    episodes->set_label("Episodes");
    // The menu button is not read by its label's text.
    gtk_accessible_update_property(GTK_ACCESSIBLE(episodes->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Episodes", -1);
    episodes->set_valign(Gtk::Align::CENTER);
    episodes->set_direction(Gtk::ArrowType::UP);
    episodes->add_css_class("shows-small");
    // Without episode keys there is nothing to tick, so the button is off, its tooltip says why,
    // and no popover is set up for it.
    episodes->set_sensitive(!keys.empty());
    episodes->set_tooltip_text(keys.empty() ? "The episode list arrives with the next schedule refresh"
                                            : "Tick off the episodes you have seen");
    if (!keys.empty()) {
        // The checklist is made when the button is first opened, which spares one list per row.
        // Later openings find the popover in place and return early.
        episodes->set_create_popup_func([this, episodes, show] {
            if (episodes->get_popover()) return;
            auto* popover = Gtk::make_managed<Gtk::Popover>();
            popover->set_name("shows-episodes-popover");
            popover->set_position(Gtk::PositionType::TOP);
            popover->set_child(*Gtk::make_managed<EpisodeChecklist>(show, context_.palette(), services_.store,
                                                                   EpisodeChecklist::Options{services_.locale}));
            // One list open in the whole pane: showing this one closes the other.
            popover->signal_show().connect([this, episodes, id = show.tmdbID] {
                // The other list is closed while `episodesButton_` still names its button. If its
                // close signal comes at once, `closeEpisodes` runs and the next two lines then
                // claim the state for this list; if it comes later, the button no longer matches
                // and the signal is ignored.
                if (episodesButton_ && episodesButton_ != episodes) episodesButton_->popdown();
                // While this is set `redraw` draws nothing, so the row that carries the open
                // popover is not taken away under it.
                episodesFor_ = id;
                episodesButton_ = episodes;
            });
            popover->signal_closed().connect([this, episodes] {
                if (episodesButton_ == episodes) closeEpisodes();
            });
            episodes->set_popover(*popover);
        });
    }
    actions->append(*episodes);
    // At most one of the two buttons appears. With an episode list, Seen ticks the next episode
    // once it has aired; with no list, Watched marks the show as caught up. A next episode still
    // to air gets neither.
    if (next && nextAired) {
        auto* seen = small("Seen " + ShowsSettingsText::episodeRef(*next), "shows-followed-seen");
        seen->set_tooltip_text("Tick this episode off; the next one moves up");
        seen->signal_clicked().connect([this, id = show.tmdbID, key = *next] {
            MainQueue::post([this, alive = alive_, id, key] {
                if (*alive) services_.store.setEpisodeSeen(id, key, true);
            });
        });
        actions->append(*seen);
    } else if (keys.empty() && show.hasUnwatchedAired(now)) {
        auto* watched = small("Watched", "shows-followed-watched");
        watched->set_tooltip_text("Mark the newest episode as seen");
        watched->signal_clicked().connect([this, id = show.tmdbID] {
            MainQueue::post([this, alive = alive_, id] {
                if (*alive) services_.store.markCaughtUp(id);
            });
        });
        actions->append(*watched);
    }
    second->append(*actions);
    row->append(*second);
    return row;
}

void ShowsSettings::rebuild() { redraw(allParts); }

namespace {

// Empties a part, and shows it only when it holds something.
void clear(Gtk::Box& slot) {
    while (auto* child = slot.get_first_child()) slot.remove(*child);
}

}  // namespace

void ShowsSettings::redraw(unsigned parts) {
    // There is nothing to fill until the constructor has made the slots.
    if (!lower_) return;
    // The address is read afresh at every redraw.
    parts |= calendarPart;
    if (episodesFor_) {
        // The bits add up over several calls: the rows asked for twice and the films once give a
        // single redraw of both. `closeEpisodes` takes them out.
        redrawWhenClosed_ |= parts;
        return;
    }
    // Counts the redraws carried out; one put off by an open list is not counted until it runs.
    ++rebuilds_;
    struct Fill {
        unsigned part;
        Gtk::Box* slot;
        std::function<void(Gtk::Box&)> fill;
    };
    const Fill fills[] = {
        {searchPart, searchSlot_, [this](Gtk::Box& slot) { fillSearch(slot); }},
        {offersPart, offersSlot_, [this](Gtk::Box& slot) { fillOffers(slot); }},
        {headerPart, headerSlot_, [this](Gtk::Box& slot) { slot.append(*inset(makeFollowingHeader())); }},
        {rowsPart, rowsSlot_, [this](Gtk::Box& slot) { fillRows(slot); }},
        {problemPart, problemSlot_, [this](Gtk::Box& slot) { fillProblem(slot); }},
        {filmsPart, filmsSlot_, [this](Gtk::Box& slot) { slot.append(*makeFilmsSection()); }},
        // The section stays; its unchanged rows stay in it.
        {arrivalsPart, arrivalsSlot_, [this](Gtk::Box& slot) { fillArrivals(slot); }},
        {calendarPart, calendarSlot_, [this](Gtk::Box& slot) { slot.append(*makeCalendarSection()); }},
    };
    for (const auto& f : fills) {
        if (!(parts & f.part)) continue;
        // A part held below the fold is drawn as it comes into the layout.
        if (held(*f.slot)) {
            // The bit waits for `releaseHold`, which empties the list of held items before it
            // calls back here.
            redrawWhenReleased_ |= f.part;
            continue;
        }
        // The films and the calendar stay when they would show the same.
        const auto words = partWords(f.part);
        // A kept part keeps its widgets with their posters and focus. The skip comes before the
        // tickets are dropped, so images still loading for that part go on loading.
        if (words && showsSame(*f.slot, *words)) continue;
        // Done before `clear`, while the pictures these loads point to still exist.
        tickets_.erase(f.part);
        if (f.part == rowsPart) {
            // The old rows are about to go. The callback that was adding to them has to stop
            // first, and the list and the position start over, or a tick could append a row of the
            // old list among the new ones.
            stopGrowing();
            pendingRows_.clear();
            nextRow_ = 0;
            episodesButton_ = nullptr;
        }
        if (f.part != arrivalsPart) clear(*f.slot);
        filling_ = f.part;
        f.fill(*f.slot);
        filling_ = 0;
        // A slot left empty is hidden, since a visible one would still get the column's spacing.
        // For the followed rows this can be too early a verdict, so `growRows` shows the slot
        // again once it has added some.
        f.slot->set_visible(f.slot->get_first_child() != nullptr);
        if (words) remember(*f.slot, *words);
    }
}

namespace {

// What a part's slot was drawn from, kept on the slot: its words and each
// "Watched" box in it with the state it was drawn in (a box ticked since,
// whose edit was refused, is drawn again).
struct ShownPart {
    std::string words;
    std::vector<std::pair<Gtk::CheckButton*, bool>> checks;
};
constexpr const char* shownPartKey = "orlen-shown-part";

// Walks the whole subtree and notes each box with its present state. It runs right after a fill,
// so that state is the one the data gave and not one the user has set since.
void collectChecks(Gtk::Widget& widget, std::vector<std::pair<Gtk::CheckButton*, bool>>& out) {
    if (auto* check = dynamic_cast<Gtk::CheckButton*>(&widget)) out.emplace_back(check, check->get_active());
    for (auto* c = widget.get_first_child(); c; c = c->get_next_sibling()) collectChecks(*c, out);
}

}  // namespace

// Answers one string that stands for what the part shows, or none for a part that is redrawn each
// time. Data that `makeQueuedFilmRow` or `makeCalendarSection` comes to show must be added here as
// well, or a change in it alone would leave the old widgets standing.
std::optional<std::string> ShowsSettings::partWords(unsigned part) const {
    std::string words;
    if (part == filmsPart) {
        const double now = services_.now();
        for (const auto& film : services_.store.queue.get().queuedFilms()) {
            // Each piece ends in a line break so that neighbours cannot run together: 1 followed
            // by 23 stays different from 12 followed by 3.
            words += std::to_string(film.tmdbMovieID) + '\n' +
                     ShowsSettingsText::titleWithYear(film.seed.name, film.seed.year) + '\n' +
                     film.seed.posterPath.value_or("") + '\n' +
                     ShowsSettingsText::filmDetail(film, services_.arrivals.arrival(film.tmdbMovieID), now,
                                                   services_.locale) +
                     '\n' + (film.watched ? "watched" : "") + '\n';
        }
        return words;
    }
    if (part == calendarPart) {
        // The address as it is read now, with what the card shows of it.
        if (const auto url = calendarURL()) words = *url + '\n' + services_.render.link(*url);
        return words + '\n' + calendarNotice_.value_or("");
    }
    return std::nullopt;
}

bool ShowsSettings::showsSame(Gtk::Box& slot, const std::string& words) const {
    const auto* shown = static_cast<const ShownPart*>(g_object_get_data(G_OBJECT(slot.gobj()), shownPartKey));
    // Without a record, or with an empty slot, the part is filled whatever the words are. An empty
    // queue gives the words "", which equal a remembered "", so the section with its heading and
    // its text for no films is kept.
    if (!shown || shown->words != words || !slot.get_first_child()) return false;
    return std::ranges::all_of(shown->checks, [](const auto& c) { return c.first->get_active() == c.second; });
}

void ShowsSettings::remember(Gtk::Box& slot, const std::string& words) {
    auto* shown = new ShownPart{words, {}};
    collectChecks(slot, shown->checks);
    // The slot owns the record: storing a new one under the same key frees the old, and the last
    // one goes with the slot. The boxes in it are bare pointers, which holds only because `redraw`
    // makes a new record after each fill that replaces them.
    g_object_set_data_full(G_OBJECT(slot.gobj()), shownPartKey, shown,
                           [](gpointer data) { delete static_cast<ShownPart*>(data); });
}

void ShowsSettings::fillSearch(Gtk::Box& slot) {
    if (search_->note) {
        auto* note = text(*search_->note, 12, true, "shows-note");
        TextStyles::apply(*note, 12, Pango::Weight::MEDIUM, context_.palette().textSecondary);
        slot.append(*inset(note));
    }
    // `ShowSearch` empties one list when it fills the other, so at most one of the two lists
    // appears here.
    if (!search_->results().empty()) {
        auto* list = vbox(6, "shows-results");
        for (const auto& s : search_->results()) list->append(*makeResultRow(s));
        slot.append(*list);
    }
    if (!search_->filmResults().empty()) {
        auto* list = vbox(6, "shows-film-results");
        for (const auto& f : search_->filmResults()) list->append(*makeFilmRow(f));
        slot.append(*list);
    }
}

void ShowsSettings::fillOffers(Gtk::Box& slot) {
    const auto& offers = services_.store.offers.get();
    if (offers.empty()) return;
    slot.append(*inset(text(offersTitle, 13, false, "shows-offers-title")));
    for (const auto& o : offers) slot.append(*makeOfferRow(o));
}

void ShowsSettings::fillRows(Gtk::Box& slot) {
    if (services_.store.shows.get().empty()) {
        slot.append(*inset(text(ShowsSettingsText::emptyText(services_.store.autoFollowOn()), 12, true, "shows-empty")));
        return;
    }
    // A copy of the list in its order. The widgets are made from it over several frames, so a
    // change in the store in between cannot shift the rows that `nextRow_` counts.
    pendingRows_ = services_.store.ordered();
    // Before the pane's first showing they wait for it (which may find them
    // below the fold).
    if (rowsNow_) growRows(firstRows);
}

void ShowsSettings::fillProblem(Gtk::Box& slot) {
    if (const auto& problem = services_.store.problem.get()) {
        auto* line = text(*problem, 12, true, "shows-problem");
        TextStyles::apply(*line, 12, Pango::Weight::MEDIUM, context_.palette().offline);
        slot.append(*inset(line));
    }
}

void ShowsSettings::growRows(std::size_t count) {
    // The caller may be `redraw`, with `filling_` already set, or a frame tick, with it at 0. The
    // posters need the rows' part either way, and the former value is put back for the caller.
    const unsigned outer = filling_;
    filling_ = rowsPart;
    // Takes up where the last call stopped. With 10 rows pending, a first call for 4 makes rows 0
    // to 3 and leaves `nextRow_` at 4; when the list runs out the loop ends before the count does.
    for (; count > 0 && nextRow_ < pendingRows_.size(); --count, ++nextRow_)
        rowsSlot_->append(*makeFollowedRow(pendingRows_[nextRow_]));
    filling_ = outer;
    if (nextRow_ > 0 && !held(*rowsSlot_)) rowsSlot_->set_visible(true);
    // `growing_` stays set while a callback is at work, so the calls made from inside a tick do
    // not start a second one.
    if (nextRow_ < pendingRows_.size() && !growing_)
        growOnFrames(*this, growing_, [this] {
            growRows(rowsPerFrame);
            return nextRow_ < pendingRows_.size();
        });
}

void ShowsSettings::stopGrowing() { stopOnFrames(*this, growing_); }

void ShowsSettings::stopGrowingArrivals() { stopOnFrames(*this, arrivalsGrowing_); }

bool ShowsSettings::held(const Gtk::Widget& item) const {
    return std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return h.first == &item; });
}

// Completes the pane at once, for callers that have to find a row by name or know its position.
// Setting `holdTried_` also keeps a later first showing from hiding anything.
void ShowsSettings::finishRows() {
    holdTried_ = true;
    rowsNow_ = true;
    // Comes before the rows, because releasing may redraw the rows part and so restart the very
    // list the next line completes.
    releaseHold();
    growRows(pendingRows_.size());
    stopGrowing();
    // With endless room only the budget limits the rows made, and here it covers the whole list.
    if (arrivalsSection_) placeArrivalRows(pendingArrivals_.size(), std::numeric_limits<double>::infinity());
    stopGrowingArrivals();
}

void ShowsSettings::holdBelowFold() {
    auto* root = dynamic_cast<Gtk::Widget*>(get_root());
    // The exchange stands last in the condition, so a call that comes before the pane has a root
    // does not use up the single try.
    if (!root || !lower_ || !held_.empty() || std::exchange(holdTried_, true)) return;
    const int limit = root->get_height();
    // The pane starts within the window and is at most as wide as the window
    // less its scrollbar (which shows whenever anything is held: the column
    // is then taller than the window). Its text wraps no less than at that
    // width, so an item found to start below the window's height there lies
    // below the fold. The measures are the ones the first layout takes.
    const int sides = static_cast<int>(2 * (sideInset - cardReach));
    int least = 0, natural = 0, a = 0, b = 0;
    column_->measure(Gtk::Orientation::HORIZONTAL, -1, least, natural, a, b);
    int bar = 0;
    if (auto* scrollbar = get_vscrollbar()) scrollbar->measure(Gtk::Orientation::HORIZONTAL, -1, a, bar, a, b);
    // In a window 900 wide, with a bar of 15 and sides of 40, this gives 845, or the widest column
    // if that is less, but at least the column's own minimum.
    const int width = std::max(least, std::min(root->get_width() - bar - sides, columnWidth + 2 * cardReach));
    if (limit <= 0 || width <= 0) return;
    int y = endInset;
    // An item's least height and the space after it (a hidden one takes none).
    auto extent = [&](Gtk::Widget& item, const Gtk::Box& in) {
        if (!item.get_visible()) return 0;
        int min = 0, nat = 0, c = 0, d = 0;
        item.measure(Gtk::Orientation::VERTICAL, width, min, nat, c, d);
        return min + in.get_spacing();
    };
    for (auto* item = column_->get_first_child(); item && item != lower_; item = item->get_next_sibling())
        y += extent(*item, *column_);
    for (auto* item = lower_->get_first_child(); item; item = item->get_next_sibling()) {
        // Once `y` has reached the limit it no longer grows, so the items after that are held as
        // well. With a limit of 700, an item that starts at 660 and ends at 740 stays, and the
        // next one is held.
        if (y < limit) {
            y += extent(*item, *lower_);
            continue;
        }
        held_.emplace_back(item, item->get_visible());
        item->set_visible(false);
    }
    if (held_.empty()) return;
    // The first tick falls in the frame that first paints the pane; the
    // second in the next one.
    growOnFrames(*this, holding_, [this] {
        holding_.reset();  // this callback ends as it answers: releaseHold leaves it be
        releaseHold();
        return false;
    });
}

void ShowsSettings::releaseHold() {
    // When `finishRows` releases early, the tick still pending is removed here. When the tick
    // itself is the caller, `holding_` is already empty and this does nothing.
    stopOnFrames(*this, holding_);
    // Taken out before the redraw below: `held` must answer false there, or the waiting parts
    // would be put off once more.
    const auto held = std::exchange(held_, {});
    const std::vector<Gtk::Box*> slots{searchSlot_, offersSlot_, headerSlot_, rowsSlot_,
                                       problemSlot_, filmsSlot_, arrivalsSlot_, calendarSlot_};
    // The parts asked for meanwhile are drawn now, and the followed rows if
    // they waited.
    if (const unsigned parts = std::exchange(redrawWhenReleased_, 0)) redraw(parts);
    if (nextRow_ == 0) growRows(firstRows);
    for (const auto& [item, shown] : held) {
        // A slot may have been refilled or emptied while it was hidden, so it goes by whether it
        // holds anything now. The fixed items return to the state noted when they were held.
        const bool slot = std::find(slots.begin(), slots.end(), item) != slots.end();
        item->set_visible(slot ? item->get_first_child() != nullptr : shown);
    }
}

void ShowsSettings::openEpisodes(std::int64_t tmdbID) {
    // The wanted row may still be among the pending ones, where a search by widget name would not
    // find it.
    finishRows();
    for (auto* w = rowsSlot_->get_first_child(); w; w = w->get_next_sibling()) {
        if (std::string(w->get_name()) != "shows-followed-" + std::to_string(tmdbID)) continue;
        std::function<Gtk::MenuButton*(Gtk::Widget&)> find = [&](Gtk::Widget& at) -> Gtk::MenuButton* {
            if (auto* b = dynamic_cast<Gtk::MenuButton*>(&at); b && std::string(b->get_name()) == "shows-followed-episodes")
                return b;
            for (auto* c = at.get_first_child(); c; c = c->get_next_sibling())
                if (auto* b = find(*c)) return b;
            return nullptr;
        };
        // The button is insensitive when the show has no episode list, and then nothing opens.
        if (auto* b = find(*w); b && b->get_sensitive()) b->popup();
    }
}

void ShowsSettings::closeEpisodes() {
    if (!episodesFor_) return;
    // Both fields are cleared before `popdown`. The popover's close signal then finds that
    // `episodesButton_` is not its own button, so it does not come back in here and the waiting
    // parts are posted only once.
    auto* open = episodesButton_;
    episodesFor_.reset();
    episodesButton_ = nullptr;
    if (open) open->popdown();
    if (const unsigned parts = redrawWhenClosed_) {
        // If another list is open when the posted redraw runs, `redraw` puts these bits back into
        // `redrawWhenClosed_`, so none are lost.
        redrawWhenClosed_ = 0;
        // Not from inside the popover's own signal: the rows go on the next turn.
        MainQueue::post([this, alive = alive_, parts] {
            if (*alive) redraw(parts);
        });
    }
}

// Runs each time the pane is mapped. The hold and the first rows happen once, while the prefilled
// search, the checks for episode lists and arrivals, and the scroll are gone through at each
// showing.
void ShowsSettings::shown() {
    const bool first = !std::exchange(rowsNow_, true);
    holdBelowFold();
    // When the rows slot itself is held, its first rows are left to `releaseHold`.
    if (first && !held(*rowsSlot_)) growRows(firstRows);
    // A search asked for from elsewhere goes the way of a typed one: the query is set, the field
    // is brought in line, and the search starts.
    if (auto prefill = services_.requests.takePrefillSearch()) {
        search_->query = *prefill;
        refreshSearchBar();
        search_->search();
    }
    services_.store.ensureEpisodeLists();
    services_.arrivals.refreshIfStale(false);
    // The target's position is known only after a layout, so the scroll is put off, and `alive`
    // guards against a pane closed during the delay.
    if (services_.scrollTarget)
        scroll_ = MainQueue::after(scrollDelay, [this, alive = alive_, target = *services_.scrollTarget] {
            if (*alive) scrollTo(target);
        });
}

bool ShowsSettings::scrollTo(const std::string& id) {
    // Rows still pending or held back would be missing from the walk below and would leave the
    // content too short to scroll to its end.
    finishRows();
    Gtk::Widget* target = nullptr;
    std::function<void(Gtk::Widget&)> look = [&](Gtk::Widget& at) {
        if (target) return;
        if (std::string(at.get_name()) == id) {
            target = &at;
            return;
        }
        for (auto* c = at.get_first_child(); c; c = c->get_next_sibling()) look(*c);
    };
    look(*column_);
    if (!target) return false;
    double x = 0, y = 0;
    auto* content = get_child();
    // False also when the target has no position within the content, so a caller can tell that
    // nothing was scrolled.
    if (!content || !target->translate_coordinates(*content, 0, 0, x, y)) return false;
    auto adjustment = get_vadjustment();
    // The highest useful value is the one that shows the last page: with an upper end of 1200 and
    // a page of 500, a target at 900 scrolls to 700.
    adjustment->set_value(std::clamp(y, adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size()));
    return true;
}

void ShowsSettings::setAutoFollow(bool on) {
    // Written before the store is asked to look for shows to follow, and before the redraw, whose
    // text for an empty list differs with the choice.
    UpNextSettings::autoFollow.write(context_.preferences, on);
    if (autoFollow_->get_active() != on) {
        // A call that does not come from the switch has to move the switch as well. The flag keeps
        // that move from calling this method a second time.
        settingSwitch_ = true;
        autoFollow_->set_active(on);
        settingSwitch_ = false;
    }
    if (on) services_.store.considerAutoFollow();
    rebuild();
}

void ShowsSettings::follow(const TMDBSeries& series) {
    // The pick and the suggestion are passed separately: no pick is handed over as none, a pick of
    // "" as just that. When no channel comes out, nothing is followed and the note stays as it
    // was.
    const auto it = search_->pick.find(series.tmdbID);
    const auto channel = ShowsSettingsText::followChannel(
        it == search_->pick.end() ? std::nullopt : std::optional(it->second), search_->suggestionFor(series.tmdbID),
        ShowsSettingsText::channels(context_.preferences));
    if (!channel) return;
    // On failure the reason is the ledger's last line, read right after the attempt. Either way
    // the rebuild below draws the note and the row's button anew.
    if (services_.store.follow(series, *channel, "search"))
        search_->note = "Following " + series.name + " on " + ShowsSettingsText::channelName(*channel, context_.preferences) + ".";
    else
        search_->note = "Could not follow " + series.name + ": " + services_.ledger.lastLine();
    rebuild();
}

void ShowsSettings::addFilm(const Film& film) {
    if (services_.store.addFilm(film))
        search_->note = "Added " + film.title + ".";
    else
        search_->note = "Could not add " + film.title + ": " + services_.ledger.lastLine();
    rebuild();
}

void ShowsSettings::acceptOffer(const FollowOffer& offer) {
    // The answer can come after the pane has gone, so `alive` is checked before any field is
    // touched. After a successful follow nothing more is done here. Otherwise the offer's title
    // becomes the search, so that the user can choose among the matches.
    services_.store.accept(offer, [this, alive = alive_, title = offer.title](bool followed) {
        if (followed || !*alive) return;
        search_->query = title;
        refreshSearchBar();
        search_->search();
        // Set after `search`, which clears the note. It stands until the answer comes, for
        // `answered` sets the note anew.
        search_->note = ShowsSettingsText::pickRightOne;
        rebuild();
    });
}

// ---- The film queue ----

Gtk::Widget* ShowsSettings::makeFilmsSection() {
    auto* section = vbox(8, "films");
    section->append(*inset(text("Films", 13, false, "shows-films-title")));
    const auto films = services_.store.queue.get().queuedFilms();
    if (films.empty()) {
        section->append(*inset(text(ShowsSettingsText::noFilms, 12, true, "shows-films-empty")));
        return section;
    }
    for (const auto& f : films) section->append(*makeQueuedFilmRow(f));
    return section;
}

Gtk::Widget* ShowsSettings::makeQueuedFilmRow(const QueueFilm& film) {
    const double now = services_.now();
    auto* row = hbox(10);
    row->set_name("shows-queued-" + std::to_string(film.tmdbMovieID));
    card(*row, 6, 10);
    row->append(*makeThumb(film.seed.posterPath));
    auto* words = vbox(2);
    words->set_valign(Gtk::Align::CENTER);
    words->set_hexpand(true);
    auto* title = text(ShowsSettingsText::titleWithYear(film.seed.name, film.seed.year), 13, false,
                       "shows-queued-title");
    oneLine(*title);
    words->append(*title);
    auto* detail = text(ShowsSettingsText::filmDetail(film, services_.arrivals.arrival(film.tmdbMovieID), now,
                                                      services_.locale),
                        12, true, "shows-queued-detail");
    oneLine(*detail);
    words->append(*detail);
    row->append(*widthFirst(*words));
    auto* watched = Gtk::make_managed<Gtk::CheckButton>("Watched");
    watched->set_name("shows-queued-watched");
    watched->set_valign(Gtk::Align::CENTER);
    // Set before the handler is connected, so that drawing a watched film does not count as a tick
    // by the user.
    watched->set_active(film.watched);
    watched->signal_toggled().connect([this, watched, id = film.tmdbMovieID] {
        // The state is read while the signal is handled and passed on as a value, because the box
        // may be gone by the time the work runs.
        afterThisTurn([this, id, v = watched->get_active()] { setFilmWatched(id, v); });
    });
    row->append(*watched);
    TitleLinksMenu::Options links;
    links.palette = &context_.palette();
    auto* menu = Gtk::make_managed<TitleLinksMenu>(film.seed.name, TitleLinks::Kind::film, film.tmdbMovieID,
                                                   std::nullopt, context_.popups, links);
    menu->set_valign(Gtk::Align::CENTER);
    row->append(*menu);
    auto* remove = small("Remove", "shows-queued-remove");
    remove->signal_clicked().connect([this, id = film.tmdbMovieID] { afterThisTurn([this, id] { removeFilm(id); }); });
    row->append(*remove);
    return row;
}

void ShowsSettings::afterThisTurn(std::function<void()> work) {
    // The flag is read when the work runs and not when it is posted, so work that captured the
    // pane is dropped if the pane has closed in between.
    MainQueue::post([alive = alive_, work = std::move(work)] {
        if (*alive) work();
    });
}

void ShowsSettings::setFilmWatched(std::int64_t tmdbID, bool watched) {
    services_.ledger.setFilmWatched(tmdbID, watched);
    // The ledger has taken the edit, but the pane draws from the store's queue. Without this step
    // the rebuild would show the state from before the click.
    services_.store.refreshQueue();
    // Drawn from the queue again also when it did not change (a refused tick).
    rebuild();
}

void ShowsSettings::removeFilm(std::int64_t tmdbID) {
    services_.ledger.removeFilm(tmdbID);
    services_.store.refreshQueue();
    rebuild();
}

void ShowsSettings::addArrival(const StreamingAvailabilityArrival& arrival) {
    services_.store.addFilm(arrival);
    rebuild();
}

// ---- The arrivals and the key ----

ShowsSettingsText::KeyState ShowsSettings::keyState() const {
    return ShowsSettingsText::keyState(services_.render.providerKeyState(),
                                       {services_.arrivals.keyInstalled.get(), services_.arrivals.keyRejected.get()});
}

void ShowsSettings::replaceKey() {
    // This flag alone brings the entry card back in `fillArrivals`, and `saveKey` ends it again.
    replacingKey_ = true;
    // The key card and the link live in the arrivals section alone.
    redraw(arrivalsPart);
}

void ShowsSettings::saveKey() {
    // The typed key is handed over first and then emptied here, so a card made later starts with a
    // blank field.
    services_.arrivals.saveKey(saKey_);
    saKey_.clear();
    replacingKey_ = false;
    // Not from inside the entry's own signal: the card goes on the next turn.
    afterThisTurn([this] { redraw(arrivalsPart); });
}

namespace {

// What an arrival row was made from, kept on the row.
struct DrawnArrival {
    // Both have to match for a row to stay. The row's Add button keeps a copy of the arrival,
    // while the words can change with the day or the queue although the arrival is the same.
    StreamingAvailabilityArrival arrival;
    std::string words;
    bool operator==(const DrawnArrival&) const = default;
};
constexpr const char* drawnArrivalKey = "orlen-drawn-arrival";
// The words an arrivals item other than a row shows, kept on the item.
constexpr const char* drawnItemKey = "orlen-drawn-item";

}  // namespace

std::string ShowsSettings::arrivalWords(const StreamingAvailabilityArrival& arrival,
                                        const std::vector<Channel>& visible) const {
    const auto& films = services_.store.queue.get().films;
    bool inQueue = false;
    // An arrival without a TMDB film id cannot be matched with the queue and counts as not queued.
    if (arrival.tmdbMovieID)
        if (auto it = films.find(*arrival.tmdbMovieID); it != films.end()) inQueue = it->second.inQueue;
    // These words must cover what `makeArrivalRow` shows. Adding a film, for instance, turns "Add"
    // into "In your queue"; the words then differ from those kept on the row, and the row is made
    // again.
    std::string words = ArrivalsStore::when(arrival.date(), services_.now(), services_.locale);
    for (const std::string& part :
         {ShowsSettingsText::titleWithYear(arrival.title, arrival.year),
          ShowsSettingsText::arrivalAccess(arrival, ArrivalsStore::onYourChannels(arrival, visible)),
          std::string(inQueue ? "In your queue" : "Add")})
        words += '\n' + part;
    return words;
}

void ShowsSettings::fillArrivals(Gtk::Box& slot) {
    const Palette& palette = context_.palette();
    if (!arrivalsSection_) {
        // Made once: each redraw keeps the rows and the other items that show
        // the same as before where they are, and makes the rest.
        arrivalsSection_ = vbox(8, "arrivals");
        slot.append(*arrivalsSection_);
    }
    // The old callback works on `pendingArrivals_`, `nextArrival_` and `lastArrival_`, which are
    // all set anew below.
    stopGrowingArrivals();
    // Rows from the section's top on that reach into the visible part are
    // made at once, the rest over the next frames.
    double room = visibleArrivalRoom();
    GtkBox* box = GTK_BOX(arrivalsSection_->gobj());
    // The items other than the rows, by name (the key card, with its field,
    // is made again each time).
    std::map<std::string, Gtk::Widget*> items;
    for (auto* w = arrivalsSection_->get_first_child(); w;) {
        // Taken before the checks, because `w` may be removed from the section in this step.
        auto* next = w->get_next_sibling();
        // The two keys tell the children apart: rows are left for `placeArrivalRows`, items with
        // remembered words go into the map, and a child with neither key is removed.
        if (!g_object_get_data(G_OBJECT(w->gobj()), drawnArrivalKey)) {
            if (g_object_get_data(G_OBJECT(w->gobj()), drawnItemKey))
                items.emplace(w->get_name(), w);
            else
                arrivalsSection_->remove(*w);
        }
        w = next;
    }
    // The item `name` showing `words`: the one the section holds, else made.
    auto item = [&](const std::string& name, const std::string& words, const std::function<Gtk::Widget*()>& make) {
        if (auto it = items.find(name); it != items.end()) {
            Gtk::Widget* was = it->second;
            // Taken out of the map whether it is kept or replaced, so that what remains there at
            // the end is what this fill did not ask for.
            items.erase(it);
            const auto* shown = static_cast<const std::string*>(g_object_get_data(G_OBJECT(was->gobj()), drawnItemKey));
            if (shown && *shown == words) return was;
            arrivalsSection_->remove(*was);
        }
        // The widget made must carry `name` as its own name, as the makers below see to, or the
        // next fill would not recognise it.
        Gtk::Widget* made = make();
        g_object_set_data_full(G_OBJECT(made->gobj()), drawnItemKey, new std::string(words),
                               [](gpointer data) { delete static_cast<std::string*>(data); });
        return made;
    };

    // The items before the rows, in order.
    std::vector<Gtk::Widget*> before;
    std::optional<std::string> updatedAt;
    if (const auto& at = services_.arrivals.fetchedAt.get()) {
        const auto instant =
            unicode::Instant(std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(*at * 1e9))));
        updatedAt = "Updated " + LocalDays().calendar().formatMediumDateShortTime(instant, services_.locale);
    }
    // The time is the only thing in the header that changes, so it alone serves as the words; ""
    // stands for a header without a time.
    before.push_back(item("shows-arrivals-header", updatedAt.value_or(""), [&] {
        auto* header = hbox(8, "shows-arrivals-header");
        auto* title = text("Films coming to your services", 13, false, "shows-arrivals-title");
        title->set_wrap(false);
        header->append(*title);
        header->append(*spacer(0));
        if (updatedAt) {
            auto* updated = text(*updatedAt, 12, true, "shows-arrivals-updated");
            updated->set_wrap(false);
            header->append(*updated);
        }
        return inset(header);
    }));

    const auto parts = ShowsSettingsText::keyParts(keyState(), replacingKey_);
    if (parts.entry) before.push_back(makeKeyCard());
    std::vector<StreamingAvailabilityArrival> list;
    if (parts.list) {
        list = services_.arrivals.upcoming();
        if (list.size() > ShowsSettingsText::arrivalRows) list.resize(ShowsSettingsText::arrivalRows);
        // Both texts go under the same item name, so when a look-up ends without a result the
        // second takes the place of the first.
        if (list.empty()) {
            const std::string note =
                services_.arrivals.fetching.get() ? ShowsSettingsText::lookingUp : ShowsSettingsText::noArrivals;
            before.push_back(item("shows-arrivals-empty", note,
                                  [&] { return inset(text(note, 12, true, "shows-arrivals-empty")); }));
        }
    }
    // The items after the rows, in order.
    std::vector<Gtk::Widget*> after;
    if (parts.list) {
        const std::string about = StreamingAvailability::attributionURL(context_.preferences);
        after.push_back(item("shows-arrivals-credit", about, [&] {
            auto* credit = hbox(4, "shows-arrivals-credit");
            credit->append(*text(StreamingAvailability::attribution, 12, true, "shows-arrivals-attribution"));
            auto* link = Gtk::make_managed<WebLink>(context_, "About the data", about, palette);
            link->set_name("shows-arrivals-about");
            credit->append(*link);
            return inset(credit);
        }));
    }
    if (parts.replace)
        after.push_back(item("shows-arrivals-replace", "", [&] {
            auto* replace = Gtk::make_managed<Gtk::Button>("Replace key");
            replace->set_name("shows-arrivals-replace");
            replace->set_halign(Gtk::Align::START);
            orlenLink(*replace, context_.appearance, palette, false);
            replace->signal_clicked().connect([this] { afterThisTurn([this] { replaceKey(); }); });
            return inset(replace);
        }));
    // A problem supplied by `render` takes precedence, and the store's own is shown only when
    // there is none.
    auto problem = services_.render.watchingProblem();
    if (!problem) problem = services_.arrivals.problem.get();
    if (problem)
        after.push_back(item("shows-arrivals-problem", *problem, [&] {
            auto* line = text(*problem, 12, true, "shows-arrivals-problem");
            TextStyles::apply(*line, 12, Pango::Weight::MEDIUM, palette.offline);
            return inset(line);
        }));
    // These are items of the last fill that are not wanted now, such as the problem line once the
    // problem has passed.
    for (auto& [name, w] : items) arrivalsSection_->remove(*w);

    // Puts `w` right after `previous` (first when none), moving it only when
    // it is elsewhere.
    auto place = [&](Gtk::Widget* w, GtkWidget* previous) {
        if (w->get_parent() != arrivalsSection_)
            gtk_box_insert_child_after(box, w->gobj(), previous);
        else if (gtk_widget_get_prev_sibling(w->gobj()) != previous)
            gtk_box_reorder_child_after(box, w->gobj(), previous);
    };
    GtkWidget* above = nullptr;
    for (auto* w : before) {
        // The rows start below the items kept above them (one made now has
        // no height yet and takes none off).
        if (std::isfinite(room) && w->get_parent() == arrivalsSection_)
            room -= w->get_height() + arrivalsSection_->get_spacing();
        place(w, above);
        above = w->gobj();
    }
    // Read once per fill and kept, so that rows compared or made on later frames go by the same
    // channels as the first ones.
    arrivalChannels_ = list.empty() ? std::vector<Channel>() : services_.visibleChannels();
    pendingArrivals_ = std::move(list);
    nextArrival_ = 0;
    // `before` is never empty, since the header is always put into it, so the rows have an item to
    // follow.
    lastArrival_ = before.back();
    placeArrivalRows(pendingArrivals_.size(), room);
    // The items after the rows go last, after any row still to be placed.
    std::set<GtkWidget*> tail;
    for (auto* w : after) tail.insert(w->gobj());
    GtkWidget* last = gtk_widget_get_last_child(GTK_WIDGET(box));
    while (last && tail.contains(last)) last = gtk_widget_get_prev_sibling(last);
    // `last` is by now the last child that is not one of these items: a row, or an item above the
    // rows when there are none. Rows made on later frames still land above these items, because
    // they are inserted after `lastArrival_`.
    for (auto* w : after) {
        place(w, last);
        last = w->gobj();
    }
}

// Places rows from `nextArrival_` on, behind `lastArrival_`, so each call continues where the one
// before stopped. A row that is kept costs nothing of `budget` but does use up `room`.
void ShowsSettings::placeArrivalRows(std::size_t budget, double room) {
    // The rows not placed yet (all after the row placed last), by name: one
    // for the same arrival showing the same words stays (moved into its place
    // when the order changed); the others are made while the budget lasts.
    std::map<std::string, Gtk::Widget*> drawn;
    for (auto* w = lastArrival_ ? lastArrival_->get_next_sibling() : arrivalsSection_->get_first_child(); w;
         w = w->get_next_sibling())
        if (g_object_get_data(G_OBJECT(w->gobj()), drawnArrivalKey)) drawn.emplace(w->get_name(), w);
    GtkBox* box = GTK_BOX(arrivalsSection_->gobj());
    auto after = [this] { return lastArrival_ ? lastArrival_->gobj() : nullptr; };
    const unsigned outer = filling_;
    filling_ = arrivalsPart;
    for (; nextArrival_ < pendingArrivals_.size(); ++nextArrival_) {
        const auto& a = pendingArrivals_[nextArrival_];
        DrawnArrival now{a, arrivalWords(a, arrivalChannels_)};
        Gtk::Widget* row = nullptr;
        if (auto it = drawn.find("shows-arrival-" + a.id()); it != drawn.end()) {
            const auto* was =
                static_cast<const DrawnArrival*>(g_object_get_data(G_OBJECT(it->second->gobj()), drawnArrivalKey));
            if (was && *was == now) {
                row = it->second;
                if (gtk_widget_get_prev_sibling(row->gobj()) != after())
                    gtk_box_reorder_child_after(box, row->gobj(), after());
            } else {
                arrivalsSection_->remove(*it->second);
            }
            // Kept or removed, the row is dealt with and must not be removed again with the
            // leftovers below.
            drawn.erase(it);
        }
        if (!row) {
            // Only the making of rows is limited. With a room of 150 and rows that take 58, the
            // room goes 150, 92, 34, -24, so three rows are made and the third runs past the edge.
            // Stopping here rather than skipping ahead keeps the rows in order.
            if (budget == 0 || room <= 0) break;
            --budget;
            row = makeArrivalRow(a, arrivalChannels_);
            g_object_set_data_full(G_OBJECT(row->gobj()), drawnArrivalKey, new DrawnArrival(std::move(now)),
                                   [](gpointer data) { delete static_cast<DrawnArrival*>(data); });
            gtk_box_insert_child_after(box, row->gobj(), after());
        }
        lastArrival_ = row;
        if (std::isfinite(room)) room -= arrivalRowHeight(*row);
    }
    filling_ = outer;
    // The rows no arrival still to come shows go.
    std::set<std::string> toCome;
    for (std::size_t i = nextArrival_; i < pendingArrivals_.size(); ++i)
        toCome.insert("shows-arrival-" + pendingArrivals_[i].id());
    // A drawn row whose arrival comes later in the list is left in place for a later call to find,
    // which spares making it again.
    for (auto& [name, w] : drawn)
        if (!toCome.contains(name)) arrivalsSection_->remove(*w);
    if (nextArrival_ < pendingArrivals_.size() && !arrivalsGrowing_)
        growOnFrames(*this, arrivalsGrowing_, [this] {
            // Later frames go by number alone, so the rows below the visible part are made too, a
            // batch at a time.
            placeArrivalRows(rowsPerFrame, std::numeric_limits<double>::infinity());
            return nextArrival_ < pendingArrivals_.size();
        });
}

double ShowsSettings::visibleArrivalRoom() const {
    const double all = std::numeric_limits<double>::infinity();
    const int height = get_height();
    // Without a layout there is nothing to measure against, and an infinite room leaves the budget
    // as the only limit.
    if (!arrivalsSection_ || !arrivalsSection_->get_mapped() || height <= 0) return all;
    // The section's top in the scroller's visible part (its own allocation,
    // from the last layout).
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t top;
    if (!gtk_widget_compute_point(const_cast<GtkWidget*>(GTK_WIDGET(arrivalsSection_->gobj())),
                                  const_cast<GtkWidget*>(GTK_WIDGET(gobj())), &origin, &top))
        return all;
    // In a pane 600 high a section that starts at 450 has a room of 150. One that starts at 900
    // has -300, and its new rows are all left to the frame ticks.
    return height - top.y;
}

double ShowsSettings::arrivalRowHeight(Gtk::Widget& row) {
    // Every row is as tall as the first one measured at the section's width
    // (the toolkit keeps the answer for the layout that follows).
    if (!arrivalRowHeight_ || arrivalRowWidth_ != arrivalsSection_->get_width()) {
        // The stored height holds for one width, so after a change of width the next row placed is
        // measured again.
        arrivalRowWidth_ = arrivalsSection_->get_width();
        int least = 0, natural = 0, baseline = -1;
        row.measure(Gtk::Orientation::VERTICAL, arrivalRowWidth_ > 0 ? arrivalRowWidth_ : -1, least, natural, baseline,
                    baseline);
        // The space after the row counts as part of it: a row 50 high with a spacing of 8 takes 58
        // from the room.
        arrivalRowHeight_ = natural + arrivalsSection_->get_spacing();
    }
    return *arrivalRowHeight_;
}

Gtk::Widget* ShowsSettings::makeKeyCard() {
    auto* box = vbox(6, "shows-key");
    card(*box, 8, 12);
    auto* line = hbox(8);
    auto* field = Gtk::make_managed<Gtk::PasswordEntry>();
    field->set_name("shows-key-field");
    field->set_hexpand(true);
    // The card is made anew at each fill of the section, so what was typed so far is put back from
    // `saKey_`.
    field->set_text(saKey_);
    settingsHint(*field, ShowsSettingsText::keyHint, context_.appearance);
    gtk_accessible_update_property(GTK_ACCESSIBLE(field->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   ShowsSettingsText::keyHint, -1);
    auto* save = small("Save", "shows-key-save");
    // Line breaks count as blank on top of what `trimmed` takes off, so a field that holds nothing
    // else leaves Save disabled.
    auto blank = [this] { return ShowsSettingsText::trimmed(saKey_).find_first_not_of("\r\n") == std::string::npos; };
    save->set_sensitive(!blank());
    field->signal_changed().connect([this, field, save, blank] {
        saKey_ = field->get_text();
        save->set_sensitive(!blank());
    });
    auto run = [this, field] {
        // Copied first, because emptying the field runs the change handler, which sets `saKey_` to
        // "". The copy is put back before `saveKey` reads it.
        const std::string typed = field->get_text();
        // Emptied at once, before the store has answered.
        field->set_text("");
        saKey_ = typed;
        saveKey();
    };
    // Return saves whatever the field holds (the toolkit's wrapper has no
    // slot for the password entry's own activate signal).
    using Run = std::function<void()>;
    // The connection owns a copy of `run` on the heap, and the destroy function frees it when the
    // closure goes, so the handler does not depend on this method's locals.
    g_signal_connect_data(
        field->gobj(), "activate", G_CALLBACK(+[](GtkPasswordEntry*, gpointer data) { (*static_cast<Run*>(data))(); }),
        new Run(run), +[](gpointer data, GClosure*) { delete static_cast<Run*>(data); }, GConnectFlags(0));
    save->signal_clicked().connect(run);
    line->append(*field);
    line->append(*save);
    box->append(*line);
    box->append(*text(ShowsSettingsText::keyExplanation, 12, true, "shows-key-help"));
    auto* get = Gtk::make_managed<WebLink>(context_, "Get a free key", ShowsSettingsText::keyPageURL(context_.preferences),
                                           context_.palette());
    get->set_name("shows-key-get");
    get->set_halign(Gtk::Align::START);
    box->append(*get);
    return box;
}

Gtk::Widget* ShowsSettings::makeArrivalRow(const StreamingAvailabilityArrival& arrival,
                                           const std::vector<Channel>& visible) {
    const auto& films = services_.store.queue.get().films;
    bool inQueue = false;
    if (arrival.tmdbMovieID)
        if (auto it = films.find(*arrival.tmdbMovieID); it != films.end()) inQueue = it->second.inQueue;
    auto* row = hbox(10);
    row->set_name("shows-arrival-" + arrival.id());
    card(*row, 6, 10);
    auto* day = text(ArrivalsStore::when(arrival.date(), services_.now(), services_.locale), 12, false,
                     "shows-arrival-day");
    TextStyles::apply(*day, 12, Pango::Weight::MEDIUM, context_.palette().textPrimary);
    oneLine(*day);
    // A fixed 96 together with a natural width of one character makes the days line up from row to
    // row; a longer text is cut with an ellipsis instead of pushing the title.
    day->set_size_request(96, -1);
    day->set_max_width_chars(1);
    day->set_valign(Gtk::Align::CENTER);
    row->append(*day);
    auto* words = vbox(2);
    words->set_valign(Gtk::Align::CENTER);
    words->set_hexpand(true);
    auto* title = text(ShowsSettingsText::titleWithYear(arrival.title, arrival.year), 12.5, false,
                       "shows-arrival-title");
    TextStyles::apply(*title, 12.5, Pango::Weight::SEMIBOLD, context_.palette().textPrimary);
    oneLine(*title);
    words->append(*title);
    auto* access = text(ShowsSettingsText::arrivalAccess(arrival, ArrivalsStore::onYourChannels(arrival, visible)), 12,
                        true, "shows-arrival-access");
    oneLine(*access);
    words->append(*access);
    row->append(*widthFirst(*words));
    TitleLinksMenu::Options links;
    links.palette = &context_.palette();
    auto* menu = Gtk::make_managed<TitleLinksMenu>(arrival.title, TitleLinks::Kind::film, arrival.tmdbMovieID,
                                                   arrival.imdbID, context_.popups, links);
    menu->set_valign(Gtk::Align::CENTER);
    row->append(*menu);
    auto* add = small(inQueue ? "In your queue" : "Add", "shows-arrival-add");
    // The queue goes by TMDB film id, so an arrival without one keeps a disabled button although
    // it reads "Add".
    add->set_sensitive(arrival.tmdbMovieID && !inQueue);
    add->signal_clicked().connect([this, arrival] { afterThisTurn([this, arrival] { addArrival(arrival); }); });
    row->append(*add);
    return row;
}

// ---- The release calendar ----

std::optional<std::string> ShowsSettings::calendarURL() const {
    // None when the store has no address for this host. Copying and subscribing then do nothing,
    // and the section shows its waiting text instead of the card.
    return services_.store.calendarURL(services_.hostName());
}

void ShowsSettings::copyCalendarLink() {
    if (auto url = calendarURL()) get_clipboard()->set_text(*url);
}

void ShowsSettings::subscribeCalendar() {
    const auto url = calendarURL();
    if (!url) return;
    // Stays false when no app takes the scheme, when the launch is refused and when it throws; all
    // three lead to the clipboard below.
    bool launched = false;
    if (auto app = Gio::AppInfo::get_default_for_uri_scheme("webcal")) {
        try {
            launched = app->launch_uri(*url);
        } catch (const Glib::Error&) {
            launched = false;
        }
    }
    if (launched) {
        // The notice of an earlier try goes as soon as an app has taken the link.
        calendarNotice_.reset();
    } else {
        // The clipboard gets the http form in place of the webcal one that could not be opened.
        // The notice is part of the calendar's words in `partWords`, so the rebuild below draws
        // the section again and shows it.
        get_clipboard()->set_text(ShowsSettingsText::httpForm(*url));
        calendarNotice_ = ShowsSettingsText::noCalendarApp;
    }
    rebuild();
}

Gtk::Widget* ShowsSettings::makeCalendarSection() {
    auto* section = vbox(8, "shows-calendar");
    section->append(*inset(text("Release calendar", 13, false, "shows-calendar-title")));
    // Read afresh at every drawing: the library server may have started sharing.
    const auto url = calendarURL();
    if (!url) {
        section->append(*inset(text(ShowsSettingsText::noCalendarYet, 12, true, "shows-calendar-waiting")));
        return section;
    }
    auto* row = hbox(8, "shows-calendar-card");
    card(*row, 8, 12);
    auto* address = text(services_.render.link(*url), 12, true, "shows-calendar-address");
    oneLine(*address);
    // Replaces the cut at the end that `oneLine` has set, so that both the start and the end of
    // the address stay readable.
    address->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    // The label's present attributes are taken and added to, because a fresh list would drop the
    // ones it already has.
    auto attributes = address->get_attributes();
    auto family = Pango::Attribute::create_attr_family("monospace");
    attributes.insert(family);
    address->set_attributes(attributes);
    address->set_hexpand(true);
    row->append(*address);
    auto* copy = small("Copy link", "shows-calendar-copy");
    copy->signal_clicked().connect([this] { copyCalendarLink(); });
    row->append(*copy);
    auto* subscribe = small("Subscribe", "shows-calendar-subscribe");
    subscribe->set_tooltip_text("Opens in your calendar app as a subscription");
    // Put off to a later turn because subscribing ends in a rebuild, which may take this button
    // away. Copying the link redraws nothing and runs in the click itself.
    subscribe->signal_clicked().connect([this] { afterThisTurn([this] { subscribeCalendar(); }); });
    row->append(*subscribe);
    section->append(*row);
    section->append(*inset(text(ShowsSettingsText::calendarExplanation, 12, true, "shows-calendar-help")));
    if (calendarNotice_) {
        auto* notice = text(*calendarNotice_, 12, true, "shows-calendar-notice");
        TextStyles::apply(*notice, 12, Pango::Weight::MEDIUM, context_.palette().textPrimary);
        section->append(*inset(notice));
    }
    return section;
}

}  // namespace orlen
