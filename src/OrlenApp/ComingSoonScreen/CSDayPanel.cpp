/*
 * Builds the card for one day of the month grid from the feed's data. make() stacks the heading
 * over either a single line of text or a scrolling list, in which local helpers add the captions
 * and dividers between the rows that CSKit makes. It holds no state: a changed day needs a new
 * card.
 */
#include "ComingSoonScreen/CSDayPanel.hpp"

#include <algorithm>

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "ComingSoon/ComingSoonText.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonScreen/CSTextBlock.hpp"

namespace orlen {

using W = CSText::Weight;

// Goes through Glib::ustring so that UTF-8 letters outside ASCII are upper-cased too.
std::string CSDayPanel::caps(const std::string& text) { return Glib::ustring(text).uppercase(); }

// The plural only adds an "s", so `one` must be a word that takes it; zero gives "0 films".
std::string CSDayPanel::count(std::size_t n, const std::string& one) {
    return n == 1 ? "1 " + one : std::to_string(n) + " " + one + "s";
}

Gtk::Widget* CSDayPanel::make(const DayKey& key, const ComingSoonFeed::Day* day, const ComingSoonFeed& feed,
                              const CSContext& c) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    column->set_halign(Gtk::Align::FILL);
    auto* heading = Gtk::make_managed<CSTextBlock>(ComingSoonText::heading(key, feed.today, feed.calendar),
                                                   CSText::Style{17, W::semibold, c.palette.textPrimary}, false);
    heading->set_name("comingsoon-panel-heading");
    column->append(*heading);
    // A day missing from the feed and one with nothing in it read the same; past this test `day`
    // can be dereferenced.
    if (!day || day->isEmpty()) {
        auto* empty =
            Gtk::make_managed<CSTextBlock>(emptyText, CSText::Style{12, W::regular, c.palette.textSecondary}, false);
        empty->set_name("comingsoon-panel-empty");
        column->append(*empty);
    } else {
        auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
        list->set_name("comingsoon-panel-list");
        auto caption = [&](const std::string& text) {
            auto* l = Gtk::make_managed<Gtk::Label>(caps(text));
            CSText::apply(*l, {11, W::semibold, c.palette.textSecondary, 1, false, true});
            // The label's present attributes are read back and added to, since setting a new list
            // alone would drop them. Pango counts letter spacing in 1/1024 points, so 0.6 becomes
            // 614.
            auto attrs = l->get_attributes();
            auto spacing = Pango::Attribute::create_attr_letter_spacing(int(0.6 * PANGO_SCALE));
            attrs.insert(spacing);
            l->set_attributes(attrs);
            l->set_name("comingsoon-panel-caption");
            list->append(*l);
        };
        auto divider = [&] {
            CSShape::Look look;
            look.stroke = c.palette.textSecondary;
            look.strokeAlpha = 0.16;
            auto* line = Gtk::make_managed<CSShape>(look);
            // Only the height is fixed, at 1; the width is left to the list.
            line->set_size_request(-1, 1);
            line->set_name("comingsoon-panel-divider");
            list->append(*line);
        };
        // An empty group is skipped along with its caption, so a day with films alone has no "0
        // EPISODES".
        if (!day->episodes.empty()) {
            caption(count(day->episodes.size(), "episode"));
            for (const auto& e : day->episodes) {
                list->append(*CSKit::episodeRow(e, c, poster));
                divider();
            }
        }
        if (!day->films.empty()) {
            caption(count(day->films.size(), "film"));
            for (const auto& f : day->films) {
                list->append(*CSKit::filmRow(f, c, poster));
                divider();
            }
        }
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        // No sideways scrolling, so the rows have to take the card's width.
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        // A short list gets just its own height; without this the scroller would ask for little
        // more than its minimum. The maximum below then stops the growth.
        scroller->set_propagate_natural_height(true);
        scroller->set_max_content_height(int(listMaximum));
        scroller->set_child(*list);
        column->append(*scroller);
    }
    auto* card = CSKit::card(c, 16, *column);
    card->set_name("comingsoon-daypanel");
    // Cuts off whatever the list draws beyond the card's bounds.
    card->set_overflow(Gtk::Overflow::HIDDEN);
    return card;
}

}  // namespace orlen
