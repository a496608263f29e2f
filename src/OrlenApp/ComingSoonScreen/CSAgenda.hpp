#pragma once
// The agenda layout: the feed's days one after another, each a clickable
// header (today's heading in `link`), its episode cards in columns of at
// least 380 points, and its films: the fanned stack with "arriving", at most
// six film cards and, from seven films on, "Show all N films". The header,
// the stack and "Show all" all open the day. A window with no days reads
// "Nothing lands between <today> and <end>.". Each day is a row of the page,
// so only the days in view are built.
#include <memory>
#include <string>
#include <vector>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoonScreen/CSContext.hpp"

namespace Gtk {
class Box;
}

namespace orlen {

struct CSAgenda {
    static constexpr double daySpacing = 18;
    static constexpr double column = 380;
    static constexpr double gridSpacing = 10;
    static constexpr double poster = 44;
    static constexpr std::size_t filmCards = 6;

    // The page's rows of the agenda; the first `gap` points below what is above.
    static std::vector<CSRow> rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context, double gap);
    static std::string emptyText(const ComingSoonFeed& feed);
    // One day: header, episode grid (only with episodes), film group (only with films).
    static Gtk::Box* daySection(const ComingSoonFeed::Day& day, const CSContext& context);
    // A day's height at `width` before it is built (a close guess).
    static double estimate(const ComingSoonFeed::Day& day, double width);
    static Gtk::Box* filmGroup(const ComingSoonFeed::Day& day, const CSContext& context);
    // "Show all 7 films".
    static std::string showAll(std::size_t films) { return "Show all " + std::to_string(films) + " films"; }
};

}  // namespace orlen
