/*
 * Shows followed shows and follow offers as a strip of cards, and turns clicks and menu picks into
 * calls on the store, the channel state and the settings. A store change, a wake from sleep, a new
 * palette or the turn of the day discards all children and builds them again. Cards wait in a
 * queue of closures: a first batch is made at once, the rest by a frame callback, and opening a
 * menu finishes the queue first. Menu picks run later from the main queue, because they can lead
 * to a rebuild that removes the card under the menu.
 */
#include "Watching/UpNextRow.hpp"

#include <map>

#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <giomm/simpleactiongroup.h>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TVmaze.hpp"
#include "MediaShell/TextStyle.hpp"
#include "MenuKit/PopoverMenuName.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "Platform/SystemSleep.hpp"
#include "UpNext/LocalDays.hpp"
#include "Settings/SettingsOpener.hpp"
#include "Settings/WebLink.hpp"
#include "UpNext/ChannelSearch.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "Watching/ScheduleCredit.hpp"
#include "Watching/UpNextCard.hpp"
#include "Watching/UpNextCardText.hpp"
#include "Watching/UpNextSymbol.hpp"

namespace orlen {

namespace {

// The label is managed, so the container it is appended to owns it. The name is the widget name
// that findNamed() compares.
Gtk::Label* text(const std::string& words, double size, Pango::Weight weight, const RGB& color, const char* name) {
    auto* l = Gtk::make_managed<Gtk::Label>(words);
    l->set_name(name);
    l->set_xalign(0);
    TextStyles::apply(*l, size, weight, color);
    return l;
}

// The provider goes on this widget's own context and not on the display, so a broad selector such
// as `button` does not restyle the application's other buttons.
void styleOwn(Gtk::Widget& widget, const std::string& css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Depth first, with the root itself tested before its children; the first match wins and null
// means no match. Card names carry the show's or offer's id, which is what lets a menu find its
// card again.
Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
    if (std::string(root.get_name()) == name) return &root;
    for (auto* c = root.get_first_child(); c; c = c->get_next_sibling())
        if (auto* found = findNamed(*c, name)) return found;
    return nullptr;
}

// The offer's box: `surface` inside a dashed line (5 on, 4 off) on a 12-point radius.
class DashedBox : public Gtk::Box {
public:
    DashedBox(const RGB& fill, const RGB& line)
        : Glib::ObjectBase("OrlenUpNextDashedBox"), Gtk::Box(Gtk::Orientation::VERTICAL, 8), fill_(fill), line_(line) {}

protected:
    // The fill and the line are drawn before the base class draws the children; the other way
    // round the fill would cover them.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const double w = get_width(), h = get_height();
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
        // A line one unit wide is centred on its path, so half a unit of inset keeps it inside the
        // box: at width 160 the path runs from 0.5 to 159.5 and the line covers 0 to 160.
        const double r = 12, inset = 0.5;
        upNextRoundedPath(cr, inset, inset, w - 2 * inset, h - 2 * inset, r);
        cairo_set_source_rgb(cr, fill_.r, fill_.g, fill_.b);
        // Keeps the path for the dashed stroke below; a plain fill would clear it.
        cairo_fill_preserve(cr);
        const double dashes[] = {5, 4};
        cairo_set_dash(cr, dashes, 2, 0);
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgba(cr, line_.r, line_.g, line_.b, 0.3);
        cairo_stroke(cr);
        // The context belongs to the caller. Releasing it ends the drawing, which has to happen
        // before the children are added to the same snapshot.
        cairo_destroy(cr);
        Gtk::Box::snapshot_vfunc(snapshot);
    }

private:
    RGB fill_, line_;
};

// The application's own "checkmark" symbol as a menu icon.
Glib::RefPtr<Gio::Icon> checkmark() {
    // g_bytes_new copies the text, so the icon does not depend on the view's storage. The icon
    // holds its own reference to the bytes, and ours is dropped.
    const std::string_view svg = qx::QXSymbol::svg("checkmark");
    GBytes* bytes = g_bytes_new(svg.data(), svg.size());
    GIcon* icon = g_bytes_icon_new(bytes);
    g_bytes_unref(bytes);
    return Glib::wrap(icon);  // takes the reference
}

}  // namespace

UpNextRow::UpNextRow(Services services, const Palette& palette)
    : Glib::ObjectBase("OrlenUpNextRow"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      services_(std::move(services)),
      palette_(palette) {
    set_name("upnext-row");
    set_halign(Gtk::Align::FILL);
    // A change noted before the row was made is already in it.
    storeChanged_ = services_.store.changed.connect([this] {
        if (services_.store.changeCount() != builtAt_) rebuild();
    });
    // The day may have turned during sleep, so a wake both redraws the day words and sets the
    // midnight timer anew from the current time. The flag is captured by copy and can be read even
    // once the row is gone.
    sleep_ = std::make_unique<SystemSleep>(services_.systemBus, [this, alive = alive_](bool goingToSleep) {
        if (!goingToSleep && *alive) {
            rebuild();
            armMidnight();
        }
    });
    rebuild();
    armMidnight();
}

// Each firing rebuilds the row and arms the next one, so the day words keep up while the row stays
// open.
void UpNextRow::armMidnight() {
    const LocalDays local;
    const double now = services_.now();
    const auto today = local.startOf(now);
    // The next day comes from the calendar and not from adding 86400 seconds, as a day with a
    // clock change is shorter or longer. With midnight 600 seconds away the wait is 601; when the
    // day cannot be worked out, the row tries again in an hour.
    const auto next = today ? local.addDays(*today, 1) : std::nullopt;
    // A second past midnight, so that the day words have turned.
    const double wait = next && *next > now ? *next - now + 1 : 3600;
    midnight_ = MainQueue::after(wait, [this, alive = alive_] {
        if (!*alive) return;
        rebuild();
        armMidnight();
    });
}

// The flag is cleared first: timers, posted work and store replies hold copies of it and return
// without touching the row once it reads false.
UpNextRow::~UpNextRow() {
    *alive_ = false;
    anchorGone_.disconnect();
    // Destroyed with its toolkit widget, the row has no widget left to ask:
    // the toolkit drops that widget's tick callbacks itself.
    if (gobj())
        stopGrowing();
    else
        growing_.reset();
    storeChanged_.disconnect();
    sleep_.reset();
    // A popover attached with set_parent() must be detached before the widget it hangs on goes
    // away, so an open menu is taken down here and not left to the members' own destruction.
    closeMenu();
}

// An equal palette returns early, since a rebuild would close an open menu and make every card
// again for nothing.
void UpNextRow::setPalette(const Palette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    rebuild();
}

// Makes at most `count` further cards, in queue order, and stops at the end of the queue. `next_`
// marks the first card not yet made, so each closure runs once. `strip_` must be set whenever
// cards are still waiting.
void UpNextRow::grow(std::size_t count) {
    for (; count > 0 && next_ < pending_.size(); --count, ++next_) strip_->append(*pending_[next_]());
}

// Asking for the full queue length is enough at any point: with 10 of 30 cards made, the loop
// stops after the other 20. In an empty row the queue is empty too, so the null `strip_` is not
// used.
void UpNextRow::finishStrip() {
    grow(pending_.size());
    stopGrowing();
}

// The id is cleared before the removal, so a second call finds nothing to remove.
void UpNextRow::stopGrowing() {
    if (!growing_) return;
    const guint tick = *growing_;
    growing_.reset();
    remove_tick_callback(tick);
}

// The order matters: the menu hangs on a card and the frame callback appends to the strip, so both
// are stopped before the children are removed. The queue is emptied as well, because its closures
// hold the previous shows and style sheet.
void UpNextRow::rebuild() {
    ++rebuilds_;
    // Lets the store's handler tell a change already drawn here from a new one.
    builtAt_ = services_.store.changeCount();
    closeMenu();
    stopGrowing();
    pending_.clear();
    next_ = 0;
    strip_ = nullptr;
    while (auto* child = get_first_child()) remove(*child);
    const auto& shows = services_.store.shows.get();
    const auto& offers = services_.store.offers.get();
    // Offers alone are enough to show the row. With neither shows nor offers it is hidden and not
    // even the header is made.
    set_visible(!shows.empty() || !offers.empty());
    if (shows.empty() && offers.empty()) return;
    append(*makeHeader());

    const double now = services_.now();
    const auto images = TMDB::Endpoints::configured(services_.defaults).image;
    // One reading of the catalogue and one style sheet for the whole strip.
    std::map<std::string, Channel> known;
    for (const auto& c : ChannelCatalog::builtin()) known.emplace(c.id, c);
    // emplace() keeps the entry already there, so a built-in channel wins over a custom one with
    // the same id.
    for (auto& c : CustomChannels::all(services_.defaults)) known.emplace(c.id, std::move(c));
    // Returns a copy, because the queued cards outlive the `known` map.
    auto channelOf = [&known](const std::string& id) -> std::optional<Channel> {
        auto it = known.find(id);
        return it == known.end() ? std::nullopt : std::optional<Channel>(it->second);
    };
    auto look = Gtk::CssProvider::create();
    look->load_from_data(UpNextCard::css(palette_));
    auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    strip->set_name("upnext-strip");
    strip->set_valign(Gtk::Align::START);
    strip->set_margin_top(6);
    strip->set_margin_bottom(6);
    strip->set_margin_start(2);
    strip->set_margin_end(2);
    // The cards a screen can show come at once; the rest follow over the next frames.
    for (const auto& show : services_.store.ordered()) {
        // Some of these closures run frames later, when the locals here are gone, so they capture
        // by value; only the row itself is reached through `this`. All cards share one `now`, so
        // those made late use the same moment as the first ones.
        pending_.push_back([this, show, channel = channelOf(show.channelID), now, look,
                            poster = UpNextCard::posterURL(show.posterPath, images)]() -> Gtk::Widget* {
            auto* card = Gtk::make_managed<UpNextCard>(show, channel, palette_, cardWidth, now, services_.locale,
                                                       services_.artwork, poster, look);
            card->set_name("upnext-card-" + std::to_string(show.tmdbID));
            card->set_tooltip_text(UpNextCardText::helpText(show, channel, now, services_.locale));
            card->signal_clicked().connect([this, show] { click(show); });
            auto secondary = Gtk::GestureClick::create();
            secondary->set_button(GDK_BUTTON_SECONDARY);
            // Only the id is kept: the menu looks the show up again when it opens and so reflects
            // the store at that moment.
            secondary->signal_pressed().connect([this, id = show.tmdbID](int, double, double) { openShowMenu(id); });
            card->add_controller(secondary);
            return card;
        });
    }
    // Offers queue behind the shows and so stand at the end of the strip.
    for (const auto& offer : offers)
        pending_.push_back([this, offer, channel = channelOf(offer.channelID)] { return makeOfferCard(offer, channel); });
    // grow() appends through `strip_`, so it is set before the first batch.
    strip_ = strip;
    grow(firstScreen);
    // No callback is registered when the first batch held everything. Otherwise it answers true
    // while cards remain, which keeps it running on each frame.
    if (next_ < pending_.size())
        growing_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            grow(perFrame);
            if (next_ < pending_.size()) return true;
            growing_.reset();  // the toolkit drops the callback as it answers false
            return false;
        });
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_name("upnext-scroller");
    // EXTERNAL lets the strip be wider than the row without a visible scroll bar; NEVER rules out
    // vertical scrolling, so the height has to come from the cards.
    scroller->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    scroller->set_overlay_scrolling(true);
    styleOwn(*scroller, "scrolledwindow scrollbar { opacity: 0; min-height: 0; }");
    scroller->set_propagate_natural_height(true);
    scroller->set_child(*strip);
    append(*scroller);
    // The credit depends on followed shows as well as on the source in use: a row of offers alone
    // carries none.
    if (!shows.empty() && services_.store.usesTVmaze()) append(*makeCredit());
}

Gtk::Widget* UpNextRow::makeHeader() {
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->set_name("upnext-header");
    header->set_valign(Gtk::Align::BASELINE);
    auto* title = text("Up Next", 20, Pango::Weight::SEMIBOLD, palette_.textPrimary, "upnext-title");
    title->set_valign(Gtk::Align::BASELINE);
    header->append(*title);
    // A refresh in progress takes the place of the last problem, so the spinner and the message
    // never show together.
    if (services_.store.refreshing.get()) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->set_name("upnext-spinner");
        spinner->set_margin_start(4);
        spinner->start();
        header->append(*spinner);
    } else if (const auto& problem = services_.store.problem.get()) {
        auto* line = text(*problem, 11, Pango::Weight::NORMAL, palette_.textSecondary, "upnext-problem");
        // One line with an ellipsis lets a long message shrink, so that it does not wrap or crowd
        // out the follow button.
        line->set_single_line_mode(true);
        line->set_ellipsize(Pango::EllipsizeMode::END);
        line->set_valign(Gtk::Align::BASELINE);
        header->append(*line);
    }
    // An empty box that takes the spare width and so pushes the follow button to the far end.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    header->append(*space);

    auto* follow = Gtk::make_managed<Gtk::Button>();
    follow->set_name("upnext-follow");
    follow->set_has_frame(false);
    follow->set_tooltip_text(followHelp);
    follow->set_valign(Gtk::Align::CENTER);
    styleOwn(*follow, "button { border-radius: 999px; padding: 5px 10px; min-height: 0; background-color: " +
                          palette_.surface.cssHex() + "; box-shadow: inset 0 0 0 1px " +
                          palette_.textSecondary.cssRGBA(0.25) + "; }");
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    inside->append(*Gtk::make_managed<UpNextSymbol>("heart", 12, palette_.textPrimary));
    inside->append(*text("Follow a show", 12, Pango::Weight::MEDIUM, palette_.textPrimary, "upnext-follow-title"));
    follow->set_child(*inside);
    // A button with a child of its own is not read by that child's text.
    gtk_accessible_update_property(GTK_ACCESSIBLE(follow->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Follow a show", -1);
    follow->signal_clicked().connect([this] { followShow(); });
    header->append(*follow);
    return header;
}

// Built by hand as a box and not as a button: only the inner button accepts the offer, and a
// secondary click anywhere on the card opens its menu.
Gtk::Widget* UpNextRow::makeOfferCard(const FollowOffer& offer, const std::optional<Channel>& channel) {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    card->set_name("upnext-offer-" + offer.id());
    card->set_size_request(static_cast<int>(cardWidth), -1);
    card->set_valign(Gtk::Align::START);

    auto* box = Gtk::make_managed<DashedBox>(palette_.surface, palette_.textSecondary);
    box->set_name("upnext-offer-box");
    // Two to three, the shape of a poster: a width of 150 gives a height of 225.
    box->set_size_request(static_cast<int>(cardWidth), static_cast<int>(cardWidth * 1.5));
    auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    middle->set_vexpand(true);
    middle->set_valign(Gtk::Align::CENTER);
    middle->set_halign(Gtk::Align::CENTER);
    auto* symbol = Gtk::make_managed<UpNextSymbol>("sparkles.tv", 26, palette_.textSecondary);
    symbol->set_halign(Gtk::Align::CENTER);
    middle->append(*symbol);
    auto* days = text("Seen on " + std::to_string(offer.days) + " days", 11, Pango::Weight::NORMAL,
                      palette_.textSecondary, "upnext-offer-days");
    days->set_halign(Gtk::Align::CENTER);
    middle->append(*days);
    auto* accept = Gtk::make_managed<Gtk::Button>();
    accept->set_name("upnext-offer-accept");
    accept->add_css_class("flat");
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    inside->append(*Gtk::make_managed<UpNextSymbol>("heart", 11, palette_.textPrimary));
    inside->append(*text("Follow this?", 11, Pango::Weight::NORMAL, palette_.textPrimary, "upnext-offer-accept-title"));
    accept->set_child(*inside);
    gtk_accessible_update_property(GTK_ACCESSIBLE(accept->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Follow this?", -1);
    styleOwn(*accept, "button { padding: 2px 8px; min-height: 0; border-radius: 6px; background-color: " +
                          palette_.background.cssHex() + "; box-shadow: inset 0 0 0 1px " +
                          palette_.textSecondary.cssRGBA(0.3) + "; }");
    // The local button named `accept` hides the method, hence `this->`. The offer is captured by
    // copy, as the reference passed in need not last until the click.
    accept->signal_clicked().connect([this, offer] { this->accept(offer); });
    middle->append(*accept);
    box->append(*middle);
    card->append(*box);

    auto* title = text(offer.title, 13, Pango::Weight::SEMIBOLD, palette_.textPrimary, "upnext-offer-title");
    title->set_wrap(true);
    title->set_lines(2);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    // A natural width of one character keeps a long title from widening the card. The label still
    // gets the card's width, wraps there and is cut with an ellipsis after two lines.
    title->set_max_width_chars(1);
    title->set_hexpand(false);
    card->append(*title);
    if (channel)
        card->append(*text(channel->name, 11, Pango::Weight::NORMAL, palette_.textSecondary, "upnext-offer-channel"));

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this, id = offer.id()](int, double, double) { openOfferMenu(id); });
    card->add_controller(secondary);
    return card;
}

Gtk::Widget* UpNextRow::makeCredit() { return ScheduleCredit::make(services_.links, palette_, services_.defaults); }

// Channels that have a parent are left out, except the one the show is on now, so the menu can
// still list and tick the current channel. Built-in channels come before custom ones.
std::vector<Channel> UpNextRow::watchedOnChannels(const FollowedShow& show, const Defaults& defaults) {
    std::vector<Channel> out;
    auto keep = [&](const Channel& c) {
        if (!c.parentID || c.id == show.channelID) out.push_back(c);
    };
    for (const auto& c : ChannelCatalog::builtin()) keep(c);
    for (const auto& c : CustomChannels::all(defaults)) keep(c);
    return out;
}

// The channel is read from the catalogue at the time of the click; if it no longer exists, the
// click does nothing.
void UpNextRow::click(const FollowedShow& show) {
    auto channel = ChannelCatalog::channel(show.channelID, services_.defaults);
    if (!channel) return;
    std::optional<Channel> parent;
    // A hub's parent supplies the other host that clickTarget() accepts for the show's last page.
    if (channel->parentID) parent = ChannelCatalog::channel(*channel->parentID, services_.defaults);
    const auto sites = ChannelSearch::configuredSites(services_.defaults);
    // The address first: the page shown for the channel loads it once.
    services_.state.pendingURL = UpNextCardText::clickTarget(show, *channel, parent, sites);
    services_.state.open(*channel);
}

void UpNextRow::accept(const FollowOffer& offer) {
    // The answer may come after the row is gone, hence the flag, and the title is copied for the
    // same reason. When the offer did not lead to a follow, the settings open with a search for
    // that title, so the user can pick the show there.
    services_.store.accept(offer, [this, alive = alive_, title = offer.title](bool followed) {
        if (followed || !*alive) return;
        services_.settings.openSettingsSearching("shows", title);
    });
}

void UpNextRow::followShow() { services_.settings.openSettings(std::string("shows")); }

void UpNextRow::afterMenu(std::function<void()> work) {
    // After the menu has closed: the store's change rebuilds the cards the menu points at.
    MainQueue::post([work = std::move(work), alive = alive_] {
        if (*alive) work();
    });
}

// Both the show and its card are looked up by id; if either is missing, no menu opens.
void UpNextRow::openShowMenu(std::int64_t tmdbID) {
    const auto& shows = services_.store.shows.get();
    auto it = std::find_if(shows.begin(), shows.end(), [&](const FollowedShow& s) { return s.tmdbID == tmdbID; });
    Gtk::Widget* anchor = anchorNamed("upnext-card-" + std::to_string(tmdbID));
    if (it == shows.end() || !anchor) return;
    const FollowedShow show = *it;
    const double now = services_.now();
    auto channel = ChannelCatalog::channel(show.channelID, services_.defaults);
    auto model = Gio::Menu::create();
    auto actions = Gio::SimpleActionGroup::create();
    UpNextLedgerStore& store = services_.store;
    // The item is offered only while an aired episode is unseen and can be named.
    if (show.hasUnwatchedAired(now))
        if (auto latest = show.latestAired(now)) {
            model->append("Mark " + latest->code() + " as watched", "upnext.mark");
            actions->add_action("mark", [this, &store, id = show.tmdbID] { afterMenu([&store, id] { store.markCaughtUp(id); }); });
        }
    auto watchedOn = Gio::Menu::create();
    // One action serves every channel in the submenu: each item carries its channel id as the
    // string target, and the handler receives that id as its parameter.
    auto move = actions->add_action_with_parameter("move", Glib::VARIANT_TYPE_STRING,
                                                   [this, &store, id = show.tmdbID](const Glib::VariantBase& v) {
        const std::string to = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(v).get();
        afterMenu([&store, id, to] { store.setChannel(id, to); });
    });
    for (const auto& c : watchedOnChannels(show, services_.defaults)) {
        auto item = Gio::MenuItem::create(c.name, "");
        item->set_action_and_target("upnext.move", Glib::Variant<Glib::ustring>::create(c.id));
        if (c.id == show.channelID) item->set_icon(checkmark());
        watchedOn->append_item(item);
    }
    model->append_submenu("Watched on", watchedOn);
    // "Open" needs a channel that still exists. The submenu above does not, so a show whose
    // channel is gone can still be moved to another.
    if (channel) {
        model->append("Open " + channel->name, "upnext.open");
        actions->add_action("open", [this, c = *channel] { afterMenu([this, c] { services_.state.open(c); }); });
    }
    auto last = Gio::Menu::create();
    auto stop = Gio::MenuItem::create("Stop following", "upnext.stop");
    // The "custom" attribute reserves a place in the popover under the id "stop", where showMenu()
    // puts the button made below. The two ids must match, or the button has no place to go. A
    // widget of its own is what allows the failure colour.
    stop->set_attribute_value("custom", Glib::Variant<Glib::ustring>::create("stop"));
    last->append_item(stop);
    model->append_section(last);
    actions->add_action("stop", [this, &store, id = show.tmdbID] { afterMenu([&store, id] { store.unfollow(id); }); });
    auto* destructive = Gtk::make_managed<Gtk::Button>();
    destructive->set_name("upnext-stop");
    destructive->set_has_frame(false);
    destructive->set_halign(Gtk::Align::FILL);
    auto* words = text("Stop following", 11, Pango::Weight::NORMAL, palette_.failureText, "upnext-stop-title");
    destructive->set_child(*words);
    // The button triggers the same "stop" action by name, resolved through the group that
    // showMenu() attaches to the menu.
    destructive->set_action_name("upnext.stop");
    showMenu(model, actions, *anchor, destructive, show.name);
}

void UpNextRow::openOfferMenu(const std::string& offerID) {
    const auto& offers = services_.store.offers.get();
    auto it = std::find_if(offers.begin(), offers.end(), [&](const FollowOffer& o) { return o.id() == offerID; });
    Gtk::Widget* anchor = anchorNamed("upnext-offer-" + offerID);
    if (it == offers.end() || !anchor) return;
    auto model = Gio::Menu::create();
    model->append("Not this one", "upnext.dismiss");
    auto actions = Gio::SimpleActionGroup::create();
    UpNextLedgerStore& store = services_.store;
    // The whole offer is copied into the action, so the later dismissal does not rely on `it`,
    // which points into the store's list.
    actions->add_action("dismiss", [this, &store, offer = *it] { afterMenu([&store, offer] { store.dismissOffer(offer); }); });
    showMenu(model, actions, *anchor, nullptr, it->title);
}

// The wanted card may still be waiting in the queue, so the strip is completed before the search.
// A card outside any window is refused, as a popover needs a rooted parent to appear.
Gtk::Widget* UpNextRow::anchorNamed(const std::string& name) {
    finishStrip();
    auto* found = findNamed(*this, name);
    return found && found->get_root() ? found : nullptr;
}

void UpNextRow::showMenu(const Glib::RefPtr<Gio::MenuModel>& model, const Glib::RefPtr<Gio::ActionGroup>& actions,
                         Gtk::Widget& anchor, Gtk::Widget* destructive, const std::string& owner) {
    // At most one menu exists at a time; the previous one is detached before `menu_` is replaced.
    closeMenu();
    menu_ = std::make_unique<Gtk::PopoverMenu>(model);
    menu_->set_name("upnext-menu");
    PopoverMenuName::set(*menu_, owner);
    // The prefix given here must match the "upnext." in the action names, or the items stay
    // disabled.
    menu_->insert_action_group("upnext", actions);
    if (destructive) menu_->add_child(*destructive, "stop");
    menu_->set_has_arrow(false);
    menu_->set_parent(anchor);
    // If the card is destroyed under an open menu, the menu is detached first. closeMenu() drops
    // this connection again, so it never outlasts its menu.
    anchorGone_ = anchor.signal_destroy().connect([this] { closeMenu(); });
    menu_->popup();
}

// Can be called with no menu open: it then only drops the connection to the card.
void UpNextRow::closeMenu() {
    anchorGone_.disconnect();
    if (!menu_) return;
    menu_->popdown();
    menu_->unparent();
    // The call may come from a signal of the menu's own card, so the popover is not destroyed on
    // the spot. The empty task owns it and frees it on a later turn of the main queue, while
    // `menu_` is already null.
    MainQueue::post([menu = std::shared_ptr<Gtk::PopoverMenu>(menu_.release())] {});
}

}  // namespace orlen
