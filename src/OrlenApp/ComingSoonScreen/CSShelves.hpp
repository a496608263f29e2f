#pragma once
// The shelves layout: a spotlight card for the featured episode, then titled
// rows of poster cards that scroll sideways: "Next for you" (the followed
// shows with something next), "This week" (each day's episodes, then its
// films card), "Films arriving" and "Later" (episodes only; a day of films
// alone its films card). Each section is a row of the page, 18 apart, present
// only with something to show; no shelf caps its cards. Every card calls one
// of the model's actions.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/CSLazyRow.hpp"

namespace Gtk {
class Box;
class Widget;
}

namespace orlen {

struct CSShelves {
    static constexpr double sectionSpacing = 18;
    static constexpr double cardWidth = 104;
    // A "Next for you" card: 230 and its padding.
    static constexpr double showCardWidth = 250;
    // A poster card's height, the row's until its first cards are made.
    static constexpr double cardHeight = 195;

    // The page's rows of the shelves; the first `gap` points below what is above.
    static std::vector<CSRow> rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context, double gap);

    // A title (and subtitle) over a sideways row of `cards`, each made when
    // it scrolls into view.
    static Gtk::Box* shelf(const std::string& title, const std::optional<std::string>& sub, std::vector<CSCard> cards,
                           const CSContext& context);
    // The episodes of `days`, each day followed by its films card unless it
    // has episodes and the shelf is `episodesOnly` or titled "Later".
    static Gtk::Box* dayShelf(const std::string& title, const std::optional<std::string>& sub,
                              const std::vector<ComingSoonFeed::Day>& days, bool episodesOnly,
                              std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context);
    // The cards one day gives a day shelf, as their identifiers.
    static std::vector<std::string> dayCards(const ComingSoonFeed::Day& day, const std::string& title,
                                             bool episodesOnly);
    // The spotlight card's body for `episode`.
    static Gtk::Widget* spotlight(const ComingSoonFeed::EpisodeItem& episode, const ComingSoonFeed& feed,
                                  const CSContext& context);
    static Gtk::Widget* showCard(const ComingSoonFeed::ShowRow& row, const CSContext& context);
    static Gtk::Widget* episodeCard(const ComingSoonFeed::EpisodeItem& episode, const ComingSoonFeed::Day& day,
                                    const ComingSoonFeed& feed, const CSContext& context);
    static Gtk::Widget* filmsCard(const ComingSoonFeed::Day& day, const CSContext& context);
    static Gtk::Widget* filmCard(const ComingSoonFeed::FilmItem& film, const CSContext& context);
    // `text` as a small label over a poster's top-left corner.
    static Gtk::Widget* badge(const std::string& text, const CSContext& context);
    // "Today", else "Tue Jan 6".
    static std::string dayBadge(const ComingSoonFeed::Day& day, const ComingSoonFeed& feed);
    // "<show> <code>, <where>".
    static std::string episodeHelp(const ComingSoonFeed::EpisodeItem& episode);
    static std::string thisWeekSub(const ComingSoonFeed& feed);
    static std::string laterSub(const ComingSoonFeed& feed);
};

}  // namespace orlen
