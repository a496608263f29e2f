/*
 * Builds the month as a row of weekday names over one row of cells per week, paired with a panel
 * for the selected day. Each cell is handed its chips, its films and a maker of "+N more" links,
 * and settles by its own height how many episodes to show. Presses go to the model; a change of
 * its selected day comes back through a signal, upon which the cells are restyled and the panel is
 * rebuilt, while the cells themselves stay. The cells are kept in the order the feed's weeks list
 * them, and restyling relies on that order. The model must outlive the widgets, whose handlers
 * hold it by reference.
 */
#include "ComingSoonScreen/CSMonthGrid.hpp"

#include <algorithm>

#include <glibmm/ustring.h>

#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoonScreen/CSDayPanel.hpp"
#include "ComingSoonScreen/CSDrawnFilmStack.hpp"
#include "ComingSoonScreen/CSEpisodeChip.hpp"
#include "ComingSoonScreen/CSHelpTips.hpp"
#include "ComingSoonScreen/CSChipFace.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSMonthCell.hpp"
#include "ComingSoonScreen/CSPair.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/CSTextButton.hpp"
#include "ComingSoonScreen/CSWeekRow.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {
using W = CSText::Weight;

Gtk::Box* gridStack(Gtk::Orientation o, int spacing) {
    auto* b = Gtk::make_managed<Gtk::Box>(o, spacing);
    b->set_halign(Gtk::Align::FILL);
    return b;
}

// A chip: `content` 5 in, on `background` with corners of 5, full width.
CSButton* gridChip(Gtk::Widget& content, const std::string& id, const CSContext& c, std::function<void()> run) {
    auto look = CSShape::padded(5);
    look.radius = 5;
    look.fill = c.palette.background;
    auto* b = Gtk::make_managed<CSButton>(look, &content, std::move(run));
    b->set_halign(Gtk::Align::FILL);
    csID(*b, id, c.press());
    return b;
}

CSButton* gridMoreLink(const std::string& text, const std::string& id, const CSContext& c, std::function<void()> run) {
    // The link and its text one widget.
    auto* b = Gtk::make_managed<CSTextButton>(text, CSText::Style{10.5, W::regular, c.palette.textSecondary, 1},
                                              std::move(run));
    // At the start rather than filling, the link takes no more than its natural width of the row
    // it is given, where the chips stretch over theirs.
    b->set_halign(Gtk::Align::START);
    csID(*b, id, c.press());
    return b;
}

void gridSetLabel(Gtk::Widget& w, const std::string& label) {
    // The accessible name replaces the bare text for assistive tools, so a day's number or a "+2
    // more" is read out with its full date. The -1 ends the variable argument list and must stay
    // last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(w.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// Joins with a comma and a space, none before the first: "A" and "B" give "A, B", and no parts
// give an empty string.
std::string gridJoined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

Gtk::Widget* gridEpisodeChip(const ComingSoonFeed::EpisodeItem& e, const CSContext& c) {
    auto& model = c.model();
    ChannelState& state = c.state;
    // The press handler holds its own copy of the episode, so it doesn't depend on the caller's
    // item, but the model and the channel state by reference.
    auto* b = Gtk::make_managed<CSEpisodeChip>(
        e.showName, CSText::Style{10.5, W::semibold, c.palette.textPrimary, 2},
        e.code + " \u00B7 " + CSMonthGrid::chipWhere(e), CSText::Style{10.5, W::regular, c.palette.textSecondary, 3},
        CSChannelDot::colorFor(e.channelID, c), c.palette.textSecondary, c.palette.background,
        [&model, &state, e] { model.openEpisode(e, state); });
    csID(*b, "comingsoon.episode." + e.id, c.press());
    CSHelpTips::give(*b, CSMonthGrid::episodeHelp(e));
    return b;
}

Gtk::Widget* gridFilmChip(const ComingSoonFeed::FilmItem& f, const CSContext& c) {
    auto* poster = Gtk::make_managed<CSPoster>(f.posterURL, 22, 33, c.palette, c.services.artwork);
    auto* title = CSText::fitted(f.title, {10.5, W::semibold, c.palette.textPrimary, 2});
    auto* access = CSText::fitted(f.accessLabel(), {10, W::regular, c.palette.textSecondary, 3});
    auto& model = c.model();
    auto* b = gridChip(*CSChipFace::poster(*poster, *title, *access, 5), "comingsoon.film." + f.id, c,
                       [&model, f] { model.openFilm(f); });
    CSHelpTips::give(*b, f.title + ", " + f.accessLabel());
    return b;
}
}  // namespace

// A cell without a day in the feed still gets a label, ending in "nothing".
std::string CSMonthGrid::cellLabel(const ComingSoonFeed::Cell& cell, const ComingSoonFeed& feed) {
    return ComingSoonText::longText(cell.key, feed.calendar) + ", " + (cell.day ? cell.day->summary : "nothing");
}

// The first of a month is written with its short date, so that the place where one month turns
// into the next can be seen; other days show the bare number, such as 14.
std::string CSMonthGrid::dateText(const DayKey& key) {
    return key.day == 1 ? ComingSoonText::shortText(key) : std::to_string(key.day);
}

// An episode that isn't broadcast is placed by its channel's name; a broadcast one by its outlet
// if known, else by "Broadcast" alone.
std::string CSMonthGrid::chipWhere(const ComingSoonFeed::EpisodeItem& e) {
    if (!e.isBroadcast) return e.channelName;
    return e.outlet ? "Broadcast on " + *e.outlet : std::string("Broadcast");
}

std::string CSMonthGrid::episodeHelp(const ComingSoonFeed::EpisodeItem& e) {
    return e.showName + " " + e.code + ", " + e.whereText + ". Click to open it on " + e.channelName + ".";
}

// Rows given to film chips, fewer as episodes take up the cell: two with no episodes, one with a
// single episode, none from two on, where the films are drawn as one stack instead.
std::size_t CSMonthGrid::filmRows(const ComingSoonFeed::Day& day) {
    return day.episodes.empty() ? 2 : day.episodes.size() == 1 ? 1 : 0;
}

std::vector<std::size_t> CSMonthGrid::candidates(const ComingSoonFeed::Day& day) {
    std::vector<std::size_t> out;
    // Counts down to 0 inclusive: the limit is raised by one and n is lowered in the test, before
    // the body sees it, which keeps the unsigned n from wrapping inside the loop. Two episodes
    // give 2, 1, 0. A day with films alone gives just 0, not an empty list, which the cell would
    // take as having no entries and so leave the films out.
    for (std::size_t n = std::min(day.episodes.size(), episodesShown) + 1; n-- > 0;) out.push_back(n);
    return out;
}

// Names the episodes from index `shown` on, those the link's number counts; `shown` at or past the
// end gives an empty string.
std::string CSMonthGrid::hiddenEpisodes(const ComingSoonFeed::Day& day, std::size_t shown) {
    std::vector<std::string> parts;
    for (std::size_t i = shown; i < day.episodes.size(); ++i)
        parts.push_back(day.episodes[i].showName + " " + day.episodes[i].code);
    return gridJoined(parts);
}

std::string CSMonthGrid::hiddenFilms(const ComingSoonFeed::Day& day, std::size_t shown) {
    std::vector<std::string> parts;
    for (std::size_t i = shown; i < day.films.size(); ++i) parts.push_back(day.films[i].title);
    return gridJoined(parts);
}

Gtk::Widget* CSMonthGrid::moreEpisodes(const ComingSoonFeed::Cell& cell, const ComingSoonFeed::Day& day,
                                       std::size_t shown, const ComingSoonFeed& feed, const CSContext& c) {
    // A count that covers the whole day needs no link. With five episodes and three shown the link
    // reads "+2 more"; with two shown, "+3 more".
    if (shown >= day.episodes.size()) return nullptr;
    auto& model = c.model();
    const std::size_t hidden = day.episodes.size() - shown;
    // The id depends on the day and not on the count, so the links made for different counts of
    // one day share it. The cell enrols the one on screen again for that reason.
    auto* more = gridMoreLink("+" + std::to_string(hidden) + " more", "comingsoon.more." + cell.key.raw, c,
                              [&model, key = cell.key] { model.openDay(key); });
    CSHelpTips::give(*more, hiddenEpisodes(day, shown));
    gridSetLabel(*more, std::to_string(hidden) + " more episodes on " + ComingSoonText::longText(cell.key, feed.calendar));
    return more;
}

// These entries stay the same whichever episode count the cell picks, so they are made once, with
// the cell.
std::vector<Gtk::Widget*> CSMonthGrid::filmEntries(const ComingSoonFeed::Cell& cell, const ComingSoonFeed::Day& day,
                                                   const CSContext& c) {
    std::vector<Gtk::Widget*> out;
    if (day.films.empty()) return out;
    auto& model = c.model();
    auto open = [&model, key = cell.key] { model.openDay(key); };
    const std::size_t rows = filmRows(day);
    if (rows > 0) {
        // With no episodes and five films, two chips are made and a link "+3 more" follows; with
        // two films or fewer there is no link.
        const std::size_t n = std::min(rows, day.films.size());
        for (std::size_t i = 0; i < n; ++i) out.push_back(gridFilmChip(day.films[i], c));
        if (day.films.size() > n) {
            auto* more = gridMoreLink("+" + std::to_string(day.films.size() - n) + " more",
                                      "comingsoon.films." + cell.key.raw, c, open);
            CSHelpTips::give(*more, hiddenFilms(day, n));
            out.push_back(more);
        }
        return out;
    }
    // No rows for film chips: a single widget stands for all the films, its help names every one
    // from the first, and a press opens the day as the link would.
    auto* films = Gtk::make_managed<CSDrawnFilmStack>(day.films, 16, c.palette, c.services.artwork, open);
    CSHelpTips::give(*films, hiddenFilms(day, 0));
    csID(*films, "comingsoon.films." + cell.key.raw, c.press());
    out.push_back(films);
    return out;
}

CSMonthGrid::CSMonthGrid(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), feed_(std::move(feed)), context_(context) {
    set_name("comingsoon-monthgrid");
    // Some 300 chips, days, links and films: clicked through one gesture.
    CSButton::takeClicksWithin(*this);
    // And their help shown by the grid as each is hovered.
    CSHelpTips::answerWithin(*this);
    // The holder must exist before the pair that takes it and before showPanel fills it. It stays
    // for the grid's life while its content is swapped, and clips what the panel draws past its
    // edges.
    panelHolder_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    panelHolder_->set_name("comingsoon-daypanel-holder");
    panelHolder_->set_overflow(Gtk::Overflow::HIDDEN);
    auto* g = grid();
    auto& model = context_.model();
    pair_ = Gtk::make_managed<CSPair>(*g, *panelHolder_, wideWidth, panelWidth, gap, CSPair::Narrow::alone,
                                      [&model](bool wide) { model.monthPanelInline = wide; });
    pair_->set_hexpand(true);
    append(*pair_);
    showPanel();
    // The signal fires before the value changes, so reading the selection here would still give
    // the old day. The posted work may run after the grid is gone, hence the weak pointer it
    // checks before touching any member.
    bag_.push_back(model.selectedDay.willSet.connect([this](const std::optional<DayKey>&) {
        // Read once the new value is stored.
        MainQueue::post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired()) return;
            restyle();
            showPanel();
        });
    }));
}

CSMonthGrid::~CSMonthGrid() {
    // Dropping the token makes work already posted return early; disconnecting stops further
    // signals from reaching a destroyed grid. Both are needed, as a disconnect doesn't recall what
    // is already queued.
    alive_.reset();
    for (auto& c : bag_) c.disconnect();
}

std::vector<CSRow> CSMonthGrid::rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& c, double gap) {
    // The week count is taken now, so the height function needs no feed and gives the same height
    // for any width: five weeks give 20 plus five times 170 and the spacing.
    const double weeks = double(feed->weeks.size());
    return {CSRow{"monthgrid", [feed, c]() -> Gtk::Widget* { return Gtk::make_managed<CSMonthGrid>(feed, c); }, gap,
                  [weeks](double) { return 20 + weeks * (170 + spacing); }}};
}

// With no day chosen, today counts as selected, for the outline and the panel alike.
DayKey CSMonthGrid::selected() const { return context_.model().selectedDay->value_or(feed_->today); }

Gtk::Widget* CSMonthGrid::grid() {
    auto* g = gridStack(Gtk::Orientation::VERTICAL, int(spacing));
    g->set_name("comingsoon-grid");
    g->set_hexpand(true);
    auto* weekdays = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, int(spacing));
    weekdays->set_homogeneous(true);
    weekdays->set_name("comingsoon-weekdays");
    // The names come from the first week's cells, so they follow the feed's own order of weekdays.
    // A feed without weeks leaves the row empty, as there is no first week to read.
    if (!feed_->weeks.empty())
        for (const auto& cell : feed_->weeks.front().cells) {
            auto* l = CSText::make(Glib::ustring(ComingSoonText::weekdayShort(cell.key, feed_->calendar)).uppercase(),
                                   {11, W::semibold, context_.palette.textSecondary, 1});
            // The same 6 as a cell's padding, so each name starts in line with the content of the
            // cells below.
            l->set_margin_start(6);
            l->set_hexpand(true);
            weekdays->append(*l);
        }
    g->append(*weekdays);
    for (const auto& week : feed_->weeks) {
        auto* row = Gtk::make_managed<CSWeekRow>(int(spacing));
        csName(*row, "comingsoon-week-" + week.id());
        for (const auto& cell : week.cells) row->append(*cellView(cell));
        g->append(*row);
    }
    // Only now are all the cells recorded; until this call they have just the padded look they
    // were made with.
    restyle();
    return g;
}

CSMonthCell* CSMonthGrid::makeCell(const ComingSoonFeed::Cell& cell, std::shared_ptr<const ComingSoonFeed> feed,
                                   const CSContext& c) {
    auto& model = c.model();
    CSMonthCell::Parts parts;
    parts.date = dateText(cell.key);
    parts.dateStyle = {12, W::semibold, c.palette.textPrimary, 1, false, true};
    parts.today = cell.isToday;
    parts.markStyle = {10, W::bold, c.palette.signedIn, 1, false, true};
    parts.header = Gtk::make_managed<CSButton>(CSShape::Look{}, nullptr, [&model, key = cell.key] { model.openDay(key); });
    csID(*parts.header, "comingsoon.day." + cell.key.raw, c.press());
    gridSetLabel(*parts.header, cellLabel(cell, *feed));
    if (cell.day) {
        const auto& day = *cell.day;
        parts.counts = candidates(day);
        parts.episodeCount = day.episodes.size();
        for (std::size_t i = 0; i < std::min(day.episodes.size(), episodesShown); ++i)
            parts.episodes.push_back(gridEpisodeChip(day.episodes[i], c));
        // The cell calls this later, when it first tries a count, so the maker keeps its own copy
        // of the day's cell and context and a share of the feed instead of references to this
        // call's arguments.
        parts.moreLink = [cell, feed, c](std::size_t shown) {
            return moreEpisodes(cell, *cell.day, shown, *feed, c);
        };
        parts.films = filmEntries(cell, day, c);
    }
    auto* view = Gtk::make_managed<CSMonthCell>(CSShape::padded(CSMonthCell::padding), std::move(parts), c.press());
    csName(*view, "comingsoon-cell-" + cell.key.raw);
    // Sets a least height and leaves the width free, so short days don't shrink their row below
    // it.
    view->set_size_request(-1, int(cellMinimum));
    view->set_hexpand(true);
    if (!cell.inWindow) view->set_opacity(0.7);
    return view;
}

Gtk::Widget* CSMonthGrid::cellView(const ComingSoonFeed::Cell& cell) {
    auto* view = makeCell(cell, feed_, context_);
    // Recorded in the order made, week by week, which restyle counts on to match cells with the
    // feed.
    cells_.push_back(Cell{cell.key, cell.isToday, view});
    return view;
}

void CSMonthGrid::restyle() {
    const DayKey sel = selected();
    const auto& p = context_.palette;
    std::size_t i = 0;
    for (const auto& week : feed_->weeks)
        for (const auto& cell : week.cells) {
            if (i >= cells_.size()) return;
            // Walks the feed and the recorded cells in step, so the index advances once per feed
            // cell. Each cell's look is set anew, which also takes the outline off the day
            // selected before.
            auto& made = cells_[i++];
            auto look = made.shape->look();
            look.radius = 8;
            look.fill = cell.inWindow ? p.surface : p.background;
            // Selection is tested before today: when today is the selected day it gets the
            // selection's outline, and its own returns once another day is chosen.
            if (made.key.raw == sel.raw) {
                look.stroke = p.textPrimary;
                look.strokeAlpha = 0.7;
                look.strokeWidth = 1.5;
            } else if (made.isToday) {
                look.stroke = p.signedIn;
                look.strokeAlpha = 1;
                look.strokeWidth = 1.5;
            } else {
                look.stroke = p.textSecondary;
                look.strokeAlpha = 0.16;
                look.strokeWidth = 1;
            }
            made.shape->setLook(look);
        }
}

void CSMonthGrid::showPanel() {
    while (auto* child = panelHolder_->get_first_child()) panelHolder_->remove(*child);
    // Read after the old panel is removed and on each call, so the panel always shows the day the
    // model holds at that moment.
    const DayKey key = selected();
    auto* panel = CSDayPanel::make(key, feed_->day(key), *feed_, context_);
    panelHolder_->append(*panel);
}

}  // namespace orlen
