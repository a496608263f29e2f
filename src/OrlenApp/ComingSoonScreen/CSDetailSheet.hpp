#pragma once
// The Coming Soon detail sheet: one modal window over the main window, 580 ×
// 620 for every page, showing a film with its offers, a followed show with its
// episode checklist, or one day with everything that lands on it. The sheet
// keeps only the identity of what it shows and looks the item up in the
// model's current feed whenever the feed or the followed shows change, so it
// always shows the item as the feed has it now, and says so when the item has
// left the calendar. "Done", Escape and the window's own close all set the
// model's detail to none; the presenter (CSDetailPresenter) closes it then.
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <sigc++/sigc++.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"

namespace orlen {

class CSDetailSheet : public Gtk::Window {
public:
    static constexpr int width = 580;
    static constexpr int height = 620;
    static constexpr double rowPoster = 56;
    // A day's entry with its divider, until it is made.
    static constexpr double entryEstimate = 150;
    static constexpr const char* goneText = "This is no longer on the calendar with the current filter.";
    static constexpr const char* standBy = "The episode list arrives with the next schedule refresh.";
    static constexpr const char* emptyDay = "Nothing lands on this day.";

    CSDetailSheet(ComingSoonModel::Detail detail, const CSContext& context, Gtk::Window* over);
    ~CSDetailSheet() override;

    const ComingSoonModel::Detail& detail() const { return detail_; }
    // Shows another item in place.
    void show(const ComingSoonModel::Detail& detail);
    // Looks the item up again and rebuilds the page.
    void refill();
    Gtk::ScrolledWindow& scroller() { return *scroller_; }
    int refills() const { return refills_; }

    // The page of `detail` in the current feed: `gone` for a film or show no
    // longer in it.
    static Gtk::Widget* content(const ComingSoonModel::Detail& detail, const CSContext& context);
    static Gtk::Box* filmPage(const ComingSoonFeed::FilmItem& film, const CSContext& context);
    static Gtk::Box* showPage(const ComingSoonFeed::ShowRow& row, const CSContext& context);
    static Gtk::Box* dayPage(const DayKey& key, const ComingSoonFeed& feed, const CSContext& context);
    // Whether an offer gets its "Open on …": an http or https link, or a
    // channel the catalogue knows (any other link, "javascript:" or "file:",
    // counts as none).
    static bool offerOpens(const ComingSoonFeed::Offer& offer, const CSContext& context);

private:
    void dismiss();

    CSContext context_;
    ComingSoonModel::Detail detail_;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    std::vector<sigc::connection> bag_;
    bool dirty_ = false;
    int refills_ = 0;
};

}  // namespace orlen
