#pragma once
// The month grid layout: the feed's weeks as a calendar under a row of
// weekday names, and beside it, when the layout is at least 1,132 wide, the
// day panel of the selected day (the model's, else today). Each cell has its
// header (a "TODAY" mark, the date: the short date on the 1st), up to three
// episode chips (as many as the height offered holds; the smaller choices
// are made only when a height asks for them), "+N more", and its
// films: two chips with no episodes, one with one, the compact stack with
// more. Whichever arrangement comes on screen writes the model's
// `monthPanelInline` (true beside the panel, false alone); a new selection
// moves the borders and the panel without rebuilding the grid. The grid
// takes its controls' clicks through one gesture and shows their help as
// the tooltip of the one under the pointer (CSHelpTips): each has its help
// as its accessible description, not a tooltip of its own.
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoonScreen/CSContext.hpp"

namespace orlen {

class CSButton;
class CSMonthCell;
class CSPair;
class CSShape;

class CSMonthGrid : public Gtk::Box {
public:
    static constexpr double gap = 16;
    static constexpr double gridMinimum = 806;
    static constexpr double panelWidth = 310;
    static constexpr double wideWidth = gridMinimum + gap + panelWidth;  // 1,132
    static constexpr double spacing = 6;
    static constexpr double cellMinimum = 120;
    static constexpr std::size_t episodesShown = 3;

    CSMonthGrid(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context);
    ~CSMonthGrid() override;

    // The page's one row of the grid.
    static std::vector<CSRow> rows(std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context, double gap);

    DayKey selected() const;
    CSPair& arrangement() const { return *pair_; }

    // "<long date>, <summary>", or ", nothing" without a day.
    static std::string cellLabel(const ComingSoonFeed::Cell& cell, const ComingSoonFeed& feed);
    // The 1st's short date, else the day number.
    static std::string dateText(const DayKey& key);
    // "Broadcast on <outlet>", "Broadcast" or the channel's name.
    static std::string chipWhere(const ComingSoonFeed::EpisodeItem& e);
    // Film chips a day shows: 2 with no episodes, 1 with one, 0 from two on.
    static std::size_t filmRows(const ComingSoonFeed::Day& day);
    // The candidate episode counts of a day, largest first (3, 2, 1, 0).
    static std::vector<std::size_t> candidates(const ComingSoonFeed::Day& day);
    // The help of the hidden episodes' and films' links.
    static std::string hiddenEpisodes(const ComingSoonFeed::Day& day, std::size_t shown);
    static std::string hiddenFilms(const ComingSoonFeed::Day& day, std::size_t shown);
    static std::string episodeHelp(const ComingSoonFeed::EpisodeItem& e);

    // A day's cell with its controls, enrolled in the context's press table.
    static CSMonthCell* makeCell(const ComingSoonFeed::Cell& cell, std::shared_ptr<const ComingSoonFeed> feed,
                                 const CSContext& context);
    // A cell's "+N more" of the episodes past `shown` (none when it shows all).
    static Gtk::Widget* moreEpisodes(const ComingSoonFeed::Cell& cell, const ComingSoonFeed::Day& day,
                                     std::size_t shown, const ComingSoonFeed& feed, const CSContext& context);
    // A cell's films under its episodes: chips and their "+N more", or the stack.
    static std::vector<Gtk::Widget*> filmEntries(const ComingSoonFeed::Cell& cell, const ComingSoonFeed::Day& day,
                                                 const CSContext& context);

private:
    struct Cell {
        DayKey key;
        bool isToday;
        CSShape* shape;
    };
    Gtk::Widget* grid();
    Gtk::Widget* cellView(const ComingSoonFeed::Cell& cell);
    void restyle();
    void showPanel();

    std::shared_ptr<const ComingSoonFeed> feed_;
    CSContext context_;
    std::vector<Cell> cells_;
    Gtk::Box* panelHolder_ = nullptr;
    CSPair* pair_ = nullptr;
    std::vector<sigc::connection> bag_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
