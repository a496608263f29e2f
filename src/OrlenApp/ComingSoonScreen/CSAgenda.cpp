/*
 * Turns a feed into page rows that are built on demand. Each row carries a closure that makes its
 * widget and another that gives its height, so a day costs little until its closure calls
 * daySection, which in turn calls filmGroup. The estimate repeats the built layout in numbers, so
 * a change to the cards, spacing or film limit has to be made in both. Presses on a day's header,
 * film stack or final button all reach the model with that day's key.
 */
#include "ComingSoonScreen/CSAgenda.hpp"

#include <gtkmm/box.h>

#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoonScreen/CSColumns.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"

namespace orlen {

using W = CSText::Weight;

std::string CSAgenda::emptyText(const ComingSoonFeed& feed) {
    return "Nothing lands between " + ComingSoonText::shortText(feed.today) + " and " +
           ComingSoonText::shortText(feed.end) + ".";
}

std::vector<CSRow> CSAgenda::rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& c, double gap) {
    std::vector<CSRow> out;
    if (feed->days.empty()) {
        // The text and palette are captured by value because the closure runs after this call has
        // returned, when the context reference may be gone.
        out.push_back(CSRow{"agenda-empty", [text = emptyText(*feed), palette = c.palette]() -> Gtk::Widget* {
                                return CSText::make(text, {12, W::regular, palette.textSecondary});
                            },
                            gap, [](double) { return 16.0; }});
        return out;
    }
    // Each closure holds the shared feed and an index rather than a reference to the day, which
    // keeps the feed alive for as long as a row may still be built or measured.
    for (std::size_t i = 0; i < feed->days.size(); ++i)
        out.push_back(CSRow{"agenda-day-" + feed->days[i].id(),
                            [feed, i, c]() -> Gtk::Widget* { return daySection(feed->days[i], c); },
                            i == 0 ? gap : daySpacing,
                            [feed, i](double width) { return estimate(feed->days[i], width); }});
    return out;
}

// For two columns, three episodes and seven films: the episodes take 2 lines, 8 + 300 + 10 = 318;
// the films are cut to six cards in 3 lines, 8 + 30 + 8 + 390 + 20 + 24 = 480. With the 22 of the
// header the day comes to 820.
double CSAgenda::estimate(const ComingSoonFeed::Day& day, double width) {
    const int columns = CSColumns::columnsFor(width, column, gridSpacing);
    // Integer division rounded up, done before the conversion to double: 3 cells in 2 columns give
    // 2 lines. It relies on a column count of at least 1.
    const auto lines = [&](std::size_t cells) { return double((cells + columns - 1) / columns); };
    double h = 22;  // the header
    if (!day.episodes.empty()) {
        const double rows = lines(day.episodes.size());
        h += 8 + rows * 150 + (rows - 1) * gridSpacing;
    }
    if (!day.films.empty()) {
        const double rows = lines(std::min(day.films.size(), filmCards));
        // The parts are the stack of 30 with a gap of 8 on either side, the card lines with their
        // spacing, and 24 for the button that appears past the card limit.
        h += 8 + 30 + 8 + rows * 130 + (rows - 1) * gridSpacing + (day.films.size() > filmCards ? 24 : 0);
    }
    return h;
}

Gtk::Box* CSAgenda::daySection(const ComingSoonFeed::Day& day, const CSContext& c) {
    auto& model = c.model();
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* heading = CSText::make(day.heading, {15, W::semibold, day.isToday ? c.palette.link : c.palette.textPrimary,
                                               1, false, true});
    // The heading and the summary differ in font size, so both align on the baseline to read as
    // one line of text.
    heading->set_valign(Gtk::Align::BASELINE);
    auto* summary = CSText::make(day.summary, {12, W::regular, c.palette.textSecondary, 1});
    summary->set_valign(Gtk::Align::BASELINE);
    label->append(*heading);
    label->append(*summary);
    // The key is copied, since the day need not outlive the button; the model is held by reference
    // and must.
    auto* header = Gtk::make_managed<CSButton>(CSShape::Look{}, label, [&model, key = day.key] { model.openDay(key); });
    header->set_halign(Gtk::Align::START);
    csID(*header, "comingsoon.day." + day.key.raw, c.press());
    section->append(*header);

    if (!day.episodes.empty()) {
        auto* grid = Gtk::make_managed<CSColumns>(column, gridSpacing);
        grid->set_name("comingsoon-episodes");
        for (const auto& e : day.episodes) {
            auto* row = CSKit::episodeRow(e, c, poster);
            grid->append(*CSKit::card(c, 12, *row));
        }
        section->append(*grid);
    }
    if (!day.films.empty()) {
        auto* group = filmGroup(day, c);
        group->set_margin_start(4);
        section->append(*group);
    }
    return section;
}

Gtk::Box* CSAgenda::filmGroup(const ComingSoonFeed::Day& day, const CSContext& c) {
    auto& model = c.model();
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    group->set_name("comingsoon-filmgroup");
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The stack is given all the day's films, not just those that get a card below.
    label->append(*CSKit::filmStack(day.films, c, 20, false));
    auto* arriving = CSText::make("arriving", {12, W::regular, c.palette.textSecondary, 1, false, true});
    arriving->set_valign(Gtk::Align::CENTER);
    label->append(*arriving);
    auto* stack = Gtk::make_managed<CSButton>(CSShape::Look{}, label, [&model, key = day.key] { model.openDay(key); });
    stack->set_halign(Gtk::Align::START);
    csID(*stack, "comingsoon.films." + day.key.raw, c.press());
    group->append(*stack);

    auto* grid = Gtk::make_managed<CSColumns>(column, gridSpacing);
    grid->set_name("comingsoon-films");
    for (std::size_t i = 0; i < day.films.size() && i < filmCards; ++i)
        grid->append(*CSKit::card(c, 12, *CSKit::filmRow(day.films[i], c, poster)));
    group->append(*grid);

    // The same condition adds the button's height in estimate; the two must change together.
    if (day.films.size() > filmCards) {
        auto* all = Gtk::make_managed<CSButton>(
            CSShape::Look{}, CSText::make(showAll(day.films.size()), {12, W::regular, c.palette.link, 1, true, true}),
            [&model, key = day.key] { model.openDay(key); });
        all->set_halign(Gtk::Align::START);
        csID(*all, "comingsoon.allfilms." + day.key.raw, c.press());
        group->append(*all);
    }
    return group;
}

}  // namespace orlen
