/*
 * Turns a layout choice into its page rows by handing the feed, context and gap to that layout's
 * own builder, with the timeline's week held between calls.
 */
#include "ComingSoonScreen/CSLayoutRows.hpp"

#include <optional>
#include <string>

#include "ComingSoonScreen/CSMonthGrid.hpp"
#include "ComingSoonScreen/CSPosterTimeline.hpp"
#include "ComingSoonScreen/CSShelves.hpp"
#include "ComingSoonScreen/CSShowBoard.hpp"

namespace orlen {

CSLayoutRows::Maker CSLayoutRows::make() {
    // The week sits behind a shared pointer, so copies of the maker and the timeline's rows all
    // refer to one value.
    return [week = std::make_shared<std::optional<std::string>>()](
               ComingSoonLayout layout, std::shared_ptr<const ComingSoonFeed> feed, const CSContext& context,
               double gap) {
        if (layout != ComingSoonLayout::posterTimeline) week->reset();
        switch (layout.value()) {
            case ComingSoonLayout::shelves: return CSShelves::rows(std::move(feed), context, gap);
            case ComingSoonLayout::monthGrid: return CSMonthGrid::rows(std::move(feed), context, gap);
            case ComingSoonLayout::showBoard: return CSShowBoard::rows(std::move(feed), context, gap);
            case ComingSoonLayout::posterTimeline: return CSPosterTimeline::rows(std::move(feed), context, gap, week);
            // A layout without a case here yields no rows.
            default: return std::vector<CSRow>{};
        }
    };
}

}  // namespace orlen
