// The organisation settings watcher against the fake account service: the
// floor of its period, the cached delivery announced at start, changes told
// once, answers that arrive out of order, and the timer of a watcher that is
// dropped without stop().
#include <glib.h>

#include "MarivoneAccount/MarivoneTeamWatcher.hpp"
#include "Platform/Timeline.hpp"
#include "TeamFixture.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::accounttest {
namespace {

using namespace marivone::MarivoneTeam;
using test::FakeReply;

// The last part must match kTeamApp, which the fixture configures the kit with and a watcher
// without an app of its own uses.
constexpr const char* kSettingsPath = "/api/settings/orlen-player";

// The blob changes with the revision, so two answers with the same revision and reason are the
// same delivery, and another revision is a change. The default reason is one that delivers.
std::string layerAnswer(std::int64_t revision, const char* reason = "seat") {
    return nlohmann::json{{"org_reason", reason},
                          {"org", {{"blob", "doc-" + std::to_string(revision)}, {"organization_id", "org-1"},
                                   {"revision", revision}}}}
        .dump();
}

// The watcher's callbacks hold this object's address, so it must stay where it was built. The
// watcher is declared last and is therefore destroyed first, while the token, the list and the
// timeline it uses still exist.
struct Watched {
    TeamParts t;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::optional<std::string> token = std::string(kSync);
    std::vector<Delivery> told;
    std::unique_ptr<Watcher> watcher;

    void make(double interval = 120) {
        // The token is read through the callback, so a test can clear or change it after the
        // watcher is made.
        watcher = std::make_unique<Watcher>(Watcher::Parts{t.client, timeline}, std::nullopt, interval,
                                            [this] { return token; },
                                            [this](const Delivery& d) { told.push_back(d); });
    }
    // Until every refresh sent has been answered and applied.
    bool settle() {
        return test::waitFor([&] { return watcher->refreshesUnderWay() == 0; });
    }
};

TEST(TeamWatcher, PeriodHasAFloorOfAMinute) {
    Watched w;
    w.t.fake.service().route(kSettingsPath, FakeReply::json(layerAnswer(1)));
    w.make(5);
    EXPECT_EQ(w.watcher->interval(), 60);
    EXPECT_EQ(w.watcher->app(), kTeamApp);
    w.watcher->start();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.t.fake.requests().size(), 1u);
    // start() refreshes at once and sets the timer as well. nextDue counts from the present: after
    // 59 and 1 more seconds the timer fires, and the next one is again 60 away.
    EXPECT_EQ(w.timeline->nextDue(), 60);
    w.timeline->advance(59);
    EXPECT_EQ(w.t.fake.requests().size(), 1u);
    w.timeline->advance(1);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.t.fake.requests().size(), 2u);
    EXPECT_EQ(w.timeline->nextDue(), 60);

    // NaN makes every ordering comparison false, so a plain test for less than 60 would let it
    // through. It has to end at the floor like -1 does.
    for (double odd : {std::nan(""), -1.0, 60.0}) {
        Watcher other({w.t.client, w.timeline}, std::nullopt, odd, [] { return std::nullopt; }, [](const Delivery&) {});
        EXPECT_EQ(other.interval(), 60);
    }
    Watcher longer({w.t.client, w.timeline}, std::string("other"), 90.5, [] { return std::nullopt; },
                   [](const Delivery&) {});
    EXPECT_EQ(longer.interval(), 90.5);
    EXPECT_EQ(longer.app(), "other");

    w.watcher->stop();
    EXPECT_FALSE(w.watcher->running());
    // The other watchers share this timeline but were never started, so a count of zero also shows
    // that making a watcher sets no timer.
    EXPECT_EQ(w.timeline->waiting(), 0u);
}

TEST(TeamWatcher, WithoutATokenItSendsNothingButAnnouncesTheCache) {
    Watched w;
    const Delivery cached{Layer{"org-1", 3, 1, "doc", std::nullopt}, OrgReason::seat, kNow - 100};
    // Saved before the watcher is made, as current() is expected to hold the cached delivery
    // before start(), with nothing told yet.
    w.t.client.saveCache(cached, kTeamApp);
    w.token.reset();
    w.make();
    ASSERT_EQ(w.watcher->current(), cached);
    EXPECT_TRUE(w.told.empty());
    w.watcher->start();
    EXPECT_EQ(w.told, std::vector<Delivery>{cached});
    w.watcher->refreshNow();
    // Both ways to a refresh are tried, the direct call and a full period of the timer, and
    // neither may reach the service without a token.
    w.timeline->advance(120);
    EXPECT_EQ(w.t.fake.requests().size(), 0u);
    EXPECT_EQ(w.watcher->current(), cached);
    // A second start announces again.
    w.watcher->start();
    EXPECT_EQ(w.told.size(), 2u);
}

TEST(TeamWatcher, TellsAChangeOnceAndFollowsTheFetchTime) {
    Watched w;
    // The answers are used up in order, one per request: the start, two direct refreshes and the
    // timer's refresh. A request more or less would shift every later expectation.
    w.t.fake.service().script(kSettingsPath, {FakeReply::json(layerAnswer(1)), FakeReply::json(layerAnswer(1)),
                                              FakeReply::withStatus(500), FakeReply::json(layerAnswer(2))});
    w.make();
    EXPECT_EQ(w.watcher->current(), std::nullopt);
    w.watcher->start();
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(w.told.size(), 1u);
    EXPECT_EQ(w.told[0].layer->revision, 1);
    EXPECT_EQ(w.watcher->current()->fetchedAt, kNow);

    // Two clocks are at work: the kit's clock stamps fetchedAt, and the timeline drives the timer.
    // Moving this one changes the next stamp without making a refresh due.
    w.t.kit.clock->advance(30);
    w.watcher->refreshNow();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.told.size(), 1u);
    // The answer equals the last one, so nobody is told, but the newer time must reach both
    // current() and the cache.
    EXPECT_EQ(w.watcher->current()->fetchedAt, kNow + 30);
    EXPECT_EQ(w.t.client.cachedLayer(std::nullopt)->fetchedAt, kNow + 30);

    // A failure keeps what the watcher has.
    w.watcher->refreshNow();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.told.size(), 1u);
    EXPECT_EQ(w.watcher->current()->fetchedAt, kNow + 30);

    w.timeline->advance(120);
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(w.told.size(), 2u);
    EXPECT_EQ(w.told[1].layer->revision, 2);
    EXPECT_EQ(w.t.client.cachedLayer(std::nullopt)->layer->revision, 2);
}

TEST(TeamWatcher, AnOlderAnswerArrivingLateChangesNothing) {
    Watched w;
    FakeReply slow = FakeReply::json(layerAnswer(1));
    slow.delay = 3;
    w.t.fake.service().script(kSettingsPath, {slow, FakeReply::json(layerAnswer(2, "optout"))});
    w.make();
    w.watcher->refreshNow();
    // The first request must have arrived before the second is sent, or the slow answer could go
    // to the wrong one.
    ASSERT_TRUE(w.t.fake.service().waitForRequests(1));
    w.watcher->refreshNow();
    // One refresh left under way means the quick answer has been applied and the slow one is still
    // out, which is the state the next checks need.
    ASSERT_TRUE(MainQueue::runUntil([&] { return w.watcher->refreshesUnderWay() == 1; }, 30));
    ASSERT_TRUE(w.watcher->current());
    EXPECT_EQ(w.watcher->current()->reason, OrgReason::optout);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.watcher->current()->reason, OrgReason::optout);
    EXPECT_EQ(w.watcher->current()->layer->revision, 2);
    // The late answer differs in revision and reason, so it would have been told as a change had
    // it been applied.
    EXPECT_EQ(w.told.size(), 1u);
    EXPECT_EQ(w.t.client.cachedLayer(std::nullopt)->reason, OrgReason::optout);
}

// The main loop's own timers, with the GLib source of each one recorded.
class GLibTimeline final : public Timeline {
public:
    double wall() const override { return clock_->wall(); }
    double monotonic() const override { return clock_->monotonic(); }
    MainQueue::Timer after(double seconds, std::function<void()> fn) override {
        // The callback lives on the heap and belongs to the GLib source. The destroy function
        // deletes it both after firing and when the source is removed early, so cancel() needs no
        // cleanup of its own.
        auto* job = new std::function<void()>(std::move(fn));
        guint id = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(seconds * 1000),
            [](gpointer data) {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        ids.push_back(id);
        return MainQueue::Timer(std::make_shared<Source>(id));
    }
    std::vector<guint> ids;

private:
    struct Source final : MainQueue::Timer::Source {
        explicit Source(guint id) : id(id) {}
        void cancel() override {
            // A source that has fired is already gone, and removing an unknown id makes GLib log a
            // critical message, so the id is looked up first.
            if (active()) g_source_remove(id);
        }
        bool active() const override { return g_main_context_find_source_by_id(nullptr, id) != nullptr; }
        guint id;
    };
    std::shared_ptr<Clock> clock_ = Clock::system();
};

TEST(TeamWatcher, ADroppedWatcherLeavesNoTimer) {
    TeamParts t;
    auto timeline = std::make_shared<GLibTimeline>();
    auto watcher = std::make_unique<Watcher>(Watcher::Parts{t.client, timeline}, std::nullopt, 60,
                                             [] { return std::nullopt; }, [](const Delivery&) {});
    watcher->start();
    ASSERT_EQ(timeline->ids.size(), 1u);
    const guint id = timeline->ids[0];
    // Shows the source is live beforehand; without this, finding nothing after the reset would
    // prove little.
    EXPECT_NE(g_main_context_find_source_by_id(nullptr, id), nullptr);
    watcher.reset();
    EXPECT_EQ(g_main_context_find_source_by_id(nullptr, id), nullptr);
}

}  // namespace
}  // namespace orlen::accounttest
