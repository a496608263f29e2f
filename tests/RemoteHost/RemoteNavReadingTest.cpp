// Reading the in-page navigation scripts' answers, and the bounded waits of
// the main-loop tasks they run in.
#include <gtest/gtest.h>

#include <memory>

#include "Platform/MainQueue.hpp"
#include "Platform/MainTask.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "RemoteHost/RemoteNavScripts.hpp"
#include "support/LoopWaits.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

TEST(RemoteNavReading, CollectAnswers) {
    // A target without a numeric id is dropped; defaults fill what is missing.
    auto c = RemoteNav::readCollected(
        R"({"targets":[{"id":0,"x":1,"y":2,"w":30,"h":40,"label":"A","kind":"content","act":true,"row":"R"},
                       {"x":5,"label":"no id"},{"id":"2","label":"text id"},{"id":3}],
            "current":3,"videos":[{"w":100,"h":50,"share":0.2}],"vw":1280})");
    // Four targets come in and two stay. The id 0 is valid and must not be taken for a missing
    // one, while "2" is text and is dropped.
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(c.items[0], (RemoteNavPolicy::Item{{0, 1, 2, 30, 40, "A"}, "content", true, "R"}));
    // Only the id was given, so the numbers become 0, the label and row empty, the kind "other"
    // and act false.
    EXPECT_EQ(c.items[1], (RemoteNavPolicy::Item{{3, 0, 0, 0, 0, ""}, "other", false, ""}));
    EXPECT_EQ(c.targets.size(), 2u);
    EXPECT_EQ(c.kinds.at(3), "other");
    EXPECT_EQ(c.currentID, 3);
    EXPECT_EQ(c.viewportWidth, 1280);
    EXPECT_FALSE(c.film);  // a video paused by default is no film

    auto film = RemoteNav::readCollected(
        R"({"targets":[],"videos":[{"w":1280,"h":720,"share":1,"paused":false,"ready":4}]})");
    ASSERT_TRUE(film.film);
    // Without "current" the answer is -1 and not 0, because 0 is a real target's id.
    EXPECT_EQ(film.currentID, -1);

    // The last input holds one good target, yet nothing of it survives: an entry that is not an
    // object voids the whole answer, whereas an object without a numeric id is dropped alone.
    for (const char* bad : {"", "not json", "[]", R"({"targets":{}})", R"({"targets":[1,{"id":0}]})"}) {
        auto e = RemoteNav::readCollected(bad);
        EXPECT_TRUE(e.targets.empty() && e.items.empty() && e.kinds.empty()) << bad;
        EXPECT_EQ(e.currentID, -1) << bad;
        EXPECT_EQ(e.viewportWidth, 0) << bad;
    }
}

TEST(RemoteNavReading, BoxesAnswers) {
    auto b = RemoteNav::readBoxes(
        R"({"t":{"x":1,"y":2,"w":"wide","h":4},"a":null,"alt":{"x":5},"altname":"span \"Go\"","vw":800,"vh":600,
            "hit":"other","what":"a \"Remove\"","ahit":"weird","label":"Ep","navid":"7","markers":2})");
    ASSERT_TRUE(b);
    // A field of the wrong type counts as 0 and the rest of the box is kept, so "wide" costs only
    // the width.
    EXPECT_EQ(b->target, (HoverAim::Rect{1, 2, 0, 4}));
    EXPECT_FALSE(b->anchor);
    EXPECT_EQ(b->alt, (HoverAim::Rect{5, 0, 0, 0}));
    EXPECT_EQ(b->viewport, (HoverAim::Rect{0, 0, 800, 600}));
    // The word "other" takes its description from "what"; an unknown word such as "weird" falls
    // back to noSize.
    EXPECT_EQ(b->hit, HoverAim::Hit::other("a \"Remove\""));
    EXPECT_EQ(b->anchorHit, HoverAim::Hit::noSize());
    EXPECT_EQ(b->navID, "7");
    EXPECT_EQ(b->markers, 2);
    // An empty object is still an answer, with "?" and -1 for what it lacks. Text that is not JSON
    // gives no answer at all.
    auto sparse = RemoteNav::readBoxes("{}");
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->navID, "?");
    EXPECT_EQ(sparse->markers, -1);
    EXPECT_FALSE(RemoteNav::readBoxes("none"));
}

TEST(RemoteNavReading, ScriptsTakeOnlyNumbersAndFixedWords) {
    const std::string focus = RemoteNavScripts::focusFor(12);
    EXPECT_NE(focus.find("var id = 12;"), std::string::npos);
    EXPECT_EQ(focus.find("ORLEN_ID"), std::string::npos);
    const std::string boxes = RemoteNavScripts::boxesFor(3, false);
    EXPECT_NE(boxes.find("var id = 3, withHit = false;"), std::string::npos);
    // 1.0 / 0.0 is infinity, which is written as 0 so that the script still holds an ordinary
    // number.
    EXPECT_NE(RemoteNavScripts::withPoint(RemoteNavScripts::untrustedClick, 1.5, 1.0 / 0.0).find("var x = 1.5, y = 0;"),
              std::string::npos);
    // The page's own __orlenAct is preferred and __orlenKey is the fallback; a negative step
    // becomes ArrowLeft. If the page defines neither, the script does nothing.
    EXPECT_EQ(RemoteNavScripts::seek(-30, false),
              "window.__orlenAct ? window.__orlenAct('seek', -30) : (window.__orlenKey && "
              "window.__orlenKey('ArrowLeft', {}))");
    for (const char* name : {RemoteNavScripts::collect, RemoteNavScripts::back, RemoteNavScripts::menuTarget,
                             RemoteNavScripts::clearTrigger, RemoteNavScripts::hideRing})
        EXPECT_FALSE(RemoteNavScripts::text(name).empty()) << name;
    EXPECT_EQ(RemoteNav::seconds(1.0), "1.0");
    EXPECT_EQ(RemoteNav::seconds(2.5), "2.5");
}

TEST(MainTaskWaits, FirstAnswerWinsAndTheTimeOutFallsBack) {
    // Keeps the resume callback reachable after the wait has ended, so that the test can answer
    // too late on purpose.
    auto late = std::make_shared<std::function<void(int)>>();
    int timeouts = 0;
    // A coroutine lambda's captures live in the closure and not in the coroutine's frame, so
    // `waitFor` has to outlive the tasks it makes.
    auto waitFor = [&](double limit) -> MainTask<int> {
        auto answer = awaitCallback<int>(
            limit, [late](auto resume) { *late = resume; }, -1, [&] { ++timeouts; });
        int v = co_await answer;
        co_return v;
    };
    // No answer: the fallback after the limit, and a late answer is dropped.
    std::optional<int> got;
    waitFor(0.05).start([&](int v) { got = v; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return got.has_value(); }, test::waitCeiling));
    EXPECT_EQ(*got, -1);
    (*late)(7);
    // Posted work has to run first, or the check below would pass before the late answer had its
    // chance to do harm.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(*got, -1);
    EXPECT_EQ(timeouts, 1);

    // An answer in time (twice): the first one, and no time-out.
    got.reset();
    // start runs the task up to its wait before it returns, so `late` already holds the new
    // callback on the next line.
    waitFor(5).start([&](int v) { got = v; });
    (*late)(1);
    (*late)(2);
    ASSERT_TRUE(MainQueue::runUntil([&] { return got.has_value(); }, test::waitCeiling));
    EXPECT_EQ(*got, 1);
    ASSERT_TRUE(test::drainPosted());
    // Still 1, counted in the first half: the answered wait added no time-out.
    EXPECT_EQ(timeouts, 1);
}

TEST(MainTaskWaits, AwaitingChainsAndSleeps) {
    auto inner = []() -> MainTask<int> {
        co_await MainTask<>::sleep(0.02);
        co_return 20;
    };
    auto outer = [&]() -> MainTask<std::string> {
        int a = co_await inner();
        int b = co_await inner();
        // 20 + 20 gives "40", after two sleeps that run one after the other.
        co_return std::to_string(a + b);
    };
    std::optional<std::string> got;
    outer().start([&](std::string v) { got = v; });
    EXPECT_FALSE(got);  // it waits on the loop
    ASSERT_TRUE(MainQueue::runUntil([&] { return got.has_value(); }, test::waitCeiling));
    EXPECT_EQ(*got, "40");
}

}  // namespace
}  // namespace orlen
