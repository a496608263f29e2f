#pragma once
// The show board layout: one card per followed show (poster, name, where it
// is watched, how far seen, the next episode in `link` once it is out, the
// open and episodes actions, its links and up to ten date chips scrolling
// sideways) beside a column of at most twelve arriving films when 936 points
// hold both, else the films below. Without show rows: the invitation to
// follow shows (not under the films filter) over a grid of every arriving
// film. The show cards and that grid's film cards are made as they come
// near the scrolled window's view (all of them outside one).
#include <memory>
#include <string>
#include <vector>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoonScreen/CSContext.hpp"

namespace Gtk {
class Box;
class Widget;
}

namespace orlen {

struct CSShowBoard {
    static constexpr double spacing = 16;
    static constexpr double showColumn = 560;
    static constexpr double filmsColumnWidth = 360;
    static constexpr double sideBySide = showColumn + spacing + filmsColumnWidth;  // 936
    static constexpr std::size_t filmCards = 12;
    static constexpr std::size_t dateChips = 10;
    static constexpr double poster = 52;
    static constexpr const char* inviteTitle = "Follow the shows you watch and this board tracks them";
    static constexpr const char* inviteText =
        "Each followed show gets a card here: the next episode and when it lands, how far you have seen, and one "
        "press to open it on its service.";
    static constexpr const char* followTitle = "Choose shows to follow\u2026";
    static constexpr const char* followSection = "shows";

    // The page's one row of the board.
    static std::vector<CSRow> rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context, double gap);
    static Gtk::Widget* make(const ComingSoonFeed& feed, const CSContext& context);

    static Gtk::Widget* followInvitation(const CSContext& context);
    static Gtk::Box* filmsGrid(const ComingSoonFeed& feed, const CSContext& context);
    static Gtk::Box* cards(const ComingSoonFeed& feed, const CSContext& context);
    static Gtk::Box* filmsColumn(const ComingSoonFeed& feed, const CSContext& context);
    static Gtk::Box* showCard(const ComingSoonFeed::ShowRow& row, const ComingSoonFeed& feed, const CSContext& context);
    static Gtk::Widget* dateChip(const ComingSoonFeed::EpisodeItem& e, const ComingSoonFeed& feed,
                                 const CSContext& context);
    // "Show all 13 films in Agenda".
    static std::string showAll(std::size_t films) {
        return "Show all " + std::to_string(films) + " films in Agenda";
    }
    // "<show> <code>, <where>".
    static std::string chipHelp(const ComingSoonFeed::EpisodeItem& e);
    static bool isToday(const ComingSoonFeed::EpisodeItem& e, const ComingSoonFeed& feed);
};

}  // namespace orlen
