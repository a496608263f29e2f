/*
 * Builds one week of the feed as a table of days, under a row of chips that choose the week. The
 * choice lives in week_, a shared optional id: a chip writes it and has build() throw the children
 * away and make them again from it. table() then goes over the week's cells once for each row,
 * through header(), episodes() and films(), which wrap their content in a CSTimelineCell with a
 * common look. Clicks go to the context's model, which opens the day or the episode.
 */
#include "ComingSoonScreen/CSPosterTimeline.hpp"

#include <algorithm>

#include <glibmm/ustring.h>
#include <gtkmm/fixed.h>
#include <pangomm/layout.h>

#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoonScreen/CSDrawnRow.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSLaneLabel.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/CSTimelineCell.hpp"
#include "ComingSoonScreen/CSTimelineRow.hpp"
#include "ComingSoonScreen/CSTimelineTile.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "MediaShell/TextStyle.hpp"

namespace orlen {

namespace {
using W = CSText::Weight;

Gtk::Box* timelineStack(Gtk::Orientation o, int spacing) {
    auto* b = Gtk::make_managed<Gtk::Box>(o, spacing);
    b->set_halign(Gtk::Align::FILL);
    return b;
}
}  // namespace

// An empty list would read "0 films"; films() asks for a caption only when the day has some.
std::string CSPosterTimeline::filmsCaption(const std::vector<ComingSoonFeed::FilmItem>& films) {
    return films.size() == 1 ? films.front().title : std::to_string(films.size()) + " films";
}

// Names every film of the day, also those whose posters the stack leaves out.
std::string CSPosterTimeline::filmsHelp(const std::vector<ComingSoonFeed::FilmItem>& films) {
    std::string out;
    for (const auto& f : films) out += (out.empty() ? "" : ", ") + f.title;
    return out;
}

std::string CSPosterTimeline::episodeHelp(const ComingSoonFeed::EpisodeItem& e) {
    return e.showName + " " + e.code + ", " + e.whereText;
}

// An id that is no longer in the feed falls back to the first week, as no id does; a feed without
// weeks gives nullptr. The pointer leads into `feed` and is good only while that lives.
const ComingSoonFeed::Week* CSPosterTimeline::resolve(const ComingSoonFeed& feed,
                                                      const std::optional<std::string>& weekID) {
    if (feed.weeks.empty()) return nullptr;
    if (weekID)
        for (const auto& w : feed.weeks)
            if (w.id() == *weekID) return &w;
    return &feed.weeks.front();
}

// The row's maker holds the `week` pointer, so a timeline made again from the same row opens on
// the week last chosen. With a null `week` each timeline starts a choice of its own.
std::vector<CSRow> CSPosterTimeline::rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& c, double gap,
                                          Week week) {
    // The same test as in table(): without shows there is no episodes lane, and the row gives the
    // smaller figure.
    const bool lanes = !feed->shows.empty();
    return {CSRow{"timeline",
                  [feed, c, week]() -> Gtk::Widget* { return Gtk::make_managed<CSPosterTimeline>(feed, c, week); },
                  gap, [lanes](double) { return lanes ? 420.0 : 250.0; }}};
}

// week_ is never null after this, so the chips can write through it without a check.
CSPosterTimeline::CSPosterTimeline(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context, Week week)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10), feed_(std::move(feed)), context_(context),
      week_(week ? std::move(week) : std::make_shared<std::optional<std::string>>()) {
    set_name("comingsoon-timeline");
    set_hexpand(true);
    build();
}

// Takes the whole content down first, so it can run again at any time but not from inside a
// handler of one of its own children. Without a week to show, the chips' row stays and the table
// is left out.
void CSPosterTimeline::build() {
    while (auto* child = get_first_child()) remove(*child);
    const auto* w = shown();
    append(*chips(w));
    if (w) append(*table(*w));
}

Gtk::Widget* CSPosterTimeline::chips(const ComingSoonFeed::Week* shownWeek) {
    const auto& p = context_.palette;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_name("comingsoon-weekchips");
    for (const auto& week : feed_->weeks) {
        // Compared with the week really shown, not with the stored id, so the first chip is marked
        // when nothing was chosen or the id is out of date.
        const bool selected = shownWeek && shownWeek->id() == week.id();
        CSShape::Look look;
        look.capsule = true;
        look.fill = selected ? p.accent : p.surface;
        look.stroke = p.textSecondary;
        look.strokeAlpha = 0.25;
        look.padLeft = look.padRight = 10;
        look.padTop = look.padBottom = 5;
        auto* label = CSText::make(week.label, {12, selected ? W::semibold : W::regular,
                                                selected ? p.onAccent : p.textPrimary, 1, false, true});
        // The id is captured by value because the handler runs long after this loop. The choice is
        // written at once and read by the later rebuild; the weak pointer makes that rebuild do
        // nothing if the timeline went in between.
        auto* chip = Gtk::make_managed<CSButton>(look, label, [this, id = week.id()] {
            *week_ = id;
            // Rebuilt once the click is out: the chip is among what goes.
            Glib::signal_idle().connect_once(sigc::track_object(
                [this, alive = std::weak_ptr<bool>(alive_)] {
                    if (!alive.expired()) build();
                },
                *this));
        });
        chip->set_valign(Gtk::Align::CENTER);
        // The selection is otherwise told by colour and weight alone, which a screen reader can't
        // pass on.
        if (selected) gtk_accessible_update_state(GTK_ACCESSIBLE(chip->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE, -1);
        csID(*chip, "comingsoon.week." + week.id(), context_.press());
        row->append(*chip);
    }
    return row;
}

Gtk::Widget* CSPosterTimeline::table(const ComingSoonFeed::Week& week) {
    const auto& p = context_.palette;
    const bool lanes = !feed_->shows.empty();
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // Each row goes over week.cells in the same order, so a day has the same position in all of
    // them; a `cellOf` must return a widget even for a day with nothing in it.
    auto addRow = [&](Gtk::Widget* label, auto&& cellOf, const std::string& name) {
        label->set_valign(Gtk::Align::FILL);
        auto* row = Gtk::make_managed<CSTimelineRow>(*label);
        row->set_name(name);
        for (const auto& cell : week.cells) row->append(*cellOf(cell));
        rows->append(*row);
    };
    addRow(laneLabel(std::nullopt, false), [this](const auto& cell) { return header(cell); }, "comingsoon-headers");
    if (lanes)
        addRow(laneLabel(std::string("Episodes"), false), [this](const auto& cell) { return episodes(cell); },
               "comingsoon-episodes-lane");
    // Without the episodes lane the films come right under the headers, and their label is asked
    // for a top line.
    addRow(laneLabel(std::string("Films"), !lanes), [this](const auto& cell) { return films(cell); },
           "comingsoon-films-lane");
    CSShape::Look look;
    look.radius = 8;
    look.fill = p.surface;
    look.stroke = p.textSecondary;
    look.strokeAlpha = 0.16;
    look.clip = true;
    auto* shape = Gtk::make_managed<CSShape>(look, rows);
    shape->set_name("comingsoon-timeline-table");
    // Cuts what the rows draw outside the table's bounds.
    shape->set_overflow(Gtk::Overflow::HIDDEN);
    return shape;
}

// The films lane is known by its text, so the word here and the one table() passes must change
// together. It is the last row and gives up the line the other labels have; `topLine` counts for
// it alone.
Gtk::Widget* CSPosterTimeline::laneLabel(const std::optional<std::string>& title, bool topLine) {
    const auto& p = context_.palette;
    const bool films = title && *title == "Films";
    return Gtk::make_managed<CSLaneLabel>(title, p.textSecondary, p.textSecondary.gdk(0.16), !films, films && topLine);
}

// Today is tested first, so it keeps its tint even outside the window. A day in the window gets no
// colour of its own, and the others get the plain background.
std::optional<GdkRGBA> CSPosterTimeline::ground(const ComingSoonFeed::Cell& cell) const {
    if (cell.isToday) return context_.palette.signedIn.gdk(0.08);
    if (cell.inWindow) return std::nullopt;
    return context_.palette.background.gdk(1);
}

namespace {
// `bottom` is true for the headers and the episodes and false for the films, which end the table.
CSTimelineCell::Look cellLook(const std::optional<GdkRGBA>& ground, const Palette& p, bool bottom) {
    CSTimelineCell::Look look;
    look.ground = ground;
    look.line = p.textSecondary.gdk(0.16);
    look.bottomLine = bottom;
    return look;
}
}  // namespace

Gtk::Widget* CSPosterTimeline::header(const ComingSoonFeed::Cell& cell) {
    const auto& p = context_.palette;
    auto& model = context_.model();
    // The weekday (or "Today") over the short date, drawn by one widget.
    auto* label = Gtk::make_managed<CSDrawnRow>(CSDrawnRow::Poster{}, p, nullptr, 0, 0);
    label->addText(cell.isToday ? std::string("Today") : ComingSoonText::weekdayShort(cell.key, feed_->calendar),
                   {11, W::regular, cell.isToday ? p.signedIn : p.textSecondary, 1});
    label->addText(ComingSoonText::shortText(cell.key), {14, W::semibold, p.textPrimary, 1});
    // The key is copied into the handler but the model is held by reference, so the model must
    // outlive the button.
    auto* button = Gtk::make_managed<CSButton>(CSShape::Look{}, label, [&model, key = cell.key] { model.openDay(key); });
    button->set_halign(Gtk::Align::FILL);
    csID(*button, "comingsoon.day." + cell.key.raw, context_.press());
    auto look = cellLook(ground(cell), p, true);
    if (cell.isToday) look.bar = p.signedIn.gdk(1);
    auto* out = Gtk::make_managed<CSTimelineCell>(*button, look);
    csName(*out, "comingsoon-header-" + cell.key.raw);
    return out;
}

Gtk::Widget* CSPosterTimeline::episodes(const ComingSoonFeed::Cell& cell) {
    const auto& p = context_.palette;
    auto& model = context_.model();
    ChannelState& state = context_.state;
    // Made even for a day without episodes, so that the lane has a cell in every column.
    auto* tiles = timelineStack(Gtk::Orientation::VERTICAL, 8);
    if (cell.day)
        for (const auto& e : cell.day->episodes) {
            // The handler keeps its own copy of the episode, while the model and the channel state
            // are references that must outlive the tile.
            auto* tile = Gtk::make_managed<CSTimelineTile>(
                CSTimelineTile::Poster{e.posterURL(context_.services.imageServer), 36, 54}, p,
                context_.services.artwork, e.code, CSText::Style{11, W::semibold, p.textPrimary, 1}, e.showName,
                CSText::Style{11, W::regular, p.textSecondary, 2}, 6, [&model, &state, e] { model.openEpisode(e, state); });
            CSKit::help(*tile, episodeHelp(e));
            csID(*tile, "comingsoon.episode." + e.id, context_.press());
            tiles->append(*tile);
        }
    // Sets a least height and leaves the width open, so an empty day still holds the lane open.
    tiles->set_size_request(-1, int(episodeMinimum));
    auto* out = Gtk::make_managed<CSTimelineCell>(*tiles, cellLook(ground(cell), p, true));
    csName(*out, "comingsoon-episodes-" + cell.key.raw);
    return out;
}

Gtk::Widget* CSPosterTimeline::films(const ComingSoonFeed::Cell& cell) {
    const auto& p = context_.palette;
    auto& model = context_.model();
    Gtk::Widget* content = nullptr;
    if (cell.day && !cell.day->films.empty()) {
        const auto& list = cell.day->films;
        auto* label = timelineStack(Gtk::Orientation::VERTICAL, 4);
        auto* posters = Gtk::make_managed<Gtk::Fixed>();
        g_object_set(posters->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
        // The area has to hold the whole stack: a third poster, at (14, 8), reaches 76 by 101 and
        // fits, while a fourth, at (21, 12), would reach 83 by 105 and be clipped.
        posters->set_size_request(80, 104);
        posters->set_halign(Gtk::Align::CENTER);
        posters->set_overflow(Gtk::Overflow::HIDDEN);
        const std::size_t k = std::min(list.size(), postersShown);
        // Later children of a Gtk::Fixed are drawn over earlier ones, so the list is put in
        // backwards: with three posters i runs 2, 1, 0. The test comes before the decrement takes
        // effect, so the unsigned index never wraps inside the loop.
        for (std::size_t i = k; i-- > 0;)  // the first drawn last, on top
            posters->put(*Gtk::make_managed<CSPoster>(list[i].posterURL, 62, 93, p, context_.services.artwork),
                         7.0 * double(i), 4.0 * double(i));
        label->append(*posters);
        auto* caption = CSText::fitted(filmsCaption(list), {11, W::regular, p.textPrimary, 2});
        caption->centre();
        caption->set_name("comingsoon-films-caption");
        label->append(*caption);
        // The posters and the caption are one button that opens the day; a single film has no
        // click of its own here.
        auto* button =
            Gtk::make_managed<CSButton>(CSShape::Look{}, label, [&model, key = cell.key] { model.openDay(key); });
        button->set_halign(Gtk::Align::FILL);
        CSKit::help(*button, filmsHelp(list));
        csID(*button, "comingsoon.films." + cell.key.raw, context_.press());
        content = button;
    } else {
        // A day without films gets a plain box of a set height instead of a button, so there is
        // nothing to press or focus.
        auto* empty = Gtk::make_managed<Gtk::Box>();
        empty->set_size_request(-1, int(emptyFilms));
        content = empty;
    }
    auto* out = Gtk::make_managed<CSTimelineCell>(*content, cellLook(ground(cell), p, false));
    csName(*out, "comingsoon-films-" + cell.key.raw);
    return out;
}

}  // namespace orlen
