/*
 * Turns a feed into the rows of the shelves layout: a spotlight card, then sideways shelves of
 * show, episode and film cards. rows() builds no widget itself; it returns keyed makers that share
 * ownership of the feed, and a maker builds its section when it is run. The shelves go through
 * shelf(), which hands a second layer of makers, one per card, to a lazy row. Presses end in the
 * model, which opens an episode, a show, a film or a day.
 */
#include "ComingSoonScreen/CSShelves.hpp"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include "ComingSoon/ComingSoonImages.hpp"
#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSLazyRow.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"

namespace orlen {

namespace {
using W = CSText::Weight;

// START keeps the column at its own width where a box would by default fill its slot. A caller
// that adds hexpand claims the spare room beside the column without stretching it.
Gtk::Box* column(int spacing) {
    auto* b = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    b->set_halign(Gtk::Align::START);
    return b;
}

Gtk::Label* text(const std::string& t, const CSText::Style& style) {
    auto* l = CSText::make(t, style);
    l->set_halign(Gtk::Align::START);
    return l;
}

// A card's text: as wide as the card, ellipsised or wrapped within it.
void fitted(Gtk::Label& label) {
    // One character as the widest natural width stops a long title from widening its card; FILL,
    // replacing the START set by text(), then gives the label the width the card does have.
    label.set_max_width_chars(1);
    label.set_halign(Gtk::Align::FILL);
}

// A plain button around `content` carrying `id`.
CSButton* pressable(Gtk::Widget& content, const std::string& id, const CSContext& c, std::function<void()> run) {
    // An empty Look has no padding, fill or stroke, so the button is exactly as large as its
    // content.
    auto* b = Gtk::make_managed<CSButton>(CSShape::Look{}, &content, std::move(run));
    // A CSButton takes clicks over its whole rectangle, so without START a stretched button would
    // also answer in the empty space beside its content.
    b->set_halign(Gtk::Align::START);
    b->set_valign(Gtk::Align::START);
    csID(*b, id, c.press());
    return b;
}

// A poster 104 × 156 with `badge` over its top-left corner.
Gtk::Widget* badged(const std::optional<std::string>& url, const std::string& badge, const CSContext& c) {
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    // Set before anything can ask for the accessible object, whose role cannot change afterwards.
    g_object_set(overlay->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    overlay->set_halign(Gtk::Align::START);
    // The poster is the overlay's main child and gives it its size; the badge laid over it adds
    // nothing to the measure.
    overlay->set_child(*Gtk::make_managed<CSPoster>(url, CSShelves::cardWidth, CSShelves::cardWidth * 1.5, c.palette,
                                                    c.services.artwork));
    auto* b = CSShelves::badge(badge, c);
    b->set_halign(Gtk::Align::START);
    b->set_valign(Gtk::Align::START);
    overlay->add_overlay(*b);
    return overlay;
}
}  // namespace

std::string CSShelves::thisWeekSub(const ComingSoonFeed& feed) {
    return ComingSoonText::shortText(feed.today) + " to " + ComingSoonText::shortText(feed.thisWeekEnd);
}

// Names the same day that ends thisWeekSub(), so the two headings meet without a gap or an
// overlap.
std::string CSShelves::laterSub(const ComingSoonFeed& feed) {
    return "after " + ComingSoonText::shortText(feed.thisWeekEnd);
}

// A section without content gets no row, so an empty feed gives an empty list. `feed` must not be
// null. The makers outlive this call, which is why they hold the feed and the context by value.
std::vector<CSRow> CSShelves::rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& c, double gap) {
    std::vector<CSRow> out;
    auto add = [&](std::string key, std::function<Gtk::Widget*()> make, double height) {
        // The first section present takes `gap` and the others sectionSpacing: without a
        // spotlight, "shelves-next" is the one that gets `gap`. The height is a constant for each
        // section, whatever argument its function is passed.
        out.push_back(CSRow{"shelves-" + std::move(key), std::move(make), out.empty() ? gap : sectionSpacing,
                            [height](double) { return height; }});
    };
    if (feed->spotlight)
        add("spotlight", [feed, c]() -> Gtk::Widget* {
            auto* body = spotlight(*feed->spotlight, *feed, c);
            auto* card = CSKit::card(c, 18, *body);
            card->set_name("comingsoon-spotlight");
            return card;
        }, 261);
    if (!feed->nextForYou.empty())
        add("next", [feed, c]() -> Gtk::Widget* {
            std::vector<CSCard> cards;
            // A card's maker keeps an index and its own share of the feed, so it still works after
            // this section's maker has returned.
            for (std::size_t i = 0; i < feed->nextForYou.size(); ++i)
                cards.push_back({[feed, c, i] { return showCard(feed->nextForYou[i], c); }, showCardWidth});
            return shelf("Next for you", std::nullopt, std::move(cards), c);
        }, 130);
    if (!feed->thisWeek.empty())
        add("thisweek", [feed, c]() -> Gtk::Widget* {
            return dayShelf("This week", thisWeekSub(*feed), feed->thisWeek, false, feed, c);
        }, 235);
    if (!feed->films.empty())
        add("films", [feed, c]() -> Gtk::Widget* {
            std::vector<CSCard> cards;
            for (std::size_t i = 0; i < feed->films.size(); ++i)
                cards.push_back({[feed, c, i] { return filmCard(feed->films[i], c); }, cardWidth});
            return shelf("Films arriving", std::nullopt, std::move(cards), c);
        }, 250);
    // Days alone are not enough here: a feed that lists no shows gets no "Later" row, even when
    // its later days hold films.
    if (!feed->later.empty() && !feed->shows.empty())
        add("later", [feed, c]() -> Gtk::Widget* {
            return dayShelf("Later", laterSub(*feed), feed->later, true, feed, c);
        }, 235);
    return out;
}

// Common frame of the card shelves: a heading, with `sub` beside it when there is one, over a row
// that scrolls sideways. The makers are moved on into the row, and none is run here.
Gtk::Box* CSShelves::shelf(const std::string& title, const std::optional<std::string>& sub,
                           std::vector<CSCard> cards, const CSContext& c) {
    auto* out = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    out->set_name("comingsoon-shelf");
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* heading = text(title, {15, W::semibold, c.palette.textPrimary, 1, false, true});
    heading->set_name("comingsoon-shelf-title");
    // Heading and subtitle differ in size (15 and 12), so they are lined up on their baselines,
    // not their tops or centres.
    heading->set_valign(Gtk::Align::BASELINE);
    header->append(*heading);
    if (sub) {
        auto* subtitle = text(*sub, {12, W::regular, c.palette.textSecondary, 1, false, true});
        subtitle->set_name("comingsoon-shelf-sub");
        subtitle->set_valign(Gtk::Align::BASELINE);
        header->append(*subtitle);
    }
    out->append(*header);
    // The cards are made as they scroll into view.
    auto* row = Gtk::make_managed<CSLazyRow>(std::move(cards), 12, cardHeight);
    row->set_name("comingsoon-shelf-row");
    row->set_halign(Gtk::Align::START);
    row->set_valign(Gtk::Align::START);
    row->set_margin_top(2);
    row->set_margin_bottom(2);
    // EXTERNAL is what lets the row be wider than the window: NEVER in that direction would make
    // the window ask for the width of all its cards.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Scrolls sideways without a bar; as tall as its cards.
    scroller->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    scroller->set_propagate_natural_height(true);
    scroller->set_hexpand(true);
    scroller->set_child(*row);
    out->append(*scroller);
    return out;
}

// The ids of a day's cards in shelf order, episodes first and at most one films card last. They
// must stay spelled as in episodeCard() and filmsCard(), which build the same ids separately.
std::vector<std::string> CSShelves::dayCards(const ComingSoonFeed::Day& day, const std::string& title,
                                             bool episodesOnly) {
    std::vector<std::string> out;
    for (const auto& e : day.episodes) out.push_back("comingsoon.episode." + e.id);
    // A day with two episodes and a film gives three ids under "This week" but two under "Later".
    // A day with films only keeps its films card in both, or it would drop out of the shelf. The
    // title "Later" has this effect even when `episodesOnly` is false, so rewording that heading
    // touches the rule.
    const bool hideFilms = !day.episodes.empty() && (episodesOnly || title == "Later");
    if (!day.films.empty() && !hideFilms) out.push_back("comingsoon.films." + day.key.raw);
    return out;
}

Gtk::Box* CSShelves::dayShelf(const std::string& title, const std::optional<std::string>& sub,
                              const std::vector<ComingSoonFeed::Day>& days, bool episodesOnly,
                              std::shared_ptr<const ComingSoonFeed> feed, const CSContext& c) {
    // `days` is one of the feed's lists, so its items live as long as the feed.
    std::vector<CSCard> cards;
    // The reference captures below point at the feed's own elements, not at loop variables, and
    // stay valid because each maker also holds `feed`. A list from outside that feed would leave
    // them dangling.
    for (const auto& day : days) {
        for (const auto& e : day.episodes)
            cards.push_back({[feed, c, &e, &day] { return episodeCard(e, day, *feed, c); }, cardWidth});
        // dayCards() alone decides on the films card: two episodes and three ids mean there is
        // one, two ids mean there is none.
        const auto ids = dayCards(day, title, episodesOnly);
        // filmsCard() takes no feed; the maker captures it only to keep `day` alive.
        if (ids.size() > day.episodes.size()) cards.push_back({[feed, c, &day] { return filmsCard(day, c); }, cardWidth});
    }
    return shelf(title, sub, std::move(cards), c);
}

// The feed is read only while the card is built. The click handlers copy the episode or the show's
// id, so they need neither `e` nor `feed` later.
Gtk::Widget* CSShelves::spotlight(const ComingSoonFeed::EpisodeItem& e, const ComingSoonFeed& feed,
                                  const CSContext& c) {
    // The handlers bind to the model and the channel state themselves and not to `c`, so both must
    // outlive the card.
    auto& model = c.model();
    ChannelState& state = c.state;
    const auto& p = c.palette;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 20);
    row->set_valign(Gtk::Align::START);
    auto* poster = Gtk::make_managed<CSPoster>(ComingSoonImages::tmdb(e.posterPath, 342, c.services.imageServer), 150,
                                               225, p, c.services.artwork);
    auto* posterButton = Gtk::make_managed<CSButton>(CSShape::Look{}, poster, [&model, &state, e] {
        model.openEpisode(e, state);
    });
    posterButton->set_valign(Gtk::Align::START);
    // It repeats the card's "Open on" action.
    posterButton->hideFromReader();
    row->append(*posterButton);

    auto* texts = column(5);
    texts->set_hexpand(true);
    texts->append(*text(e.label(), {12, W::medium, p.textSecondary, 1}));
    // The name leads to the show, as "Episodes" does, while the poster and "Open on" lead to the
    // episode.
    auto* name = Gtk::make_managed<CSButton>(CSShape::Look{}, text(e.showName, {26, W::semibold, p.textPrimary, 2}),
                                             [&model, id = e.showID] { model.openShow(id); });
    name->set_halign(Gtk::Align::START);
    csID(*name, "comingsoon.spotlight.show." + std::to_string(e.showID), c.press());
    texts->append(*name);
    texts->append(*text(e.title ? *e.title : CSKit::noTitle, {13, W::regular, p.textSecondary}));
    texts->append(*text(e.whenText, {13, W::medium, p.textPrimary}));
    auto* where = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    where->append(*Gtk::make_managed<CSChannelDot>(std::optional<std::string>(e.channelID), c));
    where->append(*text(e.whereText, {13, W::regular, p.textPrimary}));
    texts->append(*where);
    // The feed may hold no entry for the episode's show; the note is then left out and the link
    // row gets an empty list.
    const auto* show = feed.show(e.showID);
    // Tested before the box is made, since its padding of 10 would otherwise paint an empty patch
    // 20 high.
    if (show && (show->seenThrough || show->nextText)) {
        auto* notes = column(2);
        if (show->seenThrough)
            notes->append(*text("Seen through " + *show->seenThrough, {12, W::regular, p.textSecondary}));
        if (show->nextText) {
            auto* next = text(*show->nextText, {12, W::semibold, p.textPrimary});
            next->set_name("comingsoon-spotlight-next");
            notes->append(*next);
        }
        CSShape::Look look = CSShape::padded(10);
        look.radius = 8;
        look.fill = p.background;
        auto* box = Gtk::make_managed<CSShape>(look, notes);
        box->set_name("comingsoon-spotlight-note");
        box->set_halign(Gtk::Align::START);
        texts->append(*box);
    }
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    actions->set_margin_top(4);
    actions->append(*CSKit::action("Open on " + e.channelName, std::string("play.fill"), "comingsoon.open." + e.id, c,
                                   [&model, &state, e] { model.openEpisode(e, state); }));
    actions->append(*CSKit::action("Episodes", std::nullopt, "comingsoon.episodes." + std::to_string(e.showID), c,
                                   [&model, id = e.showID] { model.openShow(id); }));
    auto* links = CSKit::linkRow(show ? show->links : std::vector<TitleLinks::Link>{}, c);
    links->set_valign(Gtk::Align::CENTER);
    actions->append(*links);
    texts->append(*actions);
    row->append(*texts);
    return row;
}

// The whole card is one button, so nothing inside it is pressable by itself, unlike the spotlight,
// whose poster, name and actions are separate targets.
Gtk::Widget* CSShelves::showCard(const ComingSoonFeed::ShowRow& row, const CSContext& c) {
    auto& model = c.model();
    const auto& p = c.palette;
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    line->set_size_request(230, -1);
    line->set_valign(Gtk::Align::START);
    line->append(*Gtk::make_managed<CSPoster>(row.posterURL(c.services.imageServer), 50, 75, p, c.services.artwork));
    auto* texts = column(2);
    texts->set_hexpand(true);
    texts->append(*text(row.name, {13, W::semibold, p.textPrimary, 2}));
    auto* channel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    channel->append(*Gtk::make_managed<CSChannelDot>(std::optional<std::string>(row.channelID), c));
    channel->append(*text(row.channelName, {11, W::regular, p.textPrimary, 1}));
    texts->append(*channel);
    if (row.seenThrough) texts->append(*text("Seen through " + *row.seenThrough, {11, W::regular, p.textSecondary, 1}));
    if (row.nextText) {
        // Size and weight are the same either way; only the colour tells a row with `nextIsOut`
        // from the others.
        auto* next = text(*row.nextText, {11, W::semibold, row.nextIsOut ? p.link : p.textPrimary, 1});
        next->set_name("comingsoon-show-next");
        texts->append(*next);
    }
    line->append(*texts);
    auto* card = CSKit::card(c, 10, *line);
    return pressable(*card, "comingsoon.show." + std::to_string(row.showID), c,
                     [&model, id = row.showID] { model.openShow(id); });
}

// "Today" replaces the date altogether; other days read as weekday, space, short date, the weekday
// being worked out with the feed's calendar.
std::string CSShelves::dayBadge(const ComingSoonFeed::Day& day, const ComingSoonFeed& feed) {
    if (day.isToday) return "Today";
    return ComingSoonText::weekdayShort(day.key, feed.calendar) + " " + ComingSoonText::shortText(day.key);
}

// Gives the show's name in full, which the card may cut to one line, and adds where the episode is
// on, which the card leaves out.
std::string CSShelves::episodeHelp(const ComingSoonFeed::EpisodeItem& e) {
    return e.showName + " " + e.code + ", " + e.whereText;
}

// `e` and `day` are needed only during the call: the button keeps its own copy of the episode.
Gtk::Widget* CSShelves::episodeCard(const ComingSoonFeed::EpisodeItem& e, const ComingSoonFeed::Day& day,
                                    const ComingSoonFeed& feed, const CSContext& c) {
    auto& model = c.model();
    ChannelState& state = c.state;
    auto* body = column(3);
    body->set_size_request(int(cardWidth), -1);
    body->append(*badged(e.posterURL(c.services.imageServer), dayBadge(day, feed), c));
    auto* name = text(e.showName, {11.5, W::medium, c.palette.textPrimary, 1});
    fitted(*name);
    body->append(*name);
    body->append(*text(e.code, {10.5, W::regular, c.palette.textSecondary, 1}));
    auto* b = pressable(*body, "comingsoon.episode." + e.id, c, [&model, &state, e] { model.openEpisode(e, state); });
    CSKit::help(*b, episodeHelp(e));
    return b;
}

// One card stands for all of a day's films, so a press opens the day by its key and not a single
// film.
Gtk::Widget* CSShelves::filmsCard(const ComingSoonFeed::Day& day, const CSContext& c) {
    auto& model = c.model();
    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    body->set_halign(Gtk::Align::CENTER);
    body->set_valign(Gtk::Align::CENTER);
    body->append(*CSKit::filmStack(day.films, c, 40, true));
    body->append(*text(day.isToday ? "Today" : ComingSoonText::shortText(day.key),
                       {10.5, W::regular, c.palette.textSecondary, 1, false, true}));
    CSShape::Look look;
    look.radius = 8;
    look.fill = c.palette.surface;
    auto* frame = Gtk::make_managed<CSShape>(look, body);
    // The request makes the frame larger than the stack needs; the body's CENTER alignment then
    // places it in the middle instead of at the top left.
    frame->set_size_request(int(cardWidth), 180);
    return pressable(*frame, "comingsoon.films." + day.key.raw, c, [&model, key = day.key] { model.openDay(key); });
}

// The badge here is the plain short date, so a film arriving today shows its date and not "Today"
// as an episode card would. The title may take two lines, and the button copies the film.
Gtk::Widget* CSShelves::filmCard(const ComingSoonFeed::FilmItem& f, const CSContext& c) {
    auto& model = c.model();
    auto* body = column(3);
    body->set_size_request(int(cardWidth), -1);
    body->append(*badged(f.posterURL, ComingSoonText::shortText(f.day), c));
    auto* title = text(f.title, {11.5, W::medium, c.palette.textPrimary, 2});
    fitted(*title);
    body->append(*title);
    auto* access = text(f.accessLabel(), {10.5, W::regular, c.palette.textSecondary, 1});
    fitted(*access);
    body->append(*access);
    return pressable(*body, "comingsoon.film." + f.id, c, [&model, f] { model.openFilm(f); });
}

// The margin lies outside the fill and the padding inside it: over a poster the patch starts 5
// from the corner, and its text 11 from the left (5 + 6) and 7 from the top (5 + 2).
Gtk::Widget* CSShelves::badge(const std::string& t, const CSContext& c) {
    auto* label = text(t, {10, W::semibold, c.palette.textPrimary, 1, false, true});
    CSShape::Look look;
    look.radius = 4;
    look.fill = c.palette.surface;
    look.padLeft = look.padRight = 6;
    look.padTop = look.padBottom = 2;
    auto* b = Gtk::make_managed<CSShape>(look, label);
    b->set_name("comingsoon-badge");
    b->set_margin(5);
    return b;
}

}  // namespace orlen
