// The Coming Soon detail sheet over the model's real stores and ledger: its
// film, show and day pages, the offers' actions, the queue row, the item gone
// from the feed and back, and the three ways it closes; keys and clicks go
// through XTEST.
#include <gtest/gtest.h>

#include <iostream>

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>

#include "ChannelModel/ChannelState.hpp"
#include "ComingSoonScreen/CSDetailPresenter.hpp"
#include "ComingSoonScreen/CSDetailSheet.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "ComingSoonViewFixture.hpp"
#include "MainWindow/OffscreenShot.hpp"
#include "support/OwnedWidget.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

// Drives the sheet from the model's side: a test publishes a feed, `open` sets `m->detail`, and
// the presenter bound to the screen's detail view puts the window up. The helpers read whichever
// sheet the presenter holds at that moment, so `texts`, `says` and `count` need one to be open,
// while `control` copes without. A test calls `views` before its first `open`, and later feeds
// refill the sheet that is already up. Checks on a change come after the main loop has been
// drained or polled.
ORLEN_TEST_FILE_DRAWS();

class CSDetailSheetTest : public ComingSoonViewFixture {
protected:
    // Null until the first `open`. The page's detail callback goes through this pointer, so it
    // must be set before the page is shown.
    std::unique_ptr<CSDetailPresenter> sheets;

    void SetUp() override { ComingSoonViewFixture::SetUp(); }
    // The presenter is built on the fixture's model, so it goes before the fixture takes its own
    // things down. Left to the destructor, it would live on past the whole of TearDown.
    void TearDown() override {
        sheets.reset();
        ComingSoonViewFixture::TearDown();
    }
    // The page with the sheets bound as the application binds them, and the
    // sheet of `detail` over it.
    CSDetailSheet& open(const ComingSoonModel::Detail& detail) {
        // Only the first call in a test builds the presenter and the page. Later calls just change
        // the detail, which lets a test turn an open sheet to another page or reopen one after
        // closing it.
        if (!sheets) {
            sheets = std::make_unique<CSDetailPresenter>(*m);
            ComingSoonSection::Views views;
            // Captures `this`, so `sheets` is read when the page calls back and not when the
            // callback is made.
            views.detail = [this](const ComingSoonModel::Detail& d, const CSContext& c, Gtk::Widget& over) {
                sheets->present(d, c, over);
            };
            show(*Gtk::make_managed<ComingSoonScreen>(*services, channels, Palette::dark(), views), 900, 700);
        }
        // This assignment is the whole request: the page notices it and calls `present` through
        // the callback above.
        m->detail = detail;
        // The sheet's own detail is compared too, because a sheet still up from an earlier `open`
        // is already mapped and would end the wait on its old page.
        EXPECT_TRUE(MainQueue::runUntil(
            [&] { return sheets->sheet() && sheets->sheet()->get_mapped() && sheets->sheet()->detail() == detail; },
            test::waitCeiling));
        // A mapped window need not be laid out yet. The frames let sizes and positions settle
        // before a test measures or clicks.
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(sheets->sheet()->gobj()), 2));
        return *sheets->sheet();
    }
    // Null means either no sheet or no such widget in it, so a check for absence tells something
    // only while a sheet is open.
    Gtk::Widget* control(const std::string& id) {
        return sheets && sheets->sheet() ? named(*sheets->sheet(), id) : nullptr;
    }
    // The sheet's texts that show (a window has empty labels of its own).
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto& t : labelTexts(*sheets->sheet()))
            if (!t.empty()) out.push_back(t);
        return out;
    }
    // Matches a whole label, not part of one: "Film 1" is not found in "Film 10".
    bool says(const std::string& text) {
        auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    int count(const std::string& name) {
        int n = 0;
        eachWidget(*sheets->sheet(), [&](Gtk::Widget& w) { n += csNameOf(w) == name; });
        return n;
    }
    // Activates the button in code, so it need not be in view. A missing widget and one that is
    // not a CSButton fail alike, as the cast gives null for both; the ASSERT then leaves this
    // helper only, and the test goes on.
    void press(const std::string& id) {
        auto* b = dynamic_cast<CSButton*>(control(id));
        ASSERT_NE(b, nullptr) << id;
        b->activate();
        test::drainMainLoop();
    }
    // The channel and the link are what decide whether an offer gets a button. The service id also
    // ends the names of the offer's widgets, as in "comingsoon.detail.offer.web".
    static ComingSoonFeed::Offer offer(std::string service, std::optional<std::string> channel,
                                       std::optional<std::string> link) {
        ComingSoonFeed::Offer o;
        o.serviceID = service;
        o.serviceName = "Service " + service;
        o.channelID = std::move(channel);
        o.accessLabel = "Included with Service " + service;
        o.link = std::move(link);
        return o;
    }
};

TEST_F(CSDetailSheetTest, QueueRowFollowsTheLedgerAndWatchedAppearsOnceQueued) {
    stores(false);
    // The arrival is in place before `views`, and the feed made from it is waited for rather than
    // assigned.
    arrivals->arrivals = std::vector{arrival(603)};
    views(false);
    ASSERT_TRUE(MainQueue::runUntil([&] { return m->feed->films.size() == 1; }, test::waitCeiling));
    const std::string id = m->feed->films[0].id;
    auto& sheet = open(ComingSoonModel::Detail::film(id));
    EXPECT_EQ(sheet.get_width(), CSDetailSheet::width);
    EXPECT_EQ(sheet.get_height(), CSDetailSheet::height);
    EXPECT_TRUE(says("Add to queue"));
    EXPECT_EQ(control("comingsoon.detail.watched"), nullptr);
    EXPECT_TRUE(says("Streaming availability by"));

    test::pointTo(sheet, *control("comingsoon.detail.queue"), "click 1");
    ASSERT_TRUE(MainQueue::runUntil([&] { return says("In your queue"); }, test::waitCeiling));
    // `at` throws for a film the ledger lacks, so this comes after the wait for the row's new
    // text.
    EXPECT_TRUE(store->queue->films.at(603).inQueue);
    auto* watched = dynamic_cast<Gtk::CheckButton*>(control("comingsoon.detail.watched"));
    ASSERT_NE(watched, nullptr);
    EXPECT_FALSE(watched->get_active());
    watched->set_active(true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return store->queue->films.at(603).watched; }, test::waitCeiling));
    // Compares addresses: the ledger's changes must refill the same window, which `sheet` still
    // refers to.
    EXPECT_EQ(sheets->sheet(), &sheet) << "refilled in place";

    // A film without a TMDB id has no queue row at all.
    auto feed = m->feed.get();
    feed.films[0].tmdbMovieID.reset();
    m->feed = feed;
    test::drainMainLoop();
    EXPECT_EQ(control("comingsoon.detail.queue"), nullptr);
    EXPECT_EQ(control("comingsoon.detail.watched"), nullptr);
    // The row's container stays on the page and only its contents go.
    auto* row = control("comingsoon-detail-queuerow");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->get_first_child(), nullptr);
}

TEST_F(CSDetailSheetTest, ItemLeavingTheFeedIsGoneUntilALaterFeedBringsItBack) {
    views(false);
    auto feed = emptyFeed();
    feed.films = {film(1)};
    m->feed = feed;
    open(ComingSoonModel::Detail::film(film(1).id));
    EXPECT_TRUE(says("Film 1"));
    m->feed = emptyFeed();
    test::drainMainLoop();
    // The full list is compared, so a leftover label from the film's page would fail it.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Done", CSDetailSheet::goneText}));
    // No second `open` here: the feed's return alone must restore the page.
    m->feed = feed;
    test::drainMainLoop();
    EXPECT_TRUE(says("Film 1"));

    open(ComingSoonModel::Detail::show(77));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Done", CSDetailSheet::goneText})) << "a show not in the feed";
}

TEST_F(CSDetailSheetTest, EscapeTheCloseButtonAndDoneAllLeaveNoDetail) {
    views(false);
    auto feed = emptyFeed();
    feed.films = {film(1)};
    m->feed = feed;
    const auto detail = ComingSoonModel::Detail::film(film(1).id);

    auto& first = open(detail);
    // The key goes to whichever window has the focus, so the sheet must be active before Escape is
    // sent.
    ASSERT_TRUE(MainQueue::runUntil([&] { return first.is_active(); }, test::waitCeiling));
    ASSERT_EQ(test::WmDisplay::shared().xdotool("key --clearmodifiers Escape").status, 0);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !m->detail.get() && !sheets->sheet(); }, test::waitCeiling));

    open(detail).close();  // the window's own close request
    ASSERT_TRUE(MainQueue::runUntil([&] { return !m->detail.get() && !sheets->sheet(); }, test::waitCeiling));

    auto& third = open(detail);
    test::pointTo(third, *control("comingsoon.detail.done"));
    // The sheet goes with the click: no frames of it to wait for.
    ASSERT_EQ(test::WmDisplay::shared().xdotool("click 1").status, 0);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !m->detail.get() && !sheets->sheet(); }, test::waitCeiling));
}

TEST_F(CSDetailSheetTest, OffersOpenOnlyThroughWebLinksOrKnownChannels) {
    views(false);
    auto f = film(1);
    // "file" has both a channel and a link, yet neither counts: the channel is unknown and the
    // link is no web address. "web" has the same unknown channel but an https link, and "netflix"
    // has no link but a known channel.
    f.offers = {offer("none", std::nullopt, std::nullopt), offer("script", std::nullopt, "javascript:alert(1)"),
                offer("file", "nochannel", "file:///etc/passwd"), offer("web", "nochannel", "https://web.example/f"),
                offer("netflix", "netflix", std::nullopt)};
    auto feed = emptyFeed();
    feed.films = {f};
    m->feed = feed;
    open(ComingSoonModel::Detail::film(f.id));
    // An offer keeps its line even when it gets no button.
    for (const auto& o : f.offers) ASSERT_NE(control("comingsoon-detail-offerline." + o.serviceID), nullptr);
    struct Case {
        std::string service;
        bool button;
    };
    for (const auto& c : {Case{"none", false}, Case{"script", false}, Case{"file", false}, Case{"web", true},
                          Case{"netflix", true}})
        EXPECT_EQ(control("comingsoon.detail.offer." + c.service) != nullptr, c.button) << c.service;

    // The web offer is pressed first because it leaves the sheet up for the second press; the
    // channel's offer closes it.
    press("comingsoon.detail.offer.web");
    EXPECT_EQ(browsed, std::vector<std::string>{"https://web.example/f"});
    EXPECT_TRUE(m->detail.get()) << "the browser leaves the sheet open";
    EXPECT_NE(sheets->sheet(), nullptr);

    press("comingsoon.detail.offer.netflix");
    ASSERT_TRUE(MainQueue::runUntil([&] { return !sheets->sheet(); }, test::waitCeiling));
    EXPECT_FALSE(m->detail.get());
    ASSERT_TRUE(channels.pendingURL.get());
    const std::string pending = *channels.pendingURL.get();
    // The film is "Film 1"; matching its first word alone holds however the space is escaped in
    // the URL.
    EXPECT_NE(pending.find("Film"), std::string::npos) << pending;
}

TEST_F(CSDetailSheetTest, ShowPageLinesOnlyWhenTheFeedHasThemAndStandByWithoutAList) {
    views(false);
    ComingSoonFeed::ShowRow row;
    row.showID = 501;
    row.name = "Unfollowed";
    row.channelID = "netflix";
    row.channelName = "Netflix";
    row.whereText = "Streaming on Netflix";
    auto feed = emptyFeed();
    feed.shows = {row};
    m->feed = feed;
    open(ComingSoonModel::Detail::show(501));
    EXPECT_TRUE(says(CSDetailSheet::standBy)) << "not followed";
    EXPECT_EQ(control("comingsoon-detail-next"), nullptr);
    EXPECT_NE(control("comingsoon.detail.open"), nullptr);
    for (const auto& t : texts()) EXPECT_FALSE(t.starts_with("Seen through")) << t;

    row.seenThrough = "S1 E3";
    row.nextText = "Next: S1 E4";
    row.nextIsOut = true;
    row.unwatchedText = "2 unwatched";
    feed.shows = {row};
    m->feed = feed;
    test::drainMainLoop();
    EXPECT_TRUE(says("Seen through S1 E3"));
    EXPECT_TRUE(says("2 unwatched"));
    auto* next = dynamic_cast<Gtk::Label*>(control("comingsoon-detail-next"));
    ASSERT_NE(next, nullptr);
    // Styles a spare label and compares the attributes as text, so the size and weight must match
    // as well as the colour.
    const auto colour = [](const RGB& c) {
        Gtk::Label reference;
        CSText::apply(reference, {13, CSText::Weight::semibold, c});
        return std::string(reference.get_attributes().to_string());
    };
    EXPECT_EQ(std::string(next->get_attributes().to_string()), colour(Palette::dark().link)) << "out: link";
    // The text stays the same and only this flag changes, so the new colour can come from nothing
    // else.
    row.nextIsOut = false;
    feed.shows = {row};
    m->feed = feed;
    test::drainMainLoop();
    // Looked up again, since a refill may have replaced the label.
    next = dynamic_cast<Gtk::Label*>(control("comingsoon-detail-next"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(std::string(next->get_attributes().to_string()), colour(Palette::dark().textPrimary));
}

TEST_F(CSDetailSheetTest, DayPageListsEntriesWithDividersAndADetailsTurnsIntoTheFilm) {
    views(false);
    auto d = day(DayKey{2027, 1, 7}, 1, 2);
    // Two entries, but three rows: the films' entry gives a row to each of its two films, hence
    // three dividers and three ids below.
    d.entries = {ComingSoonFeed::Entry::episode(d.episodes[0]), ComingSoonFeed::Entry::films(d.films)};
    auto feed = emptyFeed();
    feed.days = {d};
    feed.films = d.films;
    m->feed = feed;

    open(ComingSoonModel::Detail::day(DayKey{2027, 3, 1}));
    EXPECT_TRUE(says(CSDetailSheet::emptyDay)) << "outside the window";

    auto& sheet = open(ComingSoonModel::Detail::day(d.key));
    EXPECT_EQ(count("comingsoon-detail-divider"), 3);
    std::vector<std::string> order;
    eachWidget(sheet, [&](Gtk::Widget& w) {
        const std::string name = csNameOf(w);
        // 24 is the length of the prefix, so what remains is the entry's id.
        if (name.starts_with("comingsoon-detail-entry.")) order.push_back(name.substr(24));
    });
    EXPECT_EQ(order, (std::vector<std::string>{d.episodes[0].id, d.films[0].id, d.films[1].id}));

    press("comingsoon.filmdetail." + d.films[1].id);
    ASSERT_TRUE(MainQueue::runUntil([&] { return sheets->sheet() && control("comingsoon-detail-film"); },
                                    test::waitCeiling));
    EXPECT_EQ(sheets->sheet(), &sheet);
    EXPECT_TRUE(says("Film 2"));
}

TEST_F(CSDetailSheetTest, ALongDayScrollsUnderAFixedDone) {
    views(false);
    auto d = day(DayKey{2027, 1, 7}, 30, 0);
    for (const auto& e : d.episodes) d.entries.push_back(ComingSoonFeed::Entry::episode(e));
    auto feed = emptyFeed();
    feed.days = {d};
    m->feed = feed;
    auto& sheet = open(ComingSoonModel::Detail::day(d.key));
    auto* done = control("comingsoon.detail.done");
    ASSERT_NE(done, nullptr);
    const auto before = CSFrameProbe::frameOf(*done);
    auto adj = sheet.scroller().get_vadjustment();
    // Without several pages of content the scroll below would prove nothing.
    ASSERT_GT(adj->get_upper(), adj->get_page_size() * 3);
    // GTK holds the value to the upper bound less one page, so this lands on the last page.
    adj->set_value(adj->get_upper());
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(sheet.gobj()), 2));
    EXPECT_GT(adj->get_value(), 0);
    EXPECT_EQ(CSFrameProbe::frameOf(*done), before);
    EXPECT_EQ(sheet.get_height(), CSDetailSheet::height);
}

TEST_F(CSDetailSheetTest, ALongDayMakesItsRowsAsTheyScrollIntoView) {
    views(false);
    auto d = day(DayKey{2027, 1, 7}, 40, 0);
    for (const auto& e : d.episodes) d.entries.push_back(ComingSoonFeed::Entry::episode(e));
    auto feed = emptyFeed();
    feed.days = {d};
    m->feed = feed;
    auto& sheet = open(ComingSoonModel::Detail::day(d.key));
    // A row brings one divider, so this counts the rows made so far out of 40.
    const int atOpen = count("comingsoon-detail-divider");
    EXPECT_GE(atOpen, 3) << "the view is full";
    EXPECT_LT(atOpen, 15) << "only the rows near the view";
    EXPECT_EQ(control("comingsoon-detail-entry." + d.entries.back().id()), nullptr);
    // Down to the end (the made rows settle the column's height on the way).
    auto adj = sheet.scroller().get_vadjustment();
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            // Set again on each poll, because the upper bound moves as rows are made and one jump
            // could stop short of the end.
            adj->set_value(adj->get_upper());
            return control("comingsoon-detail-entry." + d.entries.back().id()) != nullptr;
        },
        test::waitCeiling));
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(sheet.gobj()), 2));
    std::vector<std::string> order;
    eachWidget(sheet, [&](Gtk::Widget& w) {
        const std::string name = csNameOf(w);
        if (name.starts_with("comingsoon-detail-entry.")) order.push_back(name.substr(24));
    });
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), d.entries.back().id());
    // Gaps are allowed, as rows never in view are missing: positions 0, 1, 2, 38, 39 pass, while
    // 0, 2, 1 fail.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        auto index = [&](const std::string& id) {
            return std::find_if(d.entries.begin(), d.entries.end(), [&](const auto& e) { return e.id() == id; }) -
                   d.entries.begin();
        };
        return index(a) < index(b);
    })) << "rows stay in entry order";
    EXPECT_LT(int(order.size()), 40) << "the middle was never in view";
}


TEST_F(CSDetailSheetTest, TheFixturePagesDrawInBothLooks) {
    views(true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !m->feed->films.empty() && !m->feed->shows.empty(); },
                                    test::waitCeiling));
    const auto& feed = m->feed.get();
    const ComingSoonFeed::Day* busy = nullptr;
    // Picks the day with the most entries, the earliest one on a tie. `busy` points into `feed`,
    // so the feed must stay as it is until the pages are listed.
    for (const auto& d : feed.days)
        if (!busy || d.entries.size() > busy->entries.size()) busy = &d;
    ASSERT_NE(busy, nullptr);
    const std::vector<std::pair<std::string, ComingSoonModel::Detail>> pages{
        {"film", ComingSoonModel::Detail::film(feed.films[0].id)},
        {"show", ComingSoonModel::Detail::show(feed.shows[0].showID)},
        {"day", ComingSoonModel::Detail::day(busy->key)}};
    const auto folder = test::freshFolder("comingsoon-detail-pictures");
    for (bool dark : {false, true})
        for (const auto& [name, detail] : pages) {
            const Palette& palette = dark ? Palette::dark() : Palette::light();
            // The content is drawn without its window, so the padding and background are supplied
            // here.
            CSShape::Look ground = CSShape::padded(18);
            ground.fill = palette.background;
            auto* page = Gtk::make_managed<CSShape>(ground, CSDetailSheet::content(detail, context(palette)));
            auto keep = test::owned(page);
            page->reference();
            EXPECT_EQ(OffscreenShot::write(*page, CSDetailSheet::width, dark, folder,
                                           name + (dark ? "-dark" : "-light"), 0.2),
                      0)
                << name << (dark ? " dark" : " light");
        }
    std::cout << "pictures in " << folder.string() << "\n";
}

}  // namespace
}  // namespace orlen
