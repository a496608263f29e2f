#pragma once
// The poster timeline layout: a row of week chips over one week as a table
// of seven day columns: a header row (weekday or "Today" with a 2-point bar,
// the short date), an episode lane of poster tiles (only with show rows) and
// a films lane of up to three shifted posters captioned with the title or
// "N films". The lanes' labels read upward. The chosen week is the
// timeline's own (`Week`, kept by its maker across rebuilds of the feed); an
// id no week has any more shows the first week.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdk/gdk.h>
#include <gtkmm/box.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoonScreen/CSContext.hpp"

namespace orlen {

class CSPosterTimeline : public Gtk::Box {
public:
    // The chosen week's id; none until a chip is clicked.
    using Week = std::shared_ptr<std::optional<std::string>>;

    static constexpr double laneWidth = 26;
    static constexpr double cellPadding = 8;
    static constexpr double episodeMinimum = 120;
    static constexpr double emptyFilms = 104;
    static constexpr std::size_t postersShown = 3;

    CSPosterTimeline(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context, Week week);

    // The page's one row of the timeline.
    static std::vector<CSRow> rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context, double gap,
                                   Week week);
    // The week shown for `weekID`: its week, else the first; none without weeks.
    static const ComingSoonFeed::Week* resolve(const ComingSoonFeed& feed, const std::optional<std::string>& weekID);
    // "Film 1" for one film, else "5 films".
    static std::string filmsCaption(const std::vector<ComingSoonFeed::FilmItem>& films);
    static std::string filmsHelp(const std::vector<ComingSoonFeed::FilmItem>& films);
    static std::string episodeHelp(const ComingSoonFeed::EpisodeItem& e);

    // The week on screen; none without weeks.
    const ComingSoonFeed::Week* shown() const { return resolve(*feed_, *week_); }

private:
    void build();
    Gtk::Widget* chips(const ComingSoonFeed::Week* shown);
    Gtk::Widget* table(const ComingSoonFeed::Week& week);
    Gtk::Widget* laneLabel(const std::optional<std::string>& title, bool topLine);
    Gtk::Widget* header(const ComingSoonFeed::Cell& cell);
    Gtk::Widget* episodes(const ComingSoonFeed::Cell& cell);
    Gtk::Widget* films(const ComingSoonFeed::Cell& cell);
    // Today tinted, a day outside the window on `background`, else none.
    std::optional<GdkRGBA> ground(const ComingSoonFeed::Cell& cell) const;

    std::shared_ptr<const ComingSoonFeed> feed_;
    CSContext context_;
    Week week_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
