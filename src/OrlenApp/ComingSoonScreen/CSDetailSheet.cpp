/*
 * The window that shows one item of the Coming Soon screen in full: a film, a show or a day. The
 * frame, with "Done" and a scroller, is built once; refill() then makes the whole page anew
 * through content(), which looks the item up in the model by its id. Changes to the feed or to the
 * followed shows only set a flag, and the next `changed` signal turns that into one refill.
 * Closing runs through the model: dismiss() clears its detail, and whoever watches the detail
 * takes the window down.
 */
#include "ComingSoonScreen/CSDetailSheet.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/separator.h>

#include "ComingSoon/ComingSoonImages.hpp"
#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSLazyColumn.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "Watching/EpisodeChecklist.hpp"

namespace orlen {

namespace {
using W = CSText::Weight;

// A column fills the width it is given, while line() below keeps to its content at the leading
// edge.
Gtk::Box* column(int spacing) {
    auto* b = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    b->set_halign(Gtk::Align::FILL);
    return b;
}

Gtk::Box* line(int spacing) {
    auto* b = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    b->set_halign(Gtk::Align::START);
    return b;
}

Gtk::Label* text(const std::string& t, double size, W weight, const RGB& color, int lines = 0) {
    auto* l = CSText::make(t, {size, weight, color, lines});
    // Keeps a label narrower than its column at the leading edge instead of centred.
    l->set_halign(Gtk::Align::START);
    return l;
}

// Stands in for a film or show whose id the model no longer finds, for instance after the feed
// changed while the sheet was open.
Gtk::Widget* gone(const CSContext& c) { return text(CSDetailSheet::goneText, 13, W::regular, c.palette.textSecondary); }
}  // namespace

// `context` is kept for every later refill, so the services and the channel state it refers to
// must outlive the sheet. `over` may be null, and the window then has no parent to stay above.
CSDetailSheet::CSDetailSheet(ComingSoonModel::Detail detail, const CSContext& context, Gtk::Window* over)
    : Glib::ObjectBase("OrlenCSDetailSheet"), context_(context), detail_(std::move(detail)) {
    set_name("comingsoon-detail");
    set_title("Coming Soon");
    set_modal(true);
    if (over) set_transient_for(*over);
    set_default_size(width, height);
    set_size_request(width, height);
    set_resizable(false);
    const auto& p = context_.palette;

    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->set_margin_top(14);
    header->set_margin_start(14);
    header->set_margin_end(14);
    auto* space = Gtk::make_managed<Gtk::Box>();
    // The empty box takes all spare width and so pushes "Done" to the trailing edge.
    space->set_hexpand(true);
    header->append(*space);
    auto* done = Gtk::make_managed<Gtk::Button>("Done");
    csID(*done, "comingsoon.detail.done", context_.press());
    done->signal_clicked().connect([this] { dismiss(); });
    header->append(*done);
    top->append(*header);

    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_name("comingsoon-detail-scroll");
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The header keeps its own height and the scroller gets the rest of the fixed window.
    scroller_->set_vexpand(true);
    top->append(*scroller_);
    CSShape::Look ground;
    ground.fill = p.background;
    set_child(*Gtk::make_managed<CSShape>(ground, top));

    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees Escape before the focused widget, which could otherwise
    // use it up. Other keys return false and travel on.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            dismiss();
            return true;
        },
        false);
    add_controller(keys);
    signal_close_request().connect(
        [this] {
            // The window manager's close takes the same way as "Done". Returning true keeps GTK
            // from its default handler, which would destroy the window while its owner still holds
            // it.
            dismiss();
            return true;  // the presenter closes it when the detail is none
        },
        false);

    auto& model = context_.model();
    // Only notes that something moved. Several sets before one `changed` cost a single refill, and
    // a `changed` that touched neither the feed nor the followed shows costs none.
    auto dirty = [this](const auto&) { dirty_ = true; };
    bag_.push_back(model.feed.willSet.connect(dirty));
    bag_.push_back(context_.services.up.shows.willSet.connect(dirty));
    auto changed = [this] {
        // The flag is cleared before the refill, so a change arriving during it is kept for the
        // next `changed`.
        if (std::exchange(dirty_, false)) refill();
    };
    bag_.push_back(model.changed.connect(changed));
    bag_.push_back(context_.services.up.changed.connect(changed));
    // The first fill; it needs scroller_ and so comes after the frame is built.
    refill();
}

CSDetailSheet::~CSDetailSheet() {
    // The handlers capture `this`, and the model and the store live on after the sheet, so the
    // connections must not outlast it.
    for (auto& c : bag_) c.disconnect();
}

// Writes the model and leaves the window alone. CSDetailPresenter sees the detail become none,
// hides the sheet at once and frees it later from the main queue, so a handler of the sheet may
// call this and still return.
void CSDetailSheet::dismiss() { context_.model().detail = std::nullopt; }

void CSDetailSheet::show(const ComingSoonModel::Detail& detail) {
    // The same item again keeps its page and its scroll position.
    if (detail == detail_) return;
    detail_ = detail;
    refill();
    // Another item starts at its top rather than where the last one was left.
    if (auto adj = scroller_->get_vadjustment()) adj->set_value(0);
}

// Replaces the page as a whole. Setting the scroller's child drops the old page with its buttons,
// so no pointer to a widget of a page should be kept across a refill.
void CSDetailSheet::refill() {
    ++refills_;
    auto* page = column(14);
    page->set_margin(18);
    page->set_valign(Gtk::Align::START);
    page->append(*content(detail_, context_));
    scroller_->set_child(*page);
}

// The type held by the detail picks the page: a string is a film's id, a 64-bit integer a show's,
// and what remains is a day. Looking the item up on each call is what lets a refill show new data
// for an unchanged detail.
Gtk::Widget* CSDetailSheet::content(const ComingSoonModel::Detail& detail, const CSContext& c) {
    auto& model = c.model();
    if (auto* id = std::get_if<std::string>(&detail.value)) {
        auto film = model.film(*id);
        return film ? filmPage(*film, c) : gone(c);
    }
    if (auto* id = std::get_if<std::int64_t>(&detail.value)) {
        const auto* row = model.feed->show(*id);
        return row ? showPage(*row, c) : gone(c);
    }
    return dayPage(std::get<DayKey>(detail.value), model.feed.get(), c);
}

// Says whether an "Open on" button would lead anywhere: to a link the browser can take, or to a
// channel the catalogue knows. An offer with neither, or with only a channel id while channelOf is
// unset, gets no button.
bool CSDetailSheet::offerOpens(const ComingSoonFeed::Offer& offer, const CSContext& c) {
    if (offer.link && ComingSoonModel::browsable(*offer.link)) return true;
    return offer.channelID && c.services.channelOf && c.services.channelOf(*offer.channelID).has_value();
}

// The handlers capture the model and the channel state by reference, and the film and the offer by
// value, because `f` may be gone by the time a button is pressed.
Gtk::Box* CSDetailSheet::filmPage(const ComingSoonFeed::FilmItem& f, const CSContext& c) {
    auto& model = c.model();
    ChannelState& state = c.state;
    const auto& p = c.palette;
    auto* page = column(14);
    page->set_name("comingsoon-detail-film");
    auto* top = line(18);
    top->set_valign(Gtk::Align::START);
    top->append(*Gtk::make_managed<CSPoster>(f.posterURL, 140, 210, p, c.services.artwork));
    auto* texts = column(6);
    texts->set_hexpand(true);
    texts->append(*text(f.title, 22, W::semibold, p.textPrimary));
    if (f.year) texts->append(*text(std::to_string(*f.year), 13, W::regular, p.textSecondary, 1));
    texts->append(*text(f.whenText, 13, W::medium, p.textPrimary));
    // Every offer shows its dot and access label; the button is added only where offerOpens()
    // agrees.
    for (const auto& offer : f.offers) {
        auto* row = line(8);
        csName(*row, "comingsoon-detail-offerline." + offer.serviceID);
        row->set_valign(Gtk::Align::CENTER);
        row->append(*Gtk::make_managed<CSChannelDot>(offer.channelID, c));
        auto* label = text(offer.accessLabel, 13, W::regular, p.textPrimary, 1);
        label->set_valign(Gtk::Align::CENTER);
        row->append(*label);
        if (offerOpens(offer, c))
            row->append(*CSKit::action("Open on " + offer.serviceName, std::string("play.fill"),
                                       "comingsoon.detail.offer." + offer.serviceID, c,
                                       [&model, &state, offer, f] { model.openOffer(offer, f, state); }));
        texts->append(*row);
    }
    auto* queue = line(8);
    queue->set_name("comingsoon-detail-queuerow");
    queue->set_margin_top(4);
    // Queueing needs a TMDB movie id. Without one the row is still appended, but empty.
    if (f.tmdbMovieID) {
        queue->append(*CSKit::action(f.inQueue ? "In your queue" : "Add to queue",
                                     std::string(f.inQueue ? "checkmark" : "plus"), "comingsoon.detail.queue", c,
                                     [&model, f] { model.toggleQueue(f); }));
        // The watched mark is offered only for a film already in the queue.
        if (f.inQueue) {
            auto* watched = Gtk::make_managed<Gtk::CheckButton>();
            auto* label = CSText::make("Watched", {12, W::regular, p.textPrimary, 1, false, true});
            watched->set_child(*label);
            // Set before the handler below is connected, so filling the page does not write the
            // value back to the model.
            watched->set_active(f.watched);
            watched->set_valign(Gtk::Align::CENTER);
            csID(*watched, "comingsoon.detail.watched", c.press());
            // Reads the button when it is toggled, so the model gets the state just chosen and not
            // the one in the copied film.
            watched->signal_toggled().connect(
                [&model, f, watched] { model.setWatched(f, watched->get_active()); });
            queue->append(*watched);
        }
    }
    texts->append(*queue);
    auto* links = CSKit::linkRow(f.links, c);
    links->set_margin_top(4);
    texts->append(*links);
    top->append(*texts);
    page->append(*top);

    auto* credit = line(4);
    credit->set_name("comingsoon-detail-credit");
    credit->append(*CSText::make("Streaming availability by", {11, W::regular, p.textSecondary, 1, false, true}));
    // The function and the address are copied into the button, which then needs nothing from `c`;
    // with no browser function a press does nothing.
    auto open = c.services.open;
    credit->append(*Gtk::make_managed<CSButton>(
        CSShape::Look{}, CSText::make("Movie of the Night", {11, W::regular, p.link, 1, true, true}),
        [open, url = c.services.arrivalsCreditURL] {
            if (open) open(url);
        }));
    page->append(*credit);
    return page;
}

// Built like the film page, with the episode checklist below in place of the credit. The row is
// copied into the button's handler for the same reason.
Gtk::Box* CSDetailSheet::showPage(const ComingSoonFeed::ShowRow& row, const CSContext& c) {
    auto& model = c.model();
    ChannelState& state = c.state;
    const auto& p = c.palette;
    auto* page = column(14);
    page->set_name("comingsoon-detail-show");
    auto* top = line(18);
    top->set_valign(Gtk::Align::START);
    top->append(*Gtk::make_managed<CSPoster>(ComingSoonImages::tmdb(row.posterPath, 342, c.services.imageServer), 120,
                                             180, p, c.services.artwork));
    auto* texts = column(5);
    texts->set_hexpand(true);
    texts->append(*text(row.name, 22, W::semibold, p.textPrimary));
    auto* where = line(5);
    where->append(*Gtk::make_managed<CSChannelDot>(std::optional<std::string>(row.channelID), c));
    where->append(*text(row.whereText, 13, W::regular, p.textPrimary));
    texts->append(*where);
    if (row.seenThrough) texts->append(*text("Seen through " + *row.seenThrough, 13, W::regular, p.textSecondary));
    if (row.nextText) {
        // A next episode that is already out takes the link colour, to stand apart from one still
        // to come.
        auto* next = text(*row.nextText, 13, W::semibold, row.nextIsOut ? p.link : p.textPrimary);
        next->set_name("comingsoon-detail-next");
        texts->append(*next);
    }
    if (row.unwatchedText) texts->append(*text(*row.unwatchedText, 13, W::regular, p.textPrimary));
    auto* actions = line(8);
    actions->set_margin_top(4);
    actions->append(*CSKit::action("Open on " + row.channelName, std::string("play.fill"), "comingsoon.detail.open", c,
                                   [&model, &state, row] { model.openShowOnChannel(row, state); }));
    auto* links = CSKit::linkRow(row.links, c);
    links->set_valign(Gtk::Align::CENTER);
    actions->append(*links);
    texts->append(*actions);
    top->append(*texts);
    page->append(*top);

    // The feed's row does not carry the checklist's data, so the followed show is searched for by
    // its TMDB id among those in the store.
    const FollowedShow* followed = nullptr;
    for (const auto& s : c.services.up.shows.get())
        if (s.tmdbID == row.showID) {
            followed = &s;
            break;
        }
    // A show that is not followed, or is followed with no episode keys yet, gets the standby text.
    // A later change of the store's shows marks the sheet dirty, and the checklist appears with
    // the refill.
    if (followed && !followed->episodeKeys().empty()) {
        EpisodeChecklist::Options options;
        // The press table is passed on only while it is enabled; otherwise the option keeps its
        // default.
        if (c.press().enabled()) options.probe = &c.press();
        // Takes the static palette rather than `p`, which belongs to the context and may not last
        // as long as the list.
        auto* list = Gtk::make_managed<EpisodeChecklist>(*followed, c.lastingPalette(), c.services.up, options);
        list->set_hexpand(true);
        CSShape::Look corners;
        // Clips the checklist's corners to a radius of 8, as the list itself is a plain child.
        corners.radius = 8;
        corners.clip = true;
        auto* clip = Gtk::make_managed<CSShape>(corners, list);
        clip->set_name("comingsoon-detail-checklist");
        clip->set_hexpand(true);
        page->append(*clip);
    } else {
        auto* wait = text(standBy, 12, W::regular, p.textSecondary);
        wait->set_name("comingsoon-detail-standby");
        page->append(*wait);
    }
    return page;
}

Gtk::Box* CSDetailSheet::dayPage(const DayKey& key, const ComingSoonFeed& feed, const CSContext& c) {
    const auto& p = c.palette;
    auto* page = column(12);
    page->set_name("comingsoon-detail-day");
    page->append(*text(ComingSoonText::heading(key, feed.today, feed.calendar), 20, W::semibold, p.textPrimary));
    const auto* day = feed.day(key);
    // A day the feed does not have still gets its heading, with the empty text below it.
    if (!day) {
        page->append(*text(emptyDay, 13, W::regular, p.textSecondary));
        return page;
    }
    page->append(*text(day->summary, 12, W::regular, p.textSecondary));
    // Each entry's row and its divider, made as they scroll into view from
    // copies of the items (the feed may change before a refill).
    std::vector<CSRow> rows;
    // Adds one lazy row. `id` serves as the row's key and ends the name of its widget, so it
    // should be unique within the day. `make` is stored and not called here, which is why whatever
    // it captures must be held by value.
    auto divided = [&](std::string id, std::function<Gtk::Widget*()> make) {
        rows.push_back(CSRow{id, [make, id]() -> Gtk::Widget* {
                                 auto* entry = column(12);
                                 // The lazy row's own gap is 0, so this margin makes the space
                                 // above each entry, and the box's spacing puts the same 12
                                 // between the row and its divider.
                                 entry->set_margin_top(12);
                                 auto* row = make();
                                 csName(*row, "comingsoon-detail-entry." + id);
                                 entry->append(*row);
                                 auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
                                 divider->set_name("comingsoon-detail-divider");
                                 entry->append(*divider);
                                 return entry;
                             },
                             0, [](double) { return entryEstimate; }});
    };
    // An entry is one episode or a group of films. A group is spread out, each film under its own
    // id: one episode and a group of three films give four rows.
    for (const auto& entry : day->entries) {
        if (const auto* e = entry.episodeItem())
            divided(entry.id(), [e = *e, c] { return CSKit::episodeRow(e, c, rowPoster); });
        else if (const auto* films = entry.filmItems())
            for (const auto& f : *films) divided(f.id, [f, c] { return CSKit::filmRow(f, c, rowPoster); });
    }
    auto* entries = Gtk::make_managed<CSLazyColumn>();
    entries->set_name("comingsoon-detail-entries");
    // The column takes over the list; until a row is made, entryEstimate stands for its height at
    // any width.
    entries->setRows(std::move(rows));
    page->append(*entries);
    return page;
}

}  // namespace orlen
