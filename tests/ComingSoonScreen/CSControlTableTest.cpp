// What every identified control of the Coming Soon calendar views does, as
// one table walked control by control over the fixture calendar drawn by
// GTK: each control the header, month grid, show board, poster timeline,
// agenda, episode and film rows make has a row here (an unknown one fails, a
// view missing one it always shows fails), and pressing it runs the model
// operation of its row with the item its name carries, read back from the
// model's trace. Also the layout capsules and keys against the current
// layout, through XTEST keys.
#include <gtest/gtest.h>

#include <gtkmm/window.h>

#include <set>

#include "ChannelModel/ChannelState.hpp"
#include "ComingSoonScreen/CSMonthGrid.hpp"
#include "ComingSoonScreen/CSPosterTimeline.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSShowBoard.hpp"
#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

// What a press runs: the trace line it leaves begins with `trace` and the
// item the control's name carries (none: the trace is left as it was).
struct Row {
    std::string prefix;
    std::optional<std::string> trace;
};

// The identifier prefixes and the operations they call.
const std::vector<Row>& table() {
    static const std::vector<Row> rows{
        {"comingsoon.layout.", "layout "},     // select (the current one: nothing)
        {"comingsoon.filter.", std::nullopt},  // the filter (not a model operation's trace)
        {"comingsoon.day.", "day "},           // openDay
        {"comingsoon.more.", "day "},          // openDay
        {"comingsoon.films.", "day "},         // openDay (the "+N more" films or the stack)
        {"comingsoon.allfilms.", "day "},      // openDay (the agenda's "Show all")
        {"comingsoon.episode.", "episode "},   // openEpisode with the view's state
        {"comingsoon.open.", "episode "},      // openEpisode (the row's "Open on")
        {"comingsoon.film.", "film "},         // openFilm
        {"comingsoon.filmdetail.", "film "},   // openFilm ("Details")
        {"comingsoon.queue.", "queue "},       // toggleQueue
        {"comingsoon.show.", "show "},         // openShow
        {"comingsoon.episodes.", "show "},     // openShow ("Episodes")
        {"comingsoon.showopen.", "show "},     // openShowOnChannel with the view's state
        {"comingsoon.week.", std::nullopt},    // the timeline's week: its own
        {"comingsoon.follow", std::nullopt},   // the board's invitation: Settings
    };
    return rows;
}

const Row* rowOf(const std::string& name) {
    const Row* best = nullptr;
    for (const auto& r : table())
        if (name.starts_with(r.prefix) && (!best || r.prefix.size() > best->prefix.size())) best = &r;
    return best;
}

// The item a press of `name` names in its trace line (a queue line names the
// film's TMDB id, not its feed id).
std::string item(const std::string& name, const Row& row) {
    return row.prefix == "comingsoon.queue." ? "" : name.substr(row.prefix.size());
}

class CSControlTableTest : public ComingSoonViewFixture {
protected:
    ComingSoonScreen* screen = nullptr;

    void page() {
        views(true);
        // The shelves are a layout of their own, with controls of their own.
        auto given = allLayouts();
        given.layout = [all = given.layout](ComingSoonLayout layout, std::shared_ptr<const ComingSoonFeed> feed,
                                            const CSContext& c, double gap) {
            return layout == ComingSoonLayout::shelves ? std::vector<CSRow>{} : all(layout, std::move(feed), c, gap);
        };
        screen = Gtk::make_managed<ComingSoonScreen>(*services, channels, Palette::dark(), given);
        show(*screen, 1800, 1000);
    }
    // The identified controls of the page now: names the press table holds
    // for that very widget.
    std::vector<std::string> controls() {
        std::vector<std::string> out;
        std::set<std::string> seen;
        eachWidget(*screen, [&](Gtk::Widget& w) {
            const std::string name = csNameOf(w);
            if (name.starts_with("comingsoon.") && press->control(name) == &w && seen.insert(name).second)
                out.push_back(name);
        });
        return out;
    }
    void settle() { ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3)); }
    void choose(ComingSoonLayout layout) {
        m->select(layout);
        test::drainMainLoop();
        settle();
    }
};

TEST_F(CSControlTableTest, EveryControlOfTheCalendarViewsHasItsRowAndCallsItsOperation) {
    page();
    const std::vector<std::pair<ComingSoonLayout, std::vector<std::string>>> layouts{
        {ComingSoonLayout::monthGrid, {"comingsoon.layout.", "comingsoon.filter.", "comingsoon.day."}},
        {ComingSoonLayout::showBoard,
         {"comingsoon.layout.", "comingsoon.show.", "comingsoon.showopen.", "comingsoon.episodes."}},
        {ComingSoonLayout::posterTimeline, {"comingsoon.layout.", "comingsoon.day.", "comingsoon.week."}},
        {ComingSoonLayout::agenda, {"comingsoon.layout.", "comingsoon.day.", "comingsoon.show.", "comingsoon.open."}},
    };
    int pressed = 0;
    for (const auto& [layout, always] : layouts) {
        SCOPED_TRACE(std::string(layout.id()));
        choose(layout);
        const auto names = controls();
        std::set<std::string> prefixes;
        for (const auto& name : names) {
            const Row* row = rowOf(name);
            EXPECT_NE(row, nullptr) << "a control the table lacks: " << name;
            if (row) prefixes.insert(row->prefix);
        }
        for (const auto& p : always) EXPECT_TRUE(prefixes.count(p)) << "no control " << p;

        // One control of each kind pressed, from the layout as it was.
        const auto day = m->selectedDay.get();
        for (const auto& prefix : prefixes) {
            // Taken afresh: an earlier press may have redrawn the page.
            std::string name;
            for (const auto& n : controls())
                if (rowOf(n) && rowOf(n)->prefix == prefix && n != "comingsoon.layout." + std::string(layout.id()) &&
                    n != "comingsoon.filter." + std::string(m->filter->id()))
                    name = name.empty() ? n : name;
            if (name.empty()) continue;
            SCOPED_TRACE(name);
            const Row& row = *rowOf(name);
            auto* control = dynamic_cast<CSButton*>(press->control(name));
            ASSERT_NE(control, nullptr) << "not pressable";
            trace->trace("mark");
            const auto filterBefore = m->filter.get();
            control->activate();
            test::drainMainLoop();
            ++pressed;
            if (row.trace) {
                EXPECT_TRUE(trace->lastLine().starts_with(*row.trace + item(name, row))) << trace->lastLine();
            } else {
                EXPECT_EQ(trace->lastLine(), "mark");
                if (prefix == "comingsoon.filter.") { EXPECT_NE(m->filter.get(), filterBefore); }
            }
            // Back to the layout, its filter and no sheet.
            m->detail = std::nullopt;
            m->filter = ComingSoonFilter::everything;
            m->selectedDay = day;
            choose(layout);
        }
    }
    EXPECT_GE(pressed, 20);
}

TEST_F(CSControlTableTest, TheCurrentLayoutsCapsuleAndKeyDoNothingAndTheKeysChooseInOrderFromAnyLayout) {
    page();
    // The keys go to the focused window, as a person's would.
    window->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return window->is_active(); }, test::waitCeiling));
    const auto& all = ComingSoonLayout::allCases;
    for (std::size_t from = 0; from < all.size(); ++from) {
        const ComingSoonLayout start(all[from]);
        choose(start);
        const auto stored = m->storedLayout();
        trace->trace("mark");
        auto* own = dynamic_cast<CSButton*>(press->control("comingsoon.layout." + std::string(start.id())));
        ASSERT_NE(own, nullptr);
        own->activate();
        test::drainMainLoop();
        EXPECT_EQ(trace->lastLine(), "mark");
        EXPECT_EQ(m->storedLayout(), stored);
        for (std::size_t k = 0; k < all.size(); ++k) {
            auto r = test::WmDisplay::shared().xdotool("key --clearmodifiers ctrl+alt+" + std::to_string(k + 1));
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
            const ComingSoonLayout want(all[k]);
            EXPECT_TRUE(MainQueue::runUntil([&] { return m->layout.get() == want; }, test::waitCeiling))
                << "from " << start.id() << " key " << k + 1;
            test::drainMainLoop();
        }
    }
}

}  // namespace
}  // namespace orlen
