// Permission-loss notices and the stale recheck, through the real wizard over
// a home folder of the test's own: the notice's title and ids, one notice per
// episode (also across a restart, since the episode is stored), withdrawal
// only when the last mark clears, a copy with no desktop entry posting
// nothing; the rules' own cases; the recheck's spacing, its one question in
// flight, its answer lines from real fresh copies, and a capable tick ending
// back-offs and marks.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "PermissionKit/QXLossNotice.hpp"
#include "PermissionKitSelftest/QXLossNoticeSelftest.hpp"
#include "PermissionKit/StaleRecheck.hpp"
#include "Platform/MainQueue.hpp"
#include "WizardRig.hpp"
#include "support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;
using qx::QXLossNotice;
using qx::QXLossNoticeSelftest;
using qx::StaleRecheck;
using Strings = std::vector<std::string>;

// Writes each call down as one line of text in order, so a test can compare title, body, ids and
// sequence at once. `bundled` stands for having a desktop entry.
struct Delivery final : qx::QXLossNoticeDelivery {
    bool bundled = true;
    Strings events;
    bool isBundledApp() const override { return bundled; }
    void deliver(const std::string& title, const std::string& body, const Strings& ids) override {
        events.push_back("deliver " + title + " | " + body + " | " + qx::joinedIDs(ids));
    }
    void withdraw() override { events.push_back("withdraw"); }
};

// The stream is a temporary that closes at the end of its statement, so the whole text is written
// before the script is made executable and run.
fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
    fs::create_directories(folder);
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// A file that does not exist counts as 0 lines, because reading from an unopened stream fails at
// once.
std::size_t linesIn(const fs::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

const std::string surfacingBoth = "wizard: surfacing loss of accessibility,input-monitoring (mark and notice)";
const std::string markOnlyBoth =
    "wizard: loss of accessibility,input-monitoring already surfaced this episode; mark only";

// Two kinds of state are told apart here. The marks live in the `QXLossNotice` object, while the
// ids already told live in the store. The second object shares the store with the first, which is
// what makes it stand for a restarted process.
TEST(LossNotice, OneNoticePerEpisodeAlsoAfterARestart) {
    const fs::path home = orlen::test::freshFolder("loss-notice-episode");
    wizardrig::Rig rig(home, {});
    std::map<std::string, bool> readings;
    rig.configure(&readings, false);
    Delivery delivery;
    std::vector<std::set<std::string>> marks;
    {
        QXLossNotice notice(rig.wizard, rig.store, delivery);
        notice.onLossMarkChanged = [&](const std::set<std::string>& lost) { marks.push_back(lost); };
        // Given out of configured order: the title keeps the configured order.
        notice.surface({"input-monitoring", "accessibility"});
        EXPECT_EQ(delivery.events,
                  Strings{"deliver Orlen Player lost Pointer control and Remote buttons | Click to turn it back on. | "
                          "accessibility,input-monitoring"});
        // This stored list is what a later process reads to know the loss was already told. Its
        // key ends in the product's slug.
        EXPECT_EQ(rig.store.value("QXPermissionWizard.lossSurfaced.orlen-player"),
                  nlohmann::json({"accessibility", "input-monitoring"}));
        notice.surface({"accessibility", "input-monitoring"});
        EXPECT_EQ(delivery.events.size(), 1u) << "the same loss twice in one episode";
        EXPECT_EQ(marks.size(), 2u) << "the mark hook runs on every surface";
        notice.surface({});
        EXPECT_EQ(marks.size(), 2u) << "an empty surface does nothing";
    }
    {
        // A restart: marked again, not told again.
        QXLossNotice notice(rig.wizard, rig.store, delivery);
        // Only the told ids survive a restart; the marks start empty and have to be surfaced
        // again.
        EXPECT_TRUE(notice.lostIDs().empty());
        notice.surface({"accessibility", "input-monitoring"});
        EXPECT_EQ(notice.lostIDs(), (std::set<std::string>{"accessibility", "input-monitoring"}));
        EXPECT_EQ(delivery.events.size(), 1u);
    }
    // Four calls to `surface` leave three lines: one for the notice, one for the repeat and one
    // after the restart. The empty call writes none.
    EXPECT_EQ(rig.decisionLines(), (Strings{surfacingBoth, markOnlyBoth, markOnlyBoth}));
}

TEST(LossNotice, ALaterLossAndClearing) {
    const fs::path home = orlen::test::freshFolder("loss-notice-clear");
    wizardrig::Rig rig(home, {});
    std::map<std::string, bool> readings;
    rig.configure(&readings, false);
    Delivery delivery;
    QXLossNotice notice(rig.wizard, rig.store, delivery);
    int markChanges = 0;
    notice.onLossMarkChanged = [&](const std::set<std::string>&) { ++markChanges; };
    notice.surface({"accessibility"});
    notice.surface({"input-monitoring"});
    // The second notice names only the newly lost permission, not the one already told.
    EXPECT_EQ(delivery.events,
              (Strings{"deliver Orlen Player lost Pointer control | Click to turn it back on. | accessibility",
                       "deliver Orlen Player lost Remote buttons | Click to turn it back on. | input-monitoring"}));
    delivery.events.clear();
    // One of two marks cleared: the notice stays.
    notice.clear({"accessibility"});
    EXPECT_TRUE(delivery.events.empty());
    // Clearing an id removes both its mark and its stored record, so its next loss can be told
    // again.
    EXPECT_EQ(notice.surfaced(), std::set<std::string>{"input-monitoring"});
    EXPECT_EQ(notice.lostIDs(), std::set<std::string>{"input-monitoring"});
    // An id held that was never marked changes nothing.
    const int before = markChanges;
    notice.clear({"accessibility"});
    EXPECT_EQ(markChanges, before);
    // The last mark cleared: the notice is taken back.
    notice.clear({"input-monitoring", "accessibility"});
    // One withdrawal is posted although two ids are passed, one of which was already clear.
    EXPECT_EQ(delivery.events, Strings{"withdraw"});
    EXPECT_TRUE(notice.surfaced().empty());
    // A new episode is told again.
    notice.surface({"accessibility"});
    // The two events are the withdrawal and the new delivery.
    EXPECT_EQ(delivery.events.size(), 2u);

    // A process that never marked it ends the stored episode without withdrawing.
    QXLossNotice later(rig.wizard, rig.store, delivery);
    // `later` shares the store but has no marks of its own, so it empties the record and leaves
    // the event count at 2.
    later.clear({"accessibility"});
    EXPECT_TRUE(later.surfaced().empty());
    EXPECT_EQ(delivery.events.size(), 2u);
}

// Without a desktop entry the bookkeeping runs as usual: the id is marked and stored as surfaced.
// Only the delivery is skipped, and clearing the last mark posts no withdrawal either.
TEST(LossNotice, NoDesktopEntryPostsNothingButKeepsTheMarks) {
    const fs::path home = orlen::test::freshFolder("loss-notice-unbundled");
    wizardrig::Rig rig(home, {});
    std::map<std::string, bool> readings;
    rig.configure(&readings, false);
    Delivery delivery;
    delivery.bundled = false;
    QXLossNotice notice(rig.wizard, rig.store, delivery);
    notice.surface({"accessibility"});
    EXPECT_EQ(notice.lostIDs(), std::set<std::string>{"accessibility"});
    EXPECT_EQ(notice.surfaced(), std::set<std::string>{"accessibility"});
    notice.clear({"accessibility"});
    EXPECT_TRUE(notice.lostIDs().empty());
    EXPECT_TRUE(delivery.events.empty());
}

TEST(LossNotice, AStoredRecordOfAnotherShapeReadsEmpty) {
    const fs::path home = orlen::test::freshFolder("loss-notice-shapes");
    wizardrig::Rig rig(home, {});
    std::map<std::string, bool> readings;
    rig.configure(&readings, false);
    Delivery delivery;
    QXLossNotice notice(rig.wizard, rig.store, delivery);
    // A bare string, an array of numbers and an object are each readable JSON but not a list of
    // ids, and they read as no ids instead of failing.
    for (const auto& value : {nlohmann::json("accessibility"), nlohmann::json({1, 2}), nlohmann::json::object()}) {
        rig.store.set("QXPermissionWizard.lossSurfaced.orlen-player", value);
        EXPECT_TRUE(notice.surfaced().empty()) << value.dump();
    }
    // Elements are judged one by one: the number is skipped and the string beside it is kept.
    rig.store.set("QXPermissionWizard.lossSurfaced.orlen-player", nlohmann::json({"accessibility", 3}));
    notice.surface({"accessibility"});
    EXPECT_TRUE(delivery.events.empty()) << "the readable id still counts as told";
}

TEST(LossNotice, TheRulesOwnCasesAllHold) {
    Strings labels, failed;
    QXLossNoticeSelftest::selftest([&](const std::string& label, bool passed) {
        labels.push_back(label);
        if (!passed) failed.push_back(label);
    });
    // The count keeps the check below from passing just because few or no cases ran.
    EXPECT_EQ(labels.size(), 8u);
    EXPECT_TRUE(failed.empty()) << qx::joinedIDs(failed);
    struct Case {
        Strings outstanding;
        std::set<std::string> optional, prior;
        bool identityChanged;
        Strings expected;
    };
    // An optional permission is a loss only if it was held before; a changed identity alone does
    // not make it one, as the second and third cases show. `prior` is a sorted set, so the first
    // case proves that the order comes from `outstanding`.
    const std::vector<Case> cases = {
        {{"b", "a"}, {}, {"a", "b"}, false, {"b", "a"}},  // outstanding order kept
        {{"a"}, {"a"}, {}, true, {}},                     // optional never held: setup
        {{"a"}, {"a"}, {"a"}, true, {"a"}},               // optional held before: a loss
        {{"a", "b"}, {}, {}, false, {}},                  // nothing held before
        {{}, {}, {"a"}, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QXLossNotice::quietLossIDs(c.outstanding, c.optional, c.prior, c.identityChanged), c.expected)
            << qx::joinedIDs(c.outstanding);
    EXPECT_TRUE(QXLossNotice::isLossNotice("qx-permission-loss"));
    EXPECT_FALSE(QXLossNotice::isLossNotice("qx-other"));
}

// The spacing is 30 s with the bound included: asked at 100, a tick at 129.999 is too early and
// one at 130 is due. With no earlier question it is due at once, and a capable process is not due
// however long ago it asked.
TEST(StaleRecheck, TheDueRule) {
    struct Case {
        bool capable;
        std::optional<double> lastAsk;
        double now;
        bool due;
    };
    const std::vector<Case> cases = {
        {true, std::nullopt, 100, false}, {false, std::nullopt, 100, true}, {false, 100, 110, false},
        {false, 100, 129.999, false},     {false, 100, 130, true},          {false, 100, 500, true},
        {true, 100, 500, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StaleRecheck::due(c.capable, c.lastAsk, c.now), c.due) << c.capable << " " << c.now;
}

// The member order matters: the script's text needs `folder` and `asked`, the notice needs the rig
// and `delivery`, and the recheck needs the notice.
struct RecheckRig {
    fs::path folder;
    fs::path asked;
    wizardrig::Rig rig;
    std::map<std::string, bool> readings;
    Delivery delivery;
    QXLossNotice notice;
    StaleRecheck recheck;
    Strings lines;

    // A fresh copy that notes each question and prints `answer`.
    RecheckRig(const std::string& hint, const std::string& answer)
        : folder(orlen::test::freshFolder(hint)),
          asked(folder / "asked"),
          rig(folder / "home", {.executable = script(folder, "copy", "echo x >> '" + asked.string() + "'; echo '" +
                                                                         answer + "'")}),
          notice(rig.wizard, rig.store, delivery),
          recheck(rig.wizard, rig.forced, notice) {
        // Done in the body because `readings` is declared after `rig` and does not exist yet while
        // `rig` is being built.
        rig.configure(&readings, false);
    }
    // The time is an argument, so tests cover the spacing without sleeping.
    void tick(bool capable, double now) {
        recheck.tick(capable, now, [this](const std::string& line) { lines.push_back(line); });
    }
    // The main queue has to run for the answer to arrive. The result is false if the limit passes
    // first, so callers assert on it before reading any lines.
    bool waitAnswer() {
        return orlen::MainQueue::runUntil([&] { return !recheck.asking(); }, 30);
    }
};

TEST(StaleRecheck, AsksAtMostEveryThirtySecondsStartToStart) {
    RecheckRig r("stale-recheck-spacing", R"({"accessibility":true,"input-monitoring":false})");
    // Without this call a tick asks nothing, as the unhooked test below shows.
    r.rig.wizard.enableFreshProcessCheck();
    const double t0 = 1'700'000'000;
    r.tick(false, t0);
    EXPECT_TRUE(r.recheck.asking());
    // Still in flight: nothing, even after 30 s.
    r.tick(false, t0 + 40);
    ASSERT_TRUE(r.waitAnswer());
    EXPECT_EQ(linesIn(r.asked), 1u);
    EXPECT_EQ(r.lines, Strings{"stale-recheck: capability off here; a fresh copy reads it off too"});
    r.tick(false, t0 + 10);
    EXPECT_FALSE(r.recheck.asking()) << "10 s after the last start";
    // This also proves that the ignored tick at t0 + 40 did not count as a question: had it moved
    // the last start, t0 + 30 would not be due.
    r.tick(false, t0 + 30);
    EXPECT_TRUE(r.recheck.asking()) << "30 s after the last start";
    ASSERT_TRUE(r.waitAnswer());
    EXPECT_EQ(linesIn(r.asked), 2u);
    // The spacing runs from the start of a question, not from the arrival of its answer.
    EXPECT_EQ(r.recheck.lastAsk(), t0 + 30);
    // Half of the grants held restarts nothing and writes no decision.
    EXPECT_TRUE(r.rig.host.events.empty());
    EXPECT_TRUE(r.rig.decisionLines().empty());
}

TEST(StaleRecheck, TheAnswerLines) {
    struct Case {
        std::string answer;
        std::string ending;
    };
    // An id missing from the answer counts as off, so `accessibility` alone is not enough. Text
    // that is not JSON is no answer at all, which gets its own ending instead of being read as
    // off.
    const std::vector<Case> cases = {
        {"not json", "nothing (no answer)"},
        {R"({"accessibility":true})", "it off too"},
        {R"({"accessibility":false,"input-monitoring":false})", "it off too"},
    };
    // Gives each case its own folder, so the scripts and their records of questions do not mix.
    int n = 0;
    for (const auto& c : cases) {
        RecheckRig r("stale-recheck-lines-" + std::to_string(n++), c.answer);
        r.rig.wizard.enableFreshProcessCheck();
        r.tick(false, 1'700'000'000);
        ASSERT_TRUE(r.waitAnswer());
        EXPECT_EQ(r.lines, Strings{std::string(StaleRecheck::linePrefix) + c.ending}) << c.answer;
        EXPECT_TRUE(r.rig.host.events.empty()) << c.answer;
    }
}

// Only an answer with both configured ids held leads on to a restart. The reason set in `hold`
// comes back in the offer's text, which shows that the wizard consulted the host first.
TEST(StaleRecheck, AFreshCopyHoldingAllHandsOverToTheQuietRestart) {
    RecheckRig r("stale-recheck-held", R"({"accessibility":true,"input-monitoring":true})");
    r.rig.wizard.enableFreshProcessCheck();
    // Live work holds the restart, so the wizard offers it instead; never presents.
    r.rig.host.hold = "a film is playing";
    r.tick(false, 1'700'000'000);
    ASSERT_TRUE(r.waitAnswer());
    EXPECT_EQ(r.lines, Strings{"stale-recheck: capability off here; a fresh copy reads it held"});
    EXPECT_EQ(r.rig.host.events, Strings{"offer restart: a film is playing"});
}

TEST(StaleRecheck, WithoutTheFreshCheckNothingIsAsked) {
    RecheckRig r("stale-recheck-unhooked", R"({"accessibility":true,"input-monitoring":true})");
    r.tick(false, 1'700'000'000);
    EXPECT_FALSE(r.recheck.asking());
    // A tick that cannot ask leaves the last start empty, so it does not begin the 30 s spacing.
    EXPECT_FALSE(r.recheck.lastAsk());
    EXPECT_TRUE(r.lines.empty());
    EXPECT_FALSE(fs::exists(r.asked));
}

TEST(StaleRecheck, ACapableTickEndsBackoffsAndMarks) {
    RecheckRig r("stale-recheck-capable", R"({"accessibility":true,"input-monitoring":true})");
    r.rig.wizard.enableFreshProcessCheck();
    // Failures are stored for both ids beforehand, so finding none afterwards is the work of the
    // tick.
    r.rig.wizard.survival().store({{"accessibility", {2, 1'699'999'000}}, {"input-monitoring", {1, 1'699'999'000}}});
    r.notice.surface({"accessibility", "input-monitoring"});
    // Drops the delivery that `surface` just posted, so the withdrawal is the only event left to
    // compare.
    r.delivery.events.clear();
    r.tick(true, 1'700'000'000);
    // Nothing is waited for here: a capable tick clears the failures, the marks and the stored
    // episode before it returns.
    EXPECT_FALSE(r.recheck.asking()) << "a capable tick never asks";
    EXPECT_TRUE(r.rig.wizard.survival().failures().empty());
    EXPECT_TRUE(r.notice.lostIDs().empty());
    EXPECT_TRUE(r.notice.surfaced().empty());
    EXPECT_EQ(r.delivery.events, Strings{"withdraw"});
    EXPECT_FALSE(fs::exists(r.asked));
}

}  // namespace
