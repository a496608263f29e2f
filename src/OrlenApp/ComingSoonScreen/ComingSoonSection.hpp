#pragma once
// The body of the Coming Soon page: nothing at all while no show is followed
// and no film arrival is upcoming (queued films alone do not count); else a
// header (the feed's subtitle, with its title in front when `titled`; the
// layout capsules, Alt+Ctrl+1 to 5, and the filter capsules), the chosen
// layout, and a footer of the feed's notes and credits when it has any. The
// section keeps no state: layout, filter and detail are the model's. The
// agenda is built here; the other layouts and the detail sheet come from the
// views that draw them (Views), and one not given says so once in the log.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gdkmm/enums.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoon/ComingSoonLayout.hpp"
#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"

namespace Gtk {
class Box;
}

namespace orlen {

class ComingSoonSection {
public:
    struct Views {
        // The page rows of a layout other than the agenda; none, or no rows,
        // when that layout is not part of this build.
        std::function<std::vector<CSRow>(ComingSoonLayout, std::shared_ptr<const ComingSoonFeed>, const CSContext&,
                                         double gap)>
            layout{};
        // Shows the model's detail as a sheet over the screen (the sheet
        // clears the model's detail when it closes); none when not built.
        std::function<void(const ComingSoonModel::Detail&, const CSContext&, Gtk::Widget& over)> detail{};
    };

    static constexpr const char* layoutHelp = "Switch layout (Alt+Ctrl+1 to 5)";
    static constexpr double spacing = 14;
    // The layout keys' modifiers, the command table's (the page holds the
    // keys: CSNumberKey).
    static Gdk::ModifierType layoutKeys();
    // What the n-th layout key does: picks that layout, as its capsule does.
    static void pickLayout(ComingSoonModel& model, std::size_t index);

    ComingSoonSection(const CSContext& context, bool titled, Views views);

    // Whether the section shows anything.
    bool shows() const;
    // The page rows: header, layout, footer; none when the section shows nothing.
    std::vector<CSRow> rows(double gap) const;
    const Views& views() const { return views_; }

    static Gtk::Box* header(const ComingSoonFeed& feed, const CSContext& context, bool titled);
    // None when the feed has neither notes nor credits.
    static Gtk::Box* footer(const ComingSoonFeed& feed, const CSContext& context);
    // Whether the credit at `index` is set apart by "·".
    static bool separated(const std::vector<ComingSoonFeed::Credit>& credits, std::size_t index);

private:
    CSContext context_;
    bool titled_;
    Views views_;
};

}  // namespace orlen
