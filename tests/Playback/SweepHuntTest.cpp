// The sweep's hunt on one channel, over a site of the test's own: pages with
// their remote targets, a video whose media time runs on a manual time line,
// and every press and back-out recorded. Then the sweep's start and run over
// the environment, with the real toolbox and no page on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/SweepGate.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "PlaybackVerify/PlaybackSweep.hpp"
#include "PlaybackVerify/PlaybackSweepRun.hpp"
#include "PlaybackVerify/SweepHunt.hpp"
#include "PlaybackVerify/SweepVerify.hpp"
#include "RemoteHost/PagePointer.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

using Playback::PlaybackSweep;
using Playback::PlaybackSweepRun;
using Playback::SweepHunt;
using Playback::SweepVerify;

// Runs a task to its end, moving the time line on whenever it waits.
template <class T>
bool settle(MainTask<T> task, ManualTimeline& time) {
    // The flag is shared with the callback, not a local captured by reference: settle can return
    // false while the task is unfinished, and a late callback must still have somewhere to write.
    auto done = std::make_shared<bool>(false);
    std::move(task).start([done](T) { *done = true; });
    // The cap on moves ends a task that keeps asking for new waits, so that it gives false and not
    // an endless test.
    for (int moves = 0; !*done && moves < 100000; ++moves) {
        // The main queue runs until the task is done or has something waiting on the time line;
        // moving the time line sooner would find nothing to fire. The ceiling here is real time,
        // while the waits of the task itself cost none.
        EXPECT_TRUE(MainQueue::runUntil([&] { return *done || time.waiting() > 0; }, test::waitCeiling));
        if (*done) break;
        auto due = time.nextDue();
        // Neither done nor waiting: the expectation above has already failed, and there is no
        // moment to move on to.
        if (!due) return false;
        // nextDue is counted from now, so advancing by it lands on the earliest wait and skips
        // none before it.
        time.advance(*due);
    }
    return *done;
}

// Looks for a part of a line, so a test can leave out counts that vary; count() in the fixture
// compares whole entries instead.
bool contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// The site's video: its media time runs from its start on the time line.
struct Film {
    // Site::play overwrites this with the current time, so the leading 0 in the tests' brace lists
    // is a mere placeholder.
    double startedAt = 0;
    double stopsAt = 1e9;    // seconds after its start
    // Zero or less means there is no advertisement, as mediaTime tests for a value above 0.
    double restartsAt = -1;  // seconds at which an advertisement gives way to the film
    bool drm = false, muted = false;
};

// A streaming site as the hunt sees it.
struct Site final : SweepHunt::Page {
    struct Card {
        // press finds a card by this label, so labels on one screen need to differ for the right
        // action to run.
        std::string label;
        // Left empty, the card is dead: the press is recorded and nothing on the site changes.
        std::function<void()> onPress;
        std::string kind = "content";
        // False makes the card plain text of the page, such as a heading or a question, which
        // collect still hands to the hunt along with its wording.
        bool actionable = true;
    };
    struct Screen {
        std::string host, path;
        std::vector<Card> cards;
        std::string lang = "en";
    };
    using Video = Film;

    // The time line is shared with the fixture, so a test can replace the site by a new one and
    // time simply carries on.
    explicit Site(std::shared_ptr<ManualTimeline> t) : time(std::move(t)) {}

    // Keeps a copy of the screen being left for back() to restore. A playing video is not touched
    // by going on or by going back.
    void go(Screen s) {
        history.push_back(screen);
        screen = std::move(s);
    }
    void play(Video v = {}) {
        // The film runs from the press that started it, whatever the time line already shows, so
        // cases run one after another do not shift each other's timings.
        v.startedAt = time->monotonic();
        video = v;
    }
    // The media time: it stops with the video, and starts again from 0
    // when the advertisement gives way.
    double mediaTime() const {
        // The video has to be set here; sample checks that before it calls. With stopsAt 79, 100 s
        // after the start still gives 79. With restartsAt 40, 39 s gives 39 and 41 s gives 1, so
        // the media time is seen to go backwards.
        const double played = std::min(time->monotonic() - video->startedAt, video->stopsAt);
        return video->restartsAt > 0 && played >= video->restartsAt ? played - video->restartsAt : played;
    }
    PlaybackSweep::Sample sample() const {
        if (!video) return std::nullopt;
        const double raw = time->monotonic() - video->startedAt;
        const double t = mediaTime();
        const bool playing = raw < video->stopsAt;
        // The total follows the time since the start at 24 a second, so 2 s gives 48, and it goes
        // on counting after the video has stopped or restarted. The fixed sizes are the ones the
        // expected lines quote as "sent 1920x1080, drawn 1280x720 pt".
        return nlohmann::json{{"video", true},     {"t", t},           {"paused", !playing}, {"total", (long long)(raw * 24)},
                              {"dropped", 2},      {"w", 1920},        {"h", 1080},          {"cw", 1280},
                              {"ch", 720},         {"drm", video->drm}, {"muted", video->muted}};
    }

    bool shown() const override { return onScreen; }
    double monotonic() const override { return time->monotonic(); }
    // The address is put together from the screen's host and path, so changing either one also
    // changes the fingerprint.
    SweepHunt::Address address() const override {
        return {"https://" + screen.host + screen.path, screen.host, screen.path};
    }
    MainTask<bool> arrived(std::string channel) override {
        const auto s = sample();
        // The rules are the program's own; the site supplies just the facts. The order matters:
        // video is dereferenced last, so the two tests before it have to be false when there is no
        // sample. At the very moment of the press the total is still 0, and nothing has arrived
        // until 1/24 s later.
        co_return PlaybackSweep::moving(s) && PlaybackSweep::num(s, "total") >= 1 &&
            SweepGate::couldBeTheFilm(channel, video->drm, video->muted, screen.path);
    }
    MainTask<RemoteNav::Collected> collect() override {
        RemoteNav::Collected page;
        // The id is the card's place on the screen and starts again at 0 with each collect, so it
        // means nothing once the cards have changed. That is why press goes by label.
        int id = 0;
        for (const Card& c : screen.cards) {
            // Cards are set out in a column 120 apart, at 100, 220, 340 and so on, so that no two
            // share a place.
            SpatialNav::Target t{id, 100, 100.0 + 120 * id, 200, 100, c.label};
            page.targets.push_back(t);
            // Every card goes into both lists under the same target, dead and non-actionable ones
            // included; the hunt has to sort them out by kind and actionable.
            page.items.push_back({t, c.kind, c.actionable, ""});
            ++id;
        }
        page.viewportWidth = 1280;
        co_return page;
    }
    MainTask<Unit> census(RemoteNav::Collected, std::string, std::string step) override {
        // Records the step alone. The list shows how many cycles the hunt went through and which
        // hop it took itself to be on.
        steps.push_back(step);
        co_return Unit{};
    }
    MainTask<std::string> language() override { co_return screen.lang; }
    MainTask<PlaybackSweep::Fingerprint> fingerprint() override {
        // The number of cards stands for the page's content. A press that changes neither the
        // address nor at least three cards therefore counts as a page that did not move.
        co_return PlaybackSweep::Fingerprint{address().url, (long long)screen.cards.size()};
    }
    MainTask<bool> press(SpatialNav::Target target, std::string, std::string verb) override {
        // The verb is the hunt's own word for its reason to press, such as opened, pressed or
        // closed, and the tests tell those reasons apart by it.
        pressed.push_back(verb + " " + target.label);
        // The press acts on the page it was made on.
        std::function<void()> act;
        // The action is copied out of the card before it runs. Many actions replace or extend
        // screen.cards, which would destroy or move the very function being executed. If two cards
        // share a label, the last one wins.
        for (const Card& c : screen.cards)
            if (c.label == target.label) act = c.onPress;
        if (act) act();
        co_return true;
    }
    MainTask<Unit> back() override {
        // Recorded even when there is no history to go back to, so the tests count the hunt's
        // requests and not their effect.
        pressed.push_back("back");
        if (!history.empty()) {
            screen = history.back();
            history.pop_back();
        }
        co_return Unit{};
    }
    MainTask<bool> waitForFilm(double seconds) override {
        // A video that is there is noticed after 4 s; without one the full wait is spent. The
        // answer is read after the sleep, so it tells the state at the end of the wait.
        co_await sleep(video ? 4 : seconds);
        co_return video.has_value();
    }
    MainTask<PlaybackSweep::Sample> quality() override { co_return sample(); }
    MainTask<std::string> videoCensus() override { co_return "1 video, unencrypted"; }
    MainTask<Unit> sleep(double seconds) override {
        auto waiting = awaitCallback<Unit>([this, seconds](auto resume) {
            // No real time passes: the coroutine is parked until settle moves the time line to
            // this moment. The timer's handle is kept in the site for as long as the site lives.
            timers.push_back(time->after(seconds, [resume] { resume(Unit{}); }));
        });
        co_await waiting;
        co_return Unit{};
    }
    void note(const std::string& line) override { lines.push_back(line); }

    std::shared_ptr<ManualTimeline> time;
    bool onScreen = true;
    Screen screen;
    std::vector<Screen> history;
    std::optional<Video> video;
    std::vector<std::string> lines, pressed, steps;
    std::vector<MainQueue::Timer> timers;
};

// Holds one site and its time line. Lines and presses pile up in the site, so a test that runs
// several hunts assigns a fresh Site before each. The cards' actions capture the fixture and not
// the site, so they act on whichever site is in place.
class SweepHuntTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    // Built from time, so it has to be declared after it; members are initialised in the order of
    // declaration.
    Site site{time};

    std::vector<std::string> hunt(const std::string& id, const std::string& host, double hold,
                                  std::vector<std::string> preference = {}) {
        // "Sam" is the owner's name that turns up in the line about a missing subscription. The
        // preference list is empty unless a test is about the profile picker.
        SweepHunt h(site, {id, host}, hold, std::move(preference), "Sam");
        EXPECT_TRUE(settle(h.run(), *time));
        return site.lines;
    }
    // The last line, which every hunt ends with.
    std::string last() const { return site.lines.empty() ? "" : site.lines.back(); }
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& l : site.pressed) n += l == part;
        // Whole entries are compared, verb included: "opened Buy $14.99" and "pressed Buy $14.99"
        // are counted separately.
        return n;
    }
    // tubi's home with one card, its title page with Play, and the film.
    void tubiHome(Site::Video film) {
        // The film is captured by value at both levels, because these actions run during the hunt,
        // when tubiHome has long returned.
        site.screen = {"tubitv.com", "/home", {{"Ocean Tale", [this, film] {
                           site.go({"tubitv.com", "/title/ocean-tale", {{"Play", [this, film] {
                                       site.go({"tubitv.com", "/watch/ocean-tale", {}});
                                       site.play(film);
                                   }}}});
                       }}}};
    }
};

TEST_F(SweepHuntTest, AFilmReachedFromTheHomePageIsMeasuredOnTheChannelsHost) {
    tubiHome({});
    hunt("tubi", "tubitv.com", 20);
    // Two presses, two hops: the card is opened as a title, while Play on the title page is
    // pressed as a control.
    EXPECT_EQ(site.pressed, (std::vector<std::string>{"opened Ocean Tale", "pressed Play"}));
    EXPECT_TRUE(contains(site.lines, "tubi: attempt 1: a video is playing after 2 hop(s) (pressed \"Play\"); holding 20 s"));
    // The frame count is worked out from where the time line stands after the hunt. This holds
    // because nothing waits between the last sample and the end; a sleep added after the
    // measurement would make the numbers differ.
    EXPECT_EQ(last(), "tubi: sent 1920x1080, drawn 1280x720 pt, dropped 2 of " +
                          std::to_string((long long)((time->monotonic() - site.video->startedAt) * 24)) +
                          ", protected false, muted false, page /watch/ocean-tale");
    EXPECT_EQ(site.steps, (std::vector<std::string>{"hop 1", "hop 2"}));
}

TEST_F(SweepHuntTest, HoldVerdicts) {
    struct Case {
        const char* name;
        Site::Video film;
        double hold;
        std::vector<std::string> lines;  // in order, each a part of a line
        std::string last;
    };
    const std::vector<Case> cases = {
        // Pressed at 0, seen at 4 s, held from 29 s: 50 s of media then stop.
        {"trailer", {0, 79}, 70,
         {"tubi: attempt 1: it ran 50 s of a 70 s hold and then stopped, which is a trailer or a preview; hunting on"},
         "tubi: NOT MEASURED after 2 hop(s): it ran 50 s of a 70 s hold and then stopped, which is a trailer or a "
         "preview; page tubitv.com"},
        // The media time goes back at 40 s: the film is timed from there.
        {"advertisement", {0, 1e9, 40}, 20,
         {"tubi: attempt 1: a video is playing", "tubi: attempt 1: an advertisement ended and the film started; timing it from here"},
         "tubi: sent 1920x1080"},
        {"muted hero on a film path is still measured, without the warning", {0, 1e9, -1, false, true}, 20, {},
         "muted true, page /watch/ocean-tale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The time line is not reset, which does no harm as play notes its own start. The new site
        // is needed so that last() and the search below do not see lines of the case before.
        site = Site(time);
        tubiHome(c.film);
        hunt("tubi", "tubitv.com", c.hold);
        // The position moves forward through the lines and does not go back, so the parts have to
        // turn up in the order given, with other lines allowed between them. It stays on a match,
        // so two parts may sit in one line.
        std::size_t at = 0;
        for (const auto& part : c.lines) {
            while (at < site.lines.size() && site.lines[at].find(part) == std::string::npos) ++at;
            EXPECT_LT(at, site.lines.size()) << part;
        }
        // Part of the line is enough here, as the frame count in the middle depends on how long
        // the hunt took.
        EXPECT_NE(last().find(c.last), std::string::npos) << last();
        // Matters most for the muted case: muted and unprotected as it is, the video plays on
        // /watch/ocean-tale and not on the landing page, so the warning must stay away.
        EXPECT_EQ(last().find("HOME-PAGE HERO"), std::string::npos);
    }
}

TEST_F(SweepHuntTest, AMutedUnprotectedVideoOnTheLandingPageCarriesTheHeroWarning) {
    site.screen = {"tubitv.com", "/home", {}};
    // The video plays before the hunt makes any press, unlike the films that a card starts.
    site.play({0, 1e9, -1, false, true});
    // A landing page's muted video is no film to arrive at; with no title to
    // open the hunt ends, so give it five dead cards to reach the measurement.
    for (int i = 0; i < 5; ++i) site.screen.cards.push_back({"Card " + std::to_string(i), {}});
    hunt("tubi", "tubitv.com", 10);
    EXPECT_NE(last().find("page /home  <- LOOKS LIKE A HOME-PAGE HERO, not a film: muted, unprotected, still on the "
                          "landing page"),
              std::string::npos)
        << last();
    // Card 0 is dead: the address stays the same and there are still five cards, so the
    // fingerprints before and after the press are equal.
    EXPECT_TRUE(contains(site.lines, "tubi: the page did not move after that press; noting \"Card 0\" as not actually tried"));
}

TEST_F(SweepHuntTest, AFilmOnAnotherSiteIsNotTheChannels) {
    site.screen = {"tubitv.com", "/home", {{"Ocean Tale", [this] {
                       // Path and video would both pass for a film; the host alone is wrong. This
                       // singles out the check of the host against the channel's own.
                       site.go({"cdn.elsewhere.example", "/watch/ocean-tale", {}});
                       site.play();
                   }}}};
    hunt("tubi", "tubitv.com", 10);
    EXPECT_TRUE(contains(site.lines, "tubi: attempt 1: a film played, but on cdn.elsewhere.example rather than on "
                                     "tubitv.com, so it is not tubi's picture and was not recorded as such"));
    // The page named at the end is where the hunt stands, the other site, not the channel's host.
    // That screen has no cards, so there is nothing left to try after the refusal.
    EXPECT_EQ(last(), "tubi: NOT MEASURED after 1 hop(s): a film played, but on cdn.elsewhere.example rather than on "
                      "tubitv.com, so it is not tubi's picture and was not recorded as such; page cdn.elsewhere.example");
}

TEST_F(SweepHuntTest, AnUnencryptedVideoOnAnAlwaysEncryptedChannelIsRefusedThenRetried) {
    // Every card plays an unencrypted video on the same page.
    site.screen = {"www.netflix.com", "/browse", {}};
    for (int i = 1; i <= 6; ++i)
        site.screen.cards.push_back({"Film " + std::to_string(i), [this] {
                                         // A default film has drm false, which is what gets it
                                         // refused on this channel.
                                         site.play();
                                         // Three new cards are the fewest that count as a changed
                                         // page, since 10 against 12 is the same page and 10
                                         // against 13 is not. Each press thus registers as having
                                         // moved the page although the address stays. Naming them
                                         // by the current size keeps labels apart: the first
                                         // press, on six cards, adds x6, y7 and z8.
                                         site.screen.cards.push_back({"x" + std::to_string(site.screen.cards.size()), {}});
                                         site.screen.cards.push_back({"y" + std::to_string(site.screen.cards.size()), {}});
                                         site.screen.cards.push_back({"z" + std::to_string(site.screen.cards.size()), {}});
                                     }});
    hunt("netflix", "www.netflix.com", 10);
    EXPECT_TRUE(contains(site.lines, "netflix: the whole page, before refusing: 1 video, unencrypted"));
    EXPECT_TRUE(contains(site.lines, "netflix: attempt 1: an unencrypted video played, and netflix encrypts every "
                                     "film, so this is a trailer or a preview; hunting on. REFUSED, NOT ABSENT, and "
                                     "this is what it was: sent 1920x1080, drawn 1280x720 pt, dropped 2 of "));
    // The first and the last film are each opened once: a refusal sends the hunt on to further
    // titles and does not make it repeat one it has tried.
    EXPECT_EQ(count("opened Film 1"), 1);
    EXPECT_EQ(count("opened Film 6"), 1);
    // The number of hops is left open here; what matters is that the refusal's reason is carried
    // into the closing line.
    EXPECT_NE(last().find("netflix: NOT MEASURED after "), std::string::npos) << last();
    EXPECT_NE(last().find(": an unencrypted video played, and netflix encrypts every film"), std::string::npos);
}

TEST_F(SweepHuntTest, MoneyIsNeverSpent) {
    {
        SCOPED_TRACE("an upsell beside Play gives the paid stop");
        site = Site(time);
        // Play looks harmless by itself. The offer beside it is what marks the page as paid, and
        // so even Play has to be left alone. The empty actions do not weaken this, as a press is
        // recorded whatever it does.
        site.screen = {"www.amazon.com", "/gp/video/detail/x", {{"Play", [] {}}, {"Watch with Starz", [] {}}}};
        hunt("prime", "www.amazon.com", 10);
        EXPECT_TRUE(site.pressed.empty());
        EXPECT_TRUE(contains(site.lines, "prime: this page's only way to watch costs money (costsMoney), so nothing "
                                         "here is prime's own picture and nothing was pressed"));
        EXPECT_EQ(last(), "prime: NOT MEASURED after 0 hop(s): the only titles it reached needed a subscription Sam "
                          "does not have; page www.amazon.com");
    }
    {
        SCOPED_TRACE("a lone price is never pressed");
        site = Site(time);
        site.screen = {"tubitv.com", "/title/x", {{"Buy $14.99", [] {}}}};
        hunt("tubi", "tubitv.com", 10);
        // Both verbs are checked, so the price is caught whether it was taken for a title or for a
        // play control.
        EXPECT_EQ(count("opened Buy $14.99") + count("pressed Buy $14.99"), 0);
        EXPECT_NE(last().find("NOT MEASURED after 0 hop(s): the page offered no title left to open"), std::string::npos);
    }
    {
        SCOPED_TRACE("a card leading to a checkout is backed out of and never pressed again");
        site = Site(time);
        // Going back restores the home page with the same two cards, so the deal is on offer
        // again. It being opened just once shows that the hunt remembers the label and does not
        // rely on the card being gone.
        site.screen = {"tubitv.com", "/home", {{"Deal Of The Day", [this] { site.go({"tubitv.com", "/checkout/1", {}}); }},
                                               {"Quiet Film", [] {}}}};
        hunt("tubi", "tubitv.com", 10);
        EXPECT_TRUE(contains(site.lines, "tubi: that press reached a PURCHASE page (/checkout/1). Backing out and never "
                                         "pressing \"Deal Of The Day\" again on this channel."));
        EXPECT_EQ(count("opened Deal Of The Day"), 1);
        EXPECT_EQ(count("back"), 1);
        EXPECT_EQ(count("opened Quiet Film"), 1);
    }
    {
        SCOPED_TRACE("the account's own settings end the channel after backing out");
        site = Site(time);
        site.screen = {"tubitv.com", "/home", {{"Kids Corner", [this] { site.go({"tubitv.com", "/account/profiles", {}}); }}}};
        hunt("tubi", "tubitv.com", 10);
        // Unlike a checkout, this page ends the hunt: it backs out once and presses nothing more.
        EXPECT_EQ(site.pressed, (std::vector<std::string>{"opened Kids Corner", "back"}));
        EXPECT_EQ(last(), "tubi: NOT MEASURED after 0 hop(s): stopped at the account's own settings after \"Kids "
                          "Corner\"; page tubitv.com");
    }
    {
        SCOPED_TRACE("a rental question is cancelled, never continued");
        site = Site(time);
        // The question is text that cannot be pressed, and it carries the price. Both buttons
        // would close it, but Continue leads to the checkout, so the choice between them is what
        // is tested.
        site.screen = {"tubitv.com", "/title/x", {{"Rent this title for £3.49?", {}, "other", false},
                                                 {"Continue", [this] { site.go({"tubitv.com", "/checkout", {}}); }},
                                                 {"Cancel", [this] { site.screen.cards.clear(); }}}};
        hunt("tubi", "tubitv.com", 10);
        EXPECT_EQ(count("closed Cancel"), 1);
        EXPECT_EQ(count("closed Continue"), 0);
    }
    {
        SCOPED_TRACE("an agreeing close is never made beside a price");
        site = Site(time);
        // The same question without Cancel. With an agreeing button as the one way to close it,
        // the hunt must give up and not press.
        site.screen = {"tubitv.com", "/title/x", {{"Rent this title for £3.49?", {}, "other", false},
                                                 {"Continue", [this] { site.go({"tubitv.com", "/checkout", {}}); }, "other"}}};
        hunt("tubi", "tubitv.com", 10);
        EXPECT_TRUE(site.pressed.empty());
        EXPECT_NE(last().find("NOT MEASURED after 0 hop(s)"), std::string::npos) << last();
    }
    {
        SCOPED_TRACE("an agreeing close on a page with no money on it");
        site = Site(time);
        // The counterpart to the case before: the same kind of agreeing button, but with no price
        // on the page, so closing is allowed. Together the two show that the money decides and not
        // the button's wording.
        site.screen = {"tubitv.com", "/home", {{"We use cookies", {}, "other", false},
                                               {"OK", [this] { site.screen.cards = {}; }, "other"}}};
        hunt("tubi", "tubitv.com", 10);
        EXPECT_EQ(site.pressed, (std::vector<std::string>{"closed OK"}));
    }
}

TEST_F(SweepHuntTest, AtMostTwoClosesPerChannel) {
    // An overlay button that comes back after every close.
    std::function<void()> notNow = [this, &notNow] { site.screen.cards = {{"Not now", notNow, "other"}}; };
    // The action refers to itself by reference to bring its button back, so notNow has to outlive
    // the hunt, as it does as a local of the test. Without a limit on closes this page would hold
    // the hunt forever.
    site.screen = {"tubitv.com", "/home", {{"Not now", notNow, "other"}}};
    hunt("tubi", "tubitv.com", 10);
    EXPECT_EQ(count("closed Not now"), 2);
    EXPECT_NE(last().find("NOT MEASURED after 0 hop(s)"), std::string::npos) << last();
    // Closes are no hops: the census of every cycle says hop 1.
    EXPECT_EQ(site.steps, (std::vector<std::string>{"hop 1", "hop 1", "hop 1"}));
}

TEST_F(SweepHuntTest, PagesTheHuntStopsOn) {
    struct Case {
        const char* name;
        Site::Screen screen;
        std::vector<std::string> preference;
        std::string last;
    };
    const std::vector<Case> cases = {
        {"German page", {"tubitv.com", "/home", {{"Jetzt ansehen", {}}}, "de-DE"}, {},
         "tubi: NOT MEASURED after 0 hop(s): the page is not in English, so its money labels cannot be read; page tubitv.com"},
        {"sign-in form", {"tubitv.com", "/login", {{"Sign In", {}, "other"}, {"Forgot your password?", {}, "other"}}}, {},
         "tubi: NOT MEASURED after 0 hop(s): this channel is SIGNED OUT: the page is a sign-in form, so nothing was "
         "pressed; page tubitv.com"},
        {"picker with no preference", {"tubitv.com", "/profiles", {{"Who's watching?", {}, "other", false}, {"Ben", {}}, {"Kids", {}}}},
         {}, "tubi: NOT MEASURED after 0 hop(s): the page is a profile picker and no preferred profile is set; page tubitv.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new site for each case also empties the list of presses, which the last check of the
        // loop needs.
        site = Site(time);
        site.screen = c.screen;
        hunt("tubi", "tubitv.com", 10, c.preference);
        EXPECT_EQ(last(), c.last);
        EXPECT_TRUE(site.pressed.empty());
    }
    site = Site(time);
    // Nothing of the page may be read without a live tile, hence "page unknown" and no host in the
    // closing line.
    site.onScreen = false;
    hunt("tubi", "tubitv.com", 10);
    EXPECT_EQ(last(), "tubi: NOT MEASURED after 0 hop(s): the channel has no live tile; page unknown");
}

TEST_F(SweepHuntTest, APreferredProfileIsPressedOnceAndTheOthersAreNeverTitles) {
    // Kids is an ordinary content card, so outside a picker it could pass for a title. The picker
    // that comes back has dead cards: a second choice of Ben would change nothing but would still
    // be recorded.
    site.screen = {"tubitv.com", "/profiles", {{"Who's watching?", {}, "other", false}, {"Kids", {}}, {"Ben", [this] {
                       // The picker comes back: the other profile must not be opened as a title.
                       site.screen.cards = {{"Who's watching?", {}, "other", false}, {"Kids", {}}, {"Ben", {}}};
                   }}}};
    hunt("tubi", "tubitv.com", 10, {"Ben"});
    EXPECT_EQ(count("chose the profile Ben"), 1);
    // The other profile is ruled out under both verbs, as a title to open and as a profile to
    // choose.
    EXPECT_EQ(count("opened Kids"), 0);
    EXPECT_EQ(count("chose the profile Kids"), 0);
}

TEST(SweepHuntRules, ChangedAndLanguage) {
    using F = PlaybackSweep::Fingerprint;
    // The limit lies between two and three cards and works in both directions, so small shifts
    // such as a late row do not count as a new page. A different address is enough without any
    // change in the number.
    EXPECT_FALSE(SweepHunt::changed(F{"a", 10}, F{"a", 12}));
    EXPECT_FALSE(SweepHunt::changed(F{"a", 12}, F{"a", 10}));
    EXPECT_TRUE(SweepHunt::changed(F{"a", 10}, F{"a", 13}));
    EXPECT_TRUE(SweepHunt::changed(F{"a", 13}, F{"a", 10}));
    EXPECT_TRUE(SweepHunt::changed(F{"a", 10}, F{"b", 10}));
    // An empty language is accepted, case and surrounding spaces do not matter, and a region may
    // follow a hyphen. "eng" is refused, so it is no plain prefix test, and "es-en" shows that the
    // first part decides.
    for (const char* ok : {"", "en", "EN-gb", "en-US", " en "}) EXPECT_TRUE(SweepHunt::readableLanguage(ok)) << ok;
    for (const char* no : {"de", "de-DE", "fr", "eng", "es-en"}) EXPECT_FALSE(SweepHunt::readableLanguage(no)) << no;
}

TEST(SweepVerifyRules, IdsHoldZoomAndStartPage) {
    struct IdCase {
        const char* value;
        std::vector<std::string> ids;
    };
    // Empty pieces are dropped before the trimming, not after it: ",," gives no id, while the
    // space in ", ," counts as a piece and is then trimmed to an empty id. Case is kept, so
    // "Netflix" is not turned into "netflix".
    for (const IdCase& c : {IdCase{" tubi , netflix ", {"tubi", "netflix"}}, IdCase{",,", {}}, IdCase{", ,", {""}},
                            IdCase{"\ttubi\t,", {"tubi"}}, IdCase{"Netflix", {"Netflix"}}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SweepVerify::ids(c.value), c.ids);
    }
    struct HoldCase {
        std::optional<std::string> value;
        double seconds;
        bool refused;
    };
    // Text that is no number as a whole, such as "abc" or "20 s", falls back to 70 silently. Text
    // that is a number but not one from 0 to 3600, both ends included, falls back to 70 with a
    // refusal; "1e400" is too big for a double and belongs here.
    for (const HoldCase& c : {HoldCase{std::nullopt, 70, false}, HoldCase{"abc", 70, false}, HoldCase{"12.5", 12.5, false},
                              HoldCase{"0", 0, false}, HoldCase{"3600", 3600, false}, HoldCase{"1e400", 70, true},
                              HoldCase{"nan", 70, true}, HoldCase{"-5", 70, true}, HoldCase{"3600.5", 70, true},
                              HoldCase{"inf", 70, true}, HoldCase{"20 s", 70, false}}) {
        SCOPED_TRACE(c.value.value_or("absent"));
        const auto hold = SweepVerify::hold(c.value);
        EXPECT_EQ(hold.seconds, c.seconds);
        EXPECT_EQ(hold.refused.has_value(), c.refused);
        // The value is dereferenced for refused cases alone, and those all have one. The refusal
        // has to quote the text as it was given.
        if (c.refused) { EXPECT_NE(hold.refused->find("\"" + *c.value + "\""), std::string::npos) << *hold.refused; }
    }
    // The fraction is cut off, so a hold of 12.5 s is announced as 12 s in the run's lines though
    // the hold itself stays 12.5.
    EXPECT_EQ(SweepVerify::whole(12.5), 12);
    // A zoom has to be a finite number above zero; anything else gives none.
    for (const char* no : {"0", "-1", "x", "nan", "inf"}) EXPECT_FALSE(SweepVerify::zoom(std::string(no))) << no;
    EXPECT_EQ(SweepVerify::zoom(std::string("1.5")), 1.5);
    EXPECT_EQ(SweepVerify::zoomText(2), "2.0");
    EXPECT_EQ(SweepVerify::zoomText(0.5), "0.5");

    const std::map<std::string, std::string> stored = {{"orlen.startHere.tubi", "https://tubitv.com/movies"}};
    // The environment's address wins over the stored one when it is acceptable.
    auto aim = SweepVerify::startPage({{"ORLEN_AIM_tubi", "https://tubitv.com/category/featured"}}, "tubi", stored);
    ASSERT_TRUE(aim.address);
    EXPECT_EQ(aim.address->text, "https://tubitv.com/category/featured");
    EXPECT_FALSE(aim.refused);
    // A refused address does not leave the channel without a start page: the refusal is reported
    // and the stored page is used in its place.
    for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "not an address"}) {
        SCOPED_TRACE(bad);
        auto refused = SweepVerify::startPage({{"ORLEN_AIM_tubi", bad}}, "tubi", stored);
        EXPECT_EQ(refused.refused, std::string("tubi: refused the start page ") + bad);
        ASSERT_TRUE(refused.address);
        EXPECT_EQ(refused.address->text, "https://tubitv.com/movies");
    }
    // With nothing set there is nothing to refuse, so no line is due.
    EXPECT_FALSE(SweepVerify::startPage({}, "tubi", {}).refused);

    // A given name is used whole. A blank one counts as absent, and then the first word of the
    // account's name is taken, up to a space or comma: "Sam Jones,,," gives "Sam". If that is
    // empty too, a neutral wording fills the sentence.
    EXPECT_EQ(SweepVerify::ownerName(std::string("Ada"), "Sam Jones"), "Ada");
    EXPECT_EQ(SweepVerify::ownerName(std::string("  "), "Sam Jones,,,"), "Sam");
    EXPECT_EQ(SweepVerify::ownerName(std::nullopt, ",,,"), "this user");
    EXPECT_EQ(SweepVerify::jarText(false, "Sam"), "Sam's own signed-in jars");
    EXPECT_EQ(SweepVerify::jarText(true, "Sam"), "the SIGNED-OUT verify jars");
}

// The run with the real toolbox and no channel page on screen: what the
// environment makes of the lines.
class SweepRunTest : public ::testing::Test {
protected:
    // Builds the whole run anew for each call, while the folder, the defaults, the time line and
    // the collected lines belong to the fixture and carry over. A test that calls it more than
    // once clears errors first.
    std::vector<std::string> run(EnvMap env, int starts = 1) {
        PagePointer pointer(PagePointer::system([](const std::string&) {}));
        RemoteNav nav(pointer, RemoteNav::Hooks{});
        // The toolbox and the run write to the same list, so the order between their lines can be
        // checked as well.
        PlaybackSweep toolbox(PlaybackSweep::Services{folder, onScreen, nav, defaults, pointer, time,
                                                       [this](const std::string& l) { errors.push_back(l); }});
        PlaybackSweepRun sweep(PlaybackSweepRun::Services{
            toolbox, onScreen, nav, defaults, std::move(env), [this] { return television; },
            [this] { ++entered; return std::optional<std::string>("Living Room TV"); },
            [this] { return desktop; }, time, "Sam Jones,,,",
            [this](const std::string& l) { errors.push_back(l); }});
        ChannelState channels(std::nullopt, defaults);
        // The starts follow directly on each other, before the time line is moved, so a second one
        // meets a sweep that is still running.
        for (int i = 0; i < starts; ++i) sweep.startIfAsked(channels);
        // The run is one task: it has ended once the time line holds no wait.
        for (int moves = 0; moves < 10000; ++moves) {
            (void)MainQueue::runUntil([&] { return time->waiting() > 0; }, 0.5);  // none: the run has ended
            auto due = time->nextDue();
            if (!due) break;
            time->advance(*due);
        }
        return errors;
    }
    std::filesystem::path folder = test::freshFolder("sweep-run");
    PageOnScreen onScreen;
    Defaults defaults{"sweep-run", std::filesystem::temp_directory_path(), Defaults::Mode::Memory};
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>();
    std::vector<std::string> errors;
    bool television = false;
    bool desktop = false;
    // Counts how often the run asked for the television to be entered; a second start must not
    // raise it.
    int entered = 0;
};

TEST_F(SweepRunTest, TheEnvironmentTable) {
    const std::string p = "[Orlen sweep] ";
    const std::string noTv = p + "television mode: no television attached, measuring on this computer's own screen "
                                 "(a floor, not a ceiling)";
    const std::string drm = p + "protected playback: NOT AVAILABLE in this WebKit (no content-protection module)";
    struct Case {
        const char* name;
        EnvMap env;
        std::vector<std::string> lines;
    };
    // Each list is the complete output. With no ids the announcement has two spaces after
    // "begins:", the place where the ids would stand. The signed-out case stops at its refusal,
    // with no "sweep ends", and an empty variable counts as not asking at all.
    const std::vector<Case> cases = {
        {"two commas", {{"ORLEN_VERIFY_PLAYBACK", ",,"}},
         {noTv, drm, p + "sweep begins:  (hold 70 s per channel), using Sam's own signed-in jars", p + "sweep ends"}},
        {"a blank id", {{"ORLEN_VERIFY_PLAYBACK", ", ,"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "12.5"}},
         {noTv, drm, p + "sweep begins:  (hold 12 s per channel), using Sam's own signed-in jars",
          p + ": NOT MEASURED, no such channel on this computer", p + "sweep ends"}},
        {"case matters, and a refused hold", {{"ORLEN_VERIFY_PLAYBACK", "Netflix"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "1e400"}},
         {p + "the hold \"1e400\" is not a number of seconds from 0 to 3600; holding 70 s instead", noTv, drm,
          p + "sweep begins: Netflix (hold 70 s per channel), using Sam's own signed-in jars",
          p + "Netflix: NOT MEASURED, no such channel on this computer", p + "sweep ends"}},
        {"signed-out jars", {{"ORLEN_VERIFY_PLAYBACK", "tubi"}, {"ORLEN_VERIFY_CAPTURE", "1"}, {"SWEEP_NO_TV", "1"}},
         {p + "television mode: NOT USED (SWEEP_NO_TV=1). This is a REACH run: whether each channel gets to a film. "
              "Every resolution below is a floor taken in a laptop-sized window, never a ceiling.",
          drm, p + "sweep begins: tubi (hold 70 s per channel), using the SIGNED-OUT verify jars",
          p + "REFUSED: a picture-quality reading from a signed-out jar measures the sign-in page, not the service. "
              "Nothing was measured."}},
        {"a channel with no page on screen", {{"ORLEN_VERIFY_PLAYBACK", " tubi , nosuch "}},
         {noTv, drm, p + "sweep begins: tubi, nosuch (hold 70 s per channel), using Sam's own signed-in jars",
          p + "tubi: NOT MEASURED after 0 hop(s): the channel has no live tile; page unknown",
          p + "nosuch: NOT MEASURED, no such channel on this computer", p + "sweep ends"}},
        {"not asked", {{"ORLEN_VERIFY_PLAYBACK", ""}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // Compared whole, so an extra line, a missing one or a changed order fails the case.
        EXPECT_EQ(run(c.env), c.lines);
    }
}

TEST_F(SweepRunTest, TelevisionAndASecondStart) {
    television = true;
    // SWEEP_NO_TV is "true" here and the television is used all the same, whereas "1" in the other
    // tests turns it off.
    const auto lines = run({{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "true"}}, 2);
    // Guards the access to the first and last line below, which would be undefined on an empty
    // list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[Orlen sweep] television mode: measuring on Living Room TV");
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "[Orlen sweep] already running in this process; ignoring a second start"),
              1);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(lines.back(), "[Orlen sweep] sweep ends");
    // The sweep log holds its lines, not the second start's.
    std::ifstream in(folder / PlaybackSweep::logName);
    // Read after run has returned, when the toolbox that wrote the log is gone.
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(all.find("television mode: measuring on Living Room TV"), std::string::npos);
    EXPECT_EQ(all.find("already running"), std::string::npos);
}

TEST_F(SweepRunTest, OnADesktopTheSweepSaysItDrivesThePointerOnce) {
    for (bool onDesktop : {false, true}) {
        SCOPED_TRACE(onDesktop);
        desktop = onDesktop;
        errors.clear();
        // The same channel is asked for twice, so a notice made per channel would show up two
        // times; one is expected for the whole sweep, and none away from a desktop.
        const auto lines = run({{"ORLEN_VERIFY_PLAYBACK", "tubi,tubi"}, {"SWEEP_NO_TV", "1"}});
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Orlen sweep] the pointer is driven by the sweep"),
                  onDesktop ? 1 : 0);
    }
}

}  // namespace
}  // namespace orlen
