/*
 * Builds the show board as a tree of managed GTK widgets and gives it to the page as one row made
 * on demand. rows() keeps the feed alive inside its closure and calls make(), which pairs the show
 * cards with a films column, or falls back to the invitation and the film grid when the feed has
 * no shows. The show cards and the grid's film cards go to a CSLazyColumn as closures that run
 * later, so these own copies of the data they read. Button presses go to the model, some with the
 * channel state; both are held by reference and must outlive the widgets.
 */
#include "ComingSoonScreen/CSShowBoard.hpp"

#include <algorithm>

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSLazyColumn.hpp"
#include "ComingSoonScreen/CSPair.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "Platform/Log.hpp"
#include "Settings/SettingsOpener.hpp"
#include "Watching/UpNextSymbol.hpp"

namespace orlen {

namespace {
using W = CSText::Weight;

// Managed, so the container it is appended to owns it; every caller must append or return the box.
Gtk::Box* boardColumn(int spacing) {
    auto* b = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    b->set_halign(Gtk::Align::FILL);
    return b;
}

Gtk::Label* boardHeading(const CSContext& c) {
    auto* l = CSText::make("Films arriving", {14, W::semibold, c.palette.textPrimary, 1, false, true});
    l->set_name("comingsoon-board-films-heading");
    return l;
}

// Shared by the side column and the full grid, so a film looks the same in both.
Gtk::Widget* boardFilmCard(const ComingSoonFeed::FilmItem& f, const CSContext& c) {
    return CSKit::card(c, 12, *CSKit::filmRow(f, c, CSShowBoard::poster));
}

// Until made, a film card's and a show card's height (their usual ones with
// a line of offers and a row of date chips).
constexpr double filmCardEstimate = 130;
// rows() uses the same figure per show, written there as a plain 230; change the two together.
constexpr double showCardEstimate = 230;
}  // namespace

std::string CSShowBoard::chipHelp(const ComingSoonFeed::EpisodeItem& e) {
    return e.showName + " " + e.code + ", " + e.whereText;
}

// All four fields must agree: the raw text as well as the year, month and day, so two spellings of
// one date do not count as the same day.
bool CSShowBoard::isToday(const ComingSoonFeed::EpisodeItem& e, const ComingSoonFeed& feed) {
    return e.day.raw == feed.today.raw && e.day.year == feed.today.year && e.day.month == feed.today.month &&
           e.day.day == feed.today.day;
}

// The closure shares ownership of the feed, so it is still there when the row is made. The height
// estimate ignores its argument and counts shows only: three shows give 690, none gives 400 for
// the invitation and grid.
std::vector<CSRow> CSShowBoard::rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& c, double gap) {
    const double shows = double(feed->shows.size());
    return {CSRow{"showboard", [feed, c]() -> Gtk::Widget* { return make(*feed, c); }, gap,
                  [shows](double) { return shows > 0 ? shows * 230 : 400.0; }}};
}

Gtk::Widget* CSShowBoard::make(const ComingSoonFeed& feed, const CSContext& c) {
    // With shows, the films column is built and paired even when there are no films, since CSPair
    // takes both widgets by reference; filmsColumn() then returns an empty box.
    if (!feed.shows.empty()) {
        auto* films = filmsColumn(feed, c);
        auto* pair = Gtk::make_managed<CSPair>(*cards(feed, c), *films, sideBySide, filmsColumnWidth, spacing,
                                               CSPair::Narrow::stacked);
        pair->set_name("comingsoon-showboard");
        pair->set_hexpand(true);
        return pair;
    }
    auto* out = boardColumn(int(spacing));
    out->set_name("comingsoon-showboard");
    // Under the films filter the grid stands alone; under any other filter the invitation comes
    // first.
    if (feed.filter != ComingSoonFilter::films) out->append(*followInvitation(c));
    out->append(*filmsGrid(feed, c));
    return out;
}

Gtk::Widget* CSShowBoard::followInvitation(const CSContext& c) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    auto* symbol = Gtk::make_managed<UpNextSymbol>("sparkles.tv", 28, c.palette.signedIn);
    symbol->set_valign(Gtk::Align::CENTER);
    row->append(*symbol);
    auto* texts = boardColumn(3);
    texts->set_valign(Gtk::Align::CENTER);
    // Takes the spare width, which pushes the button to the far end of the card.
    texts->set_hexpand(true);
    texts->append(*CSText::fitted(inviteTitle, {15, W::semibold, c.palette.textPrimary}));
    texts->append(*CSText::fitted(inviteText, {12, W::regular, c.palette.textSecondary}));
    row->append(*texts);
    // An empty spacer: with the row's spacing of 16 on both sides, the text and the button stay at
    // least 16 + 12 + 16 = 44 apart.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_size_request(12, -1);
    row->append(*space);
    // Only the pointer goes into the closure, so the settings opener must outlive the button. It
    // may be null; a press then writes a log line and opens nothing.
    SettingsOpener* settings = c.services.settings;
    auto* follow = CSKit::action(followTitle, std::string("plus"), "comingsoon.follow", c, [settings] {
        if (settings)
            settings->openSettings(std::string(followSection));
        else
            Log::line("ORLEN_NOT_BUILT: the Settings window is not part of this build");
    });
    row->append(*follow);
    auto* card = CSKit::card(c, 16, *row);
    card->set_name("comingsoon-invitation");
    return card;
}

Gtk::Box* CSShowBoard::filmsGrid(const ComingSoonFeed& feed, const CSContext& c) {
    auto* out = boardColumn(10);
    out->set_name("comingsoon-board-filmsgrid");
    out->append(*boardHeading(c));
    // Every arriving film: each card made as it comes near the view.
    auto* grid = Gtk::make_managed<CSLazyColumn>();
    grid->set_name("comingsoon-board-films");
    grid->setColumns(380, 10);
    std::vector<CSRow> cards;
    // Each closure copies its film and the context, because `feed` is only a reference here and
    // may be gone by the time the card is made.
    for (const auto& f : feed.films)
        cards.push_back(CSRow{"film." + f.id, [f, c]() -> Gtk::Widget* { return boardFilmCard(f, c); }, 0,
                              [](double) { return filmCardEstimate; }});
    grid->setRows(std::move(cards));
    out->append(*grid);
    return out;
}

Gtk::Box* CSShowBoard::cards(const ComingSoonFeed& feed, const CSContext& c) {
    auto* out = boardColumn(0);
    out->set_name("comingsoon-board-shows");
    out->set_hexpand(true);
    // One card per show, 12 apart, each made as it comes near the view.
    // What the cards read of the feed, kept for the cards made later.
    auto kept = std::make_shared<ComingSoonFeed>(feed.calendar);
    kept->today = feed.today;
    kept->shows = feed.shows;
    std::shared_ptr<const ComingSoonFeed> feedCopy = kept;
    std::vector<CSRow> rows;
    for (std::size_t i = 0; i < feed.shows.size(); ++i) {
        // The first card has nothing above it. Its estimate is 230, and each later one's is 12 +
        // 230 = 242, so the gap counts towards the height before the card exists.
        const double above = i > 0 ? 12 : 0;
        rows.push_back(CSRow{"show." + std::to_string(feed.shows[i].showID),
                             [feedCopy, i, c, above]() -> Gtk::Widget* {
                                 // The index stays valid because the copied shows keep their order
                                 // and are not changed afterwards.
                                 const auto& row = feedCopy->shows[i];
                                 auto* card = CSKit::card(c, 12, *showCard(row, *feedCopy, c));
                                 csName(*card, "comingsoon-board-show-" + std::to_string(row.showID));
                                 card->set_margin_top(int(above));
                                 return card;
                             },
                             above, [above](double) { return above + showCardEstimate; }});
    }
    auto* column = Gtk::make_managed<CSLazyColumn>();
    column->set_hexpand(true);
    column->setRows(std::move(rows));
    out->append(*column);
    return out;
}

// Unlike the grid, these cards are made at once, which the cap of twelve keeps bounded. With 12
// films there are 12 cards and no button; with 13 there are 12 cards and "Show all 13 films in
// Agenda", which switches the model to the agenda layout.
Gtk::Box* CSShowBoard::filmsColumn(const ComingSoonFeed& feed, const CSContext& c) {
    auto* out = boardColumn(10);
    out->set_name("comingsoon-board-filmscolumn");
    out->set_valign(Gtk::Align::START);
    if (feed.films.empty()) return out;
    out->append(*boardHeading(c));
    const std::size_t n = std::min(feed.films.size(), filmCards);
    for (std::size_t i = 0; i < n; ++i) out->append(*boardFilmCard(feed.films[i], c));
    if (feed.films.size() > filmCards) {
        auto& model = c.model();
        auto* all = Gtk::make_managed<CSButton>(
            CSShape::Look{}, CSText::make(showAll(feed.films.size()), {12, W::regular, c.palette.link, 1, true, true}),
            [&model] { model.select(ComingSoonLayout::agenda); });
        all->set_name("comingsoon-board-showall");
        all->set_halign(Gtk::Align::START);
        out->append(*all);
    }
    return out;
}

Gtk::Box* CSShowBoard::showCard(const ComingSoonFeed::ShowRow& row, const ComingSoonFeed& feed, const CSContext& c) {
    auto& model = c.model();
    ChannelState& state = c.state;
    const auto& p = c.palette;
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    auto* poster = Gtk::make_managed<CSButton>(
        CSShape::Look{},
        Gtk::make_managed<CSPoster>(row.posterURL(c.services.imageServer), 76, 114, p, c.services.artwork),
        [&model, id = row.showID] { model.openShow(id); });
    poster->set_valign(Gtk::Align::START);
    // The name button next to it runs the same action, so a screen reader would otherwise meet two
    // buttons for one thing.
    poster->hideFromReader();
    card->append(*poster);

    auto* texts = boardColumn(3);
    texts->set_hexpand(true);
    auto* name = Gtk::make_managed<CSButton>(CSShape::Look{}, CSText::fitted(row.name, {15, W::semibold, p.textPrimary, 2}),
                                             [&model, id = row.showID] { model.openShow(id); });
    name->set_halign(Gtk::Align::FILL);
    csID(*name, "comingsoon.show." + std::to_string(row.showID), c.press());
    texts->append(*name);
    auto* where = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    auto* dot = Gtk::make_managed<CSChannelDot>(std::optional<std::string>(row.channelID), c);
    dot->set_valign(Gtk::Align::CENTER);
    where->append(*dot);
    auto* whereText = CSText::fitted(row.whereText, {12, W::regular, p.textPrimary});
    whereText->set_hexpand(true);
    where->append(*whereText);
    texts->append(*where);
    // Adds a label only when there is text, so a missing value leaves no blank line or extra
    // spacing. The order of the calls below is the order on the card.
    auto line = [&](const std::optional<std::string>& text, const CSText::Style& style, const char* id) {
        if (!text) return;
        auto* l = CSText::fitted(*text, style);
        l->set_name(id);
        texts->append(*l);
    };
    line(row.seenThrough ? std::optional<std::string>("Seen through " + *row.seenThrough) : std::nullopt,
         {12, W::regular, p.textSecondary}, "comingsoon-board-seen");
    line(row.nextText, {12, W::semibold, row.nextIsOut ? p.link : p.textPrimary}, "comingsoon-board-next");
    line(row.nextTitle, {12, W::regular, p.textSecondary}, "comingsoon-board-nexttitle");
    line(row.unwatchedText, {12, W::regular, p.textPrimary}, "comingsoon-board-unwatched");
    line(row.scheduleNote, {11, W::regular, p.textSecondary}, "comingsoon-board-note");

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    actions->set_margin_top(3);
    // The closure copies the whole row, since the model needs more than the show's id to open it
    // on its channel.
    actions->append(*CSKit::action("Open on " + row.channelName, std::string("play.fill"),
                                   "comingsoon.showopen." + std::to_string(row.showID), c,
                                   [&model, &state, row] { model.openShowOnChannel(row, state); }));
    actions->append(*CSKit::action("Episodes", std::nullopt, "comingsoon.episodes." + std::to_string(row.showID), c,
                                   [&model, id = row.showID] { model.openShow(id); }));
    texts->append(*actions);
    texts->append(*CSKit::linkRow(row.links, c));
    if (!row.upcoming.empty()) {
        auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        chips->set_name("comingsoon-board-chips");
        chips->set_margin_top(2);
        chips->set_margin_bottom(2);
        // With 14 upcoming episodes the first 10 get chips, in the feed's order.
        const std::size_t n = std::min(row.upcoming.size(), dateChips);
        for (std::size_t i = 0; i < n; ++i) chips->append(*dateChip(row.upcoming[i], feed, c));
        auto* strip = Gtk::make_managed<Gtk::ScrolledWindow>();
        // EXTERNAL lets the chips scroll sideways without a scrollbar and without forcing their
        // width on the card: ten chips of at least 72, 6 apart, need 774, more than the 560 of the
        // show column. NEVER makes the strip as tall as its chips.
        strip->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
        strip->set_propagate_natural_height(true);
        strip->set_hexpand(true);
        strip->set_margin_top(6);
        strip->set_child(*chips);
        texts->append(*strip);
    }
    card->append(*texts);
    return card;
}

// Stacks the day, the date, the episode code and, if known, the time. An episode of today reads
// "Today" instead of the weekday and takes the `signedIn` colour for that word and a full-strength
// border; the others get a border at 0.2.
Gtk::Widget* CSShowBoard::dateChip(const ComingSoonFeed::EpisodeItem& e, const ComingSoonFeed& feed,
                                   const CSContext& c) {
    const auto& p = c.palette;
    const bool today = isToday(e, feed);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    auto* when = CSText::make(today ? std::string("Today") : ComingSoonText::weekdayShort(e.day, feed.calendar),
                              {10.5, W::regular, today ? p.signedIn : p.textSecondary, 1, false, true});
    when->set_name("comingsoon-chip-when");
    label->append(*when);
    label->append(*CSText::make(ComingSoonText::shortText(e.day), {12, W::semibold, p.textPrimary, 1, false, true}));
    label->append(*CSText::make(e.code, {10.5, W::regular, p.textPrimary, 1, false, true}));
    if (e.timeText) label->append(*CSText::make(*e.timeText, {10, W::regular, p.textSecondary, 1, false, true}));
    auto look = CSShape::padded(8);
    look.radius = 7;
    look.fill = p.background;
    look.stroke = today ? p.signedIn : p.textSecondary;
    look.strokeAlpha = today ? 1 : 0.2;
    auto& model = c.model();
    ChannelState& state = c.state;
    // The episode is copied into the closure, so the chip does not depend on the row it was made
    // from.
    auto* chip = Gtk::make_managed<CSButton>(look, label, [&model, &state, e] { model.openEpisode(e, state); });
    // A minimum width only: short texts still give chips of equal size, while a longer one can
    // widen its chip.
    chip->set_size_request(72, -1);
    chip->set_valign(Gtk::Align::CENTER);
    CSKit::help(*chip, chipHelp(e));
    csID(*chip, "comingsoon.episode." + e.id, c.press());
    return chip;
}

}  // namespace orlen
