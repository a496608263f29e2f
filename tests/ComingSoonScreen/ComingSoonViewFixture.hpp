#pragma once
// The Coming Soon views over the model's fixture: the services every view is
// built with (a press table, a popups' presenter, the fixture's notification
// center, a channel catalogue the test may extend), feeds made by hand in
// UTC, and a window of the test's own on the program's display.
#include <map>
#include <memory>
#include <string>

#include <gtkmm/window.h>

#include "ComingSoonModelFixture.hpp"
#include "ComingSoonScreen/CSContext.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSDrawnFilmStack.hpp"
#include "ComingSoonScreen/CSDrawnLabel.hpp"
#include "ComingSoonScreen/CSTextButton.hpp"
#include "ComingSoonScreen/CSEpisodeChip.hpp"
#include "ComingSoonScreen/CSDrawnRow.hpp"
#include "ComingSoonScreen/CSLayoutRows.hpp"
#include "ComingSoonScreen/CSMonthGrid.hpp"
#include "ComingSoonScreen/CSPosterTimeline.hpp"
#include "ComingSoonScreen/CSShelves.hpp"
#include "ComingSoonScreen/CSShowBoard.hpp"
#include "ComingSoonScreen/CSTextBlock.hpp"
#include "ComingSoonScreen/ComingSoonSection.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "UpNext/ArrivalsStore.hpp"

namespace orlen {

class ComingSoonViewFixture : public ComingSoonModelFixture {
protected:
    std::unique_ptr<CSPress> press = std::make_unique<CSPress>(false);
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    std::unique_ptr<ComingSoonModel> m;
    std::unique_ptr<CSServices> services;
    std::map<std::string, Channel> extraChannels;
    std::unique_ptr<Gtk::Window> window;

    // The model over the stores (fixture data when asked; both made once) and
    // the services with a new press table.
    void views(bool fixtures, bool pressOn = false, std::optional<std::string> forcedLayout = {}) {
        press = std::make_unique<CSPress>(pressOn);
        if (!store) stores(fixtures);
        if (!m) m = model(true, std::move(forcedLayout));
        services = std::make_unique<CSServices>(CSServices{*m, *store, *arrivals, *press, popups, center});
        services->channelOf = [this](const std::string& id) -> std::optional<Channel> {
            if (auto it = extraChannels.find(id); it != extraChannels.end()) return it->second;
            return ChannelCatalog::channel(id, defaults);
        };
        services->open = [this](const std::string& url) { browsed.push_back(url); };
    }
    CSContext context(const Palette& palette = Palette::dark()) { return CSContext{*services, channels, palette}; }

    // Shows `child` in a window `w` × `h` and waits for its first frames.
    void show(Gtk::Widget& child, int w = 1200, int h = 800) {
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(w, h);
        window->set_child(child);
        window->present();
        ASSERT_TRUE(MainQueue::runUntil([&] { return child.get_mapped(); }, test::waitCeiling));
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));
    }
    void TearDown() override {
        if (window) window->unset_child();
        window.reset();
        test::drainMainLoop();
        services.reset();
        m.reset();
        ComingSoonModelFixture::TearDown();
    }

    // Every layout's rows, as the application makes them.
    static ComingSoonSection::Views allLayouts() {
        ComingSoonSection::Views views;
        views.layout = CSLayoutRows::make();
        return views;
    }

    static ComingSoonFeed::EpisodeItem episode(std::int64_t show, int number, std::string channel = "netflix") {
        ComingSoonFeed::EpisodeItem e;
        e.showID = show;
        e.id = std::to_string(show) + "-S1E" + std::to_string(number);
        e.showName = "Show " + std::to_string(show);
        e.channelID = channel;
        e.channelName = "Netflix";
        e.code = "S1 E" + std::to_string(number);
        e.title = "Episode " + std::to_string(number);
        e.whenText = "Friday, Jan 15";
        e.whereText = "Streaming on Netflix";
        return e;
    }
    static ComingSoonFeed::FilmItem film(int n) {
        ComingSoonFeed::FilmItem f;
        f.id = "film-" + std::to_string(n) + "-2027-01-15";
        f.tmdbMovieID = 1000 + n;
        f.title = "Film " + std::to_string(n);
        f.year = 2025;
        f.whenText = "Arrives Friday, Jan 15";
        return f;
    }
    static ComingSoonFeed::Day day(DayKey key, int episodes, int films, bool today = false) {
        ComingSoonFeed::Day d;
        d.key = key;
        d.isToday = today;
        d.heading = today ? "Today, Friday, Jan 15" : "Later";
        d.summary = "summary";
        for (int i = 1; i <= episodes; ++i) d.episodes.push_back(episode(100 + i, i));
        for (int i = 1; i <= films; ++i) d.films.push_back(film(i));
        return d;
    }
    static ComingSoonFeed emptyFeed() {
        ComingSoonFeed feed(*ComingSoonFeed::screenCalendar("UTC"));
        feed.today = DayKey{2027, 1, 5};
        feed.end = DayKey{2027, 2, 5};
        return feed;
    }
};

// Every widget under `root` (itself included), depth first.
inline void eachWidget(Gtk::Widget& root, const std::function<void(Gtk::Widget&)>& fn) {
    fn(root);
    for (auto* c = root.get_first_child(); c; c = c->get_next_sibling()) eachWidget(*c, fn);
}
inline Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
    Gtk::Widget* found = nullptr;
    eachWidget(root, [&](Gtk::Widget& w) {
        if (!found && csNameOf(w) == name) found = &w;
    });
    return found;
}
// The texts of the labels and drawn rows under `root`, in order (a drawn
// row's own texts before those of its controls).
inline std::vector<std::string> labelTexts(Gtk::Widget& root) {
    std::vector<std::string> out;
    eachWidget(root, [&](Gtk::Widget& w) {
        if (auto* l = dynamic_cast<Gtk::Label*>(&w)) out.push_back(l->get_text());
        if (auto* t = dynamic_cast<CSTextBlock*>(&w)) out.push_back(t->text());
        if (auto* drawn = dynamic_cast<CSDrawnLabel*>(&w)) out.push_back(drawn->text());
        if (auto* button = dynamic_cast<CSTextButton*>(&w)) out.push_back(button->text());
        if (auto* stack = dynamic_cast<CSDrawnFilmStack*>(&w)) out.push_back(stack->text());
        if (auto* chip = dynamic_cast<CSEpisodeChip*>(&w)) {
            out.push_back(chip->name());
            out.push_back(chip->where());
        }
        if (auto* row = dynamic_cast<CSDrawnRow*>(&w))
            for (auto& text : row->texts()) out.push_back(text);
    });
    return out;
}

}  // namespace orlen
