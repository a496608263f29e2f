/*
 * Builds a flat vector of text and episode lines from the show and lets a list view draw them
 * through recycled row widgets. Binding a row fills its widgets and ties its check button to
 * toggled(), which writes to the store, reads the progress back and sets the bound buttons from
 * it. The context menu takes the same way round through seenThrough(), and the store's republished
 * signal refreshes the buttons too. Binding, unbinding and refreshing share the records in bound_,
 * so a record has to go when its row is unbound.
 */
#include "Watching/EpisodeChecklist.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include <giomm/menu.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stylecontext.h>

#include "I18n/ZoneCalendar.hpp"
#include "MenuKit/PopoverMenuName.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"
#include "UpNext/EpisodeWhen.hpp"
#include "UpNext/ScheduledEpisode.hpp"
#include "Watching/FrameProbe.hpp"

namespace orlen {

namespace {

// Each selector carries `scope`, so the sheet leaves other widgets on the display alone. In
// `listview > row` the scope is joined to the row itself, because bindRow() puts the class on the
// toolkit's own row. scopeClass() passes an empty scope and uses the text only as input for a
// hash.
std::string cssFor(const Palette& p, const std::string& scope) {
    const std::string bg = p.background.cssHex(), fg = p.textPrimary.cssHex(), muted = p.textSecondary.cssHex();
    std::string css;
    css += scope + " { background: " + bg + "; color: " + fg + "; }\n";
    css += scope + " listview, listview > row" + scope + " { background: " + bg + "; color: " + fg +
           "; padding: 0; min-height: 0; }\n";
    css += scope + " .cl-title { font-size: 13px; font-weight: 600; }\n";
    css += scope + " .cl-hint { font-size: 11px; color: " + muted + "; }\n";
    css += scope + " .cl-season { font-size: 11px; font-weight: 600; color: " + muted + "; }\n";
    css += scope + " .cl-row, " + scope + " .cl-row label { font-size: 12px; color: " + fg + "; }\n";
    css += scope + " .cl-row label.cl-date { font-size: 10.5px; color: " + muted + "; }\n";
    return css;
}

}  // namespace

// One line of the list as drawn: a text line or an episode row.
class EpisodeChecklist::LineView : public Gtk::Box {
public:
    // Both forms, the text and the episode row, are built at once; bindRow() shows one and hides
    // the other. A recycled view can thus turn from a season header into an episode without new
    // widgets.
    LineView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
        set_margin_start(14);
        set_margin_end(14);
        text.set_xalign(0);
        text.set_wrap(true);
        text.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        append(text);
        row.set_spacing(8);
        row.add_css_class("cl-row");
        label.set_ellipsize(Pango::EllipsizeMode::END);
        label.set_single_line_mode(true);
        label.set_xalign(0);
        check.set_child(label);
        check.set_valign(Gtk::Align::CENTER);
        check.set_hexpand(true);
        check.set_halign(Gtk::Align::START);
        date.add_css_class("cl-date");
        date.set_valign(Gtk::Align::CENTER);
        row.append(check);
        row.append(date);
        append(row);
    }
    Gtk::Label text;
    Gtk::Box row{Gtk::Orientation::HORIZONTAL};
    Gtk::CheckButton check;
    Gtk::Label label;
    Gtk::Label date;
    // Connected only while the view is bound to an episode; showProgress() blocks it when it sets
    // the button itself.
    sigc::connection toggled;
    // Set while the view shows an episode. Text lines and unbound views have none, which makes the
    // right-click handler pass them by.
    std::optional<EpisodeKey> key;
};

// The record of one bound episode row, owned by bound_ through a raw pointer: made in bindRow(),
// deleted in unbindRow() or the destructor. It does not own the view, which is a widget of the
// list item.
struct EpisodeChecklist::Bound {
    LineView* view = nullptr;
};

std::string EpisodeChecklist::controlName(const EpisodeKey& key) {
    return "comingsoon.detail.seen." + std::to_string(key.season) + "." + std::to_string(key.number);
}

std::string EpisodeChecklist::throughTitle(const EpisodeKey& key) {
    return "Seen through S" + std::to_string(key.season) + " E" + std::to_string(key.number);
}

// The form for callers without a panel: time and locale come in as arguments and no calendar is
// kept between calls. The text is empty both when the show has no airing for the key and when the
// airing gives no scheduled episode.
std::string EpisodeChecklist::dateText(const FollowedShow& show, const EpisodeKey& key, double now,
                                       std::string_view locale) {
    const TVmazeAiring* airing = show.airing(key);
    if (!airing) return {};
    const auto episode = ScheduledEpisode::fromTVmaze(*airing);
    if (!episode) return {};
    return EpisodeWhen::when(*episode, airing->hasAired(now), now, locale);
}

std::vector<EpisodeChecklist::Line> EpisodeChecklist::lines(const FollowedShow& show) {
    std::vector<Line> out;
    out.push_back({Line::Kind::title, show.name, {}});
    out.push_back({Line::Kind::hint, hint, {}});
    // Without an episode list the panel consists of two lines, the title and the hint.
    if (!show.allEpisodes) return out;
    // The numbered episodes season by season, each season in the list's own
    // order; a repeated key names the first entry's episode, as a lookup would.
    std::map<std::int64_t, std::vector<const TVmazeAiring*>> seasons;
    // Entries without a number are left out, so the number can be read without a check further
    // down. The pointers refer into the show's own list and are used only within this call.
    for (const auto& airing : *show.allEpisodes)
        if (airing.number) seasons[airing.season].push_back(&airing);
    // The map runs through its keys in ascending order, which is what puts season 0 ahead of
    // season 1.
    for (const auto& [season, episodes] : seasons) {
        out.push_back({Line::Kind::season, season == 0 ? "Specials" : "Season " + std::to_string(season), {}});
        std::map<std::int64_t, const TVmazeAiring*> first;
        // emplace() leaves a number that is already there untouched, so the first entry wins. With
        // two entries numbered 5, named A and then B, both lines read "E5  A" and share one key.
        for (const TVmazeAiring* airing : episodes) first.emplace(*airing->number, airing);
        for (const TVmazeAiring* airing : episodes) {
            const EpisodeKey key{season, *airing->number};
            out.push_back({Line::Kind::episode, "E" + std::to_string(key.number) + "  " + first[key.number]->name, key});
        }
    }
    return out;
}

EpisodeChecklist::EpisodeChecklist(const FollowedShow& show, const Palette& palette, EpisodeTicks& store)
    : EpisodeChecklist(show, palette, store, Options{}) {}

// The panel keeps its own copy of the show but only references to the palette and the store, so
// those two must outlive it.
EpisodeChecklist::EpisodeChecklist(const FollowedShow& show, const Palette& palette, EpisodeTicks& store,
                                   Options options)
    : Glib::ObjectBase("OrlenEpisodeChecklist"),
      show_(show),
      palette_(palette),
      store_(store),
      options_(std::move(options)) {
    // Filled in before any row is bound, because shownDate() builds its calendar from this locale
    // once and then keeps it.
    if (options_.locale.empty()) options_.locale = unicode::ZoneCalendar::icuLocale("");
    lines_ = lines(show_);
    keys_ = show_.episodeKeys();
    progress_ = store_.ticks().progressFor(show_.tmdbID);

    set_size_request(width, height);
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_overlay_scrolling(false);
    add_css_class("orlen-checklist");
    // Needed before styled() and before the first row is set up, since both use the name.
    scope_ = scopeClass();
    add_css_class(scope_);
    // One sheet per palette on the display, installed at the first opening
    // and reaching only the widgets of this palette's class: a sheet of each
    // widget's own would make the toolkit style every row apart.
    styled();
    // Outside a window a widget reports the default display. Once realized it knows its real one,
    // which may still lack the sheet.
    signal_realize().connect([this] { styled(); });

    // The lines a panel can show come at once; the rest join the list after
    // the first frame (the list view makes rows for as many as two hundred
    // lines around the top, far more than the panel shows).
    std::vector<Glib::ustring> ids;
    // With 100 lines the model starts with 40 entries and addRest() adds the other 60. With 30
    // lines all are there at once and no map handler is connected.
    const std::size_t first = std::min(lines_.size(), firstScreen);
    for (std::size_t i = 0; i < first; ++i) ids.push_back(std::to_string(i));
    model_ = Gtk::StringList::create(ids);
    if (first < lines_.size())
        signal_map().connect([this] {
            // The panel can be mapped more than once; this keeps a second mapping from queueing
            // the same work while a step is pending or after the list is complete.
            if (painted_.connected() || rest_.connected() || model_->get_n_items() >= lines_.size()) return;
            painted_ = get_frame_clock()->signal_paint().connect([this] {
                // Good for one frame only, as the clock paints again and again. The idle step puts
                // the long insertion after that frame, and its false return ends the idle source.
                painted_.disconnect();
                rest_ = Glib::signal_idle().connect([this] {
                    addRest();
                    return false;
                });
            });
        });
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { setUpRow(item); });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { bindRow(item); });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { unbindRow(item); });
    list_ = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(model_), factory);
    list_->add_css_class(scope_);
    set_child(*list_);

    actions_ = Gio::SimpleActionGroup::create();
    // The action takes no parameter: the episode is the one openMenu() left in menuKey_. The menu
    // item reaches it as "checklist.through", the group's name plus the action's.
    actions_->add_action("through", [this] {
        if (menuKey_) seenThrough(*menuKey_);
    });
    insert_action_group("checklist", actions_);
    menu_ = std::make_unique<Gtk::PopoverMenu>();
    menu_->set_has_arrow(false);
    // A popover parented by hand must be unparented by hand as well, which is the task of
    // release_.
    menu_->set_parent(*this);

    // Ticks changed elsewhere arrive here. The progress has to be read anew first, because
    // showProgress() compares the buttons with progress_ and does not ask the store.
    changed_ = store_.republished().connect([this] {
        progress_ = store_.ticks().progressFor(show_.tmdbID);
        showProgress();
    });
}

// The connections go first, as their callbacks use members about to be destroyed. release_() is
// called while menu_ still exists, since its callback unparents the menu. Deleting the records
// does not delete the views they point at.
EpisodeChecklist::~EpisodeChecklist() {
    changed_.disconnect();
    painted_.disconnect();
    rest_.disconnect();
    release_();
    for (Bound* b : bound_) delete b;
}

// Inserts at the model's end and removes nothing, so lines already shown keep their positions.
// Starting from the model's own count means that a repeated call adds no line twice.
void EpisodeChecklist::addRest() {
    std::vector<Glib::ustring> ids;
    for (std::size_t i = model_->get_n_items(); i < lines_.size(); ++i) ids.push_back(std::to_string(i));
    model_->splice(model_->get_n_items(), 0, ids);
}

void EpisodeChecklist::styled() {
    // scope_ is the bare class name, as add_css_class() wants it; the dot makes it a selector.
    qx::QXDisplayStyle::install(get_display()->gobj(), scope_, [this] { return cssFor(palette_, "." + scope_); });
}

// Joins a dark or light word with a hash of the sheet's text. The sheet is made with an empty
// scope here because the scope is what is being worked out. Palettes of the same look whose three
// used colours agree get the same class.
std::string EpisodeChecklist::scopeClass() const {
    // Named after the palette's colours too: a sheet on the display stays, so
    // another palette of the same name gets a class (and a sheet) of its own.
    const std::string look = &palette_ == &Palette::dark() || palette_.name == Palette::dark().name ? "dark" : "light";
    const std::size_t colours = std::hash<std::string>{}(cssFor(palette_, ""));
    // Room for the 16 hex digits of a 64-bit hash and the closing null.
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016zx", colours);
    return "orlen-checklist-" + look + "-" + tag;
}

// Runs when the list needs a new row widget, not for each line. The click handler is therefore
// attached once and reads the view's key at the moment of the press, so it acts on the episode the
// recycled row shows by then.
void EpisodeChecklist::setUpRow(const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* view = Gtk::make_managed<LineView>();
    auto click = Gtk::GestureClick::create();
    click->set_button(3);
    click->signal_pressed().connect([this, view](int, double x, double y) {
        if (!view->key) return;
        double px = x, py = y;
        // The press is given in the row's coordinates, while the menu hangs from the panel and is
        // placed in the panel's.
        view->row.translate_coordinates(*this, x, y, px, py);
        openMenu(*view->key, px, py);
    });
    view->row.add_controller(click);
    // With the class on each of these widgets, the sheet's first rule gives them the panel's
    // background and text colour directly.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{view, &view->text, &view->row, &view->check,
                                                              &view->label, &view->date}) {
        w->add_css_class(scope_);
    }
    item->set_child(*view);
    item->set_activatable(false);
}

// Dresses a view for the line at the item's position. The view may come from another line, so
// whatever that one left has to be set or cleared here: classes, margins, visibility, text and
// key.
void EpisodeChecklist::bindRow(const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* view = dynamic_cast<LineView*>(item->get_child());
    if (!view) return;
    const auto position = item->get_position();
    // The position itself is the index into lines_; the strings in the model are not read.
    if (position >= lines_.size()) return;
    const Line& line = lines_[position];
    // The list's own row around the line, once: no padding of the theme's.
    if (auto* row = view->get_parent(); row && !row->has_css_class(scope_)) row->add_css_class(scope_);
    view->remove_css_class("cl-title");
    view->remove_css_class("cl-hint");
    view->remove_css_class("cl-season");
    view->text.remove_css_class("cl-title");
    view->text.remove_css_class("cl-hint");
    view->text.remove_css_class("cl-season");
    // The wider outer margins belong to the first and the last line rather than to the list, so
    // they scroll with the content.
    view->set_margin_top(line.kind == Line::Kind::title ? 14 : line.kind == Line::Kind::season ? 4 : 0);
    view->set_margin_bottom(position + 1 == lines_.size() ? 14 : 8);
    if (line.kind != Line::Kind::episode) {
        view->key.reset();
        view->row.set_visible(false);
        view->text.set_visible(true);
        view->text.set_text(line.text);
        view->text.add_css_class(line.kind == Line::Kind::title  ? "cl-title"
                                 : line.kind == Line::Kind::hint ? "cl-hint"
                                                                 : "cl-season");
        // A text line gets no record in bound_, so unbindRow() finding none is a normal case.
        return;
    }
    view->key = line.key;
    view->text.set_visible(false);
    view->row.set_visible(true);
    view->label.set_text(line.text);
    // Dates only for the rows on screen, in calendars made once per panel.
    view->date.set_text(shownDate(line.key));
    view->check.set_name(controlName(line.key));
    // Its label is a child of its own, which the toolkit does not read as the
    // button's name: a screen reader would read the type name instead.
    gtk_accessible_update_property(GTK_ACCESSIBLE(view->check.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   line.text.c_str(), -1);
    // Set before the signal is connected. The other way round, merely scrolling a seen episode
    // into view would count as a toggle and write a tick.
    view->check.set_active(progress_.isSeen(line.key));
    const EpisodeKey key = line.key;
    view->toggled = view->check.signal_toggled().connect([this, view, key] { toggled(key, view->check.get_active()); });
    if (options_.probe) options_.probe->record(controlName(key), view->check);
    auto* bound = new Bound{view};
    bound_.push_back(bound);
}

// Works as dateText() does, but builds the day and calendar helpers at the first dated row and
// reuses them for the panel's lifetime.
std::string EpisodeChecklist::shownDate(const EpisodeKey& key) {
    const TVmazeAiring* airing = show_.airing(key);
    if (!airing) return {};
    if (!days_) days_.emplace();
    if (!calendar_) calendar_.emplace(unicode::ZoneCalendar::host(options_.locale));
    const auto episode = ScheduledEpisode::fromTVmaze(*airing, *days_);
    if (!episode) return {};
    // One reading of the clock serves both the aired test and the text, so the two cannot disagree
    // at the moment of airing.
    const double now = store_.now();
    return EpisodeWhen::when(*episode, airing->hasAired(now), now, options_.locale, *calendar_);
}

// Undoes bindRow() before the view is used again. If the old connection stayed, setting the button
// for the next episode would record a tick for the previous one.
void EpisodeChecklist::unbindRow(const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* view = dynamic_cast<LineView*>(item->get_child());
    if (!view) return;
    view->toggled.disconnect();
    view->key.reset();
    auto found = std::find_if(bound_.begin(), bound_.end(), [view](Bound* b) { return b->view == view; });
    if (found != bound_.end()) {
        delete *found;
        bound_.erase(found);
    }
}

// Reaches only the rows bound now; the others take their state from progress_ when they are bound.
void EpisodeChecklist::showProgress() {
    for (Bound* b : bound_) {
        if (!b->view->key) continue;
        const bool seen = progress_.isSeen(*b->view->key);
        if (b->view->check.get_active() == seen) continue;
        // Without the block, set_active() would call toggled() and record a tick the user never
        // made. The earlier state is put back, so a connection that was already blocked stays
        // blocked.
        const auto blocked = b->view->toggled.blocked();
        b->view->toggled.block();
        b->view->check.set_active(seen);
        b->view->toggled.block(blocked);
    }
}

// If the user ticks an episode and the queue still says not seen, the button is active while
// isSeen() is false; showProgress() then clears it without writing a second tick.
void EpisodeChecklist::toggled(const EpisodeKey& key, bool seen) {
    store_.setEpisodeSeen(show_.tmdbID, key, seen);
    // The buttons follow the queue: one the ledger refused springs back.
    progress_ = store_.ticks().progressFor(show_.tmdbID);
    showProgress();
}

// One choice can change many episodes, so the whole progress is read again and not just the state
// of `key`.
void EpisodeChecklist::seenThrough(const EpisodeKey& key) {
    store_.markSeenThrough(show_.tmdbID, key, keys_);
    progress_ = store_.ticks().progressFor(show_.tmdbID);
    showProgress();
}

// The key is stored before the menu opens because the action reads it when chosen. The model is
// made anew each time since its text names the episode, for example "Seen through S2 E5".
void EpisodeChecklist::openMenu(const EpisodeKey& key, double x, double y) {
    menuKey_ = key;
    auto model = Gio::Menu::create();
    model->append(throughTitle(key), "checklist.through");
    menu_->set_menu_model(model);
    PopoverMenuName::set(*menu_, show_.name);
    // A rectangle of one pixel makes the menu point at the press itself; fractions are cut, so
    // 12.8 becomes 12.
    Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
    menu_->set_pointing_to(at);
    menu_->popup();
}

}  // namespace orlen
