#include "ChannelKeys/TouchDecision.hpp"
#include "ChannelKeysSelftest/TouchDecisionSelftest.hpp"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace orlen {
namespace {

using D = TouchDecision;
using K = D::Kind;
using VK = D::ViewKind;

D::View view(VK kind, std::string label, D::ScrollGeometry g = {}) { return {kind, std::move(label), g}; }

// A list: 100 x 100 visible over a 100 x 1000 document, at the top.
const D::View list = view(VK::scrollView, "GtkScrolledWindow", {0, 0, 100, 100, 100, 1000, true, true});
const D::View label = view(VK::plain, "GtkLabel");
const D::View button = view(VK::control, "GtkButton");
const D::View web = view(VK::web, "WebKitWebView");
const D::View box = view(VK::plain, "GtkBox");

// One step of a touch (or another device's) sequence on the virtual clock;
// `fire` runs the long-press timer instead of sending an event.
struct Step {
    K kind = K::down;
    double time = 0;
    D::Point at{};
    std::vector<D::View> views{};
    D::Source source = D::Source::touch;
    bool fire = false;
    int clicks = 1;
};

struct Seen {
    std::vector<std::string> lines;
    std::vector<D::Outcome> outcomes;
    bool fired = false;
};

Seen play(D& d, const std::vector<Step>& steps) {
    Seen seen;
    for (const auto& s : steps) {
        if (s.fire) {
            if (auto line = d.fireLongPress(s.time)) {
                seen.fired = true;
                seen.lines.push_back(*line);
            }
            continue;
        }
        D::Event e;
        e.kind = s.kind;
        e.source = s.source;
        e.time = s.time;
        e.at = s.at;
        e.views = s.views;
        e.clicks = s.clicks;
        if (s.source == D::Source::other) e.subtype = 5;  // a trackpoint
        auto out = d.handle(e);
        if (out.line) seen.lines.push_back(*out.line);
        seen.outcomes.push_back(out);
    }
    return seen;
}

TEST(TouchDecision, SequencesOnAVirtualClock) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lines;
        D::State end = D::State::idle;
    };
    const std::vector<Case> cases = {
        {"a mouse click passes with no line",
         {{K::down, 0, {5, 5}, {button}, D::Source::mouse}, {K::up, 0.1, {5, 5}, {button}, D::Source::mouse}},
         {}},
        {"8 points and a lift at 0.3 s is a tap with its click count",
         {{K::down, 0, {10, 10}, {label, list}, D::Source::touch, false, 2}, {K::dragged, 0.1, {10, 18}},
          {K::up, 0.3, {10, 18}}},
         {"touch.tap view=GtkLabel window=key clicks=2"}},
        {"held 0.5 s is a long press; its release is no tap",
         {{K::down, 0, {10, 10}, {label}}, {.fire = true}, {K::dragged, 0.6, {40, 40}}, {K::up, 0.7, {40, 40}}},
         {"touch.longpress view=GtkLabel -> menu.popup"}},
        {"a pen is a finger too",
         {{K::down, 0, {10, 10}, {label}, D::Source::pen}, {K::up, 0.2, {10, 10}, {}, D::Source::pen}},
         {"touch.tap view=GtkLabel window=key clicks=1"}},
        {"a drag 0.1 s after a trackpad scroll is ordinary",
         {{K::scroll, 1.0, {}, {}, D::Source::mouse}, {K::down, 1.05, {10, 10}, {label, list}},
          {K::dragged, 1.1, {10, 30}}, {K::dragged, 1.2, {10, 50}}, {K::up, 1.3, {10, 50}}},
         {"touch.drag view=GtkLabel window=key"}},
        {"a button inside a scroll view drags",
         {{K::down, 0, {10, 10}, {button, box, list}}, {K::dragged, 0.1, {10, 30}}},
         {"touch.drag view=GtkButton window=key"}},
        {"a text view inside a scroll view drags",
         {{K::down, 0, {10, 10}, {view(VK::text, "GtkText"), box, list}}, {K::dragged, 0.1, {10, 30}}},
         {"touch.drag view=GtkText window=key"}},
        {"a scroll bar drags",
         {{K::down, 0, {10, 10}, {view(VK::scroller, "GtkScrollbar"), list}}, {K::dragged, 0.1, {10, 30}}},
         {"touch.drag view=GtkScrollbar window=key"}},
        {"a trackpoint press is noted",
         {{K::down, 0, {10, 10}, {label}, D::Source::other}, {K::up, 0.1, {10, 10}, {label}, D::Source::other}},
         {"touch.other subtype=5"}},
        {"nothing hit drags as none",
         {{K::down, 0, {10, 10}, {}}, {K::dragged, 0.1, {30, 10}}},
         {"touch.drag view=none window=key"}},
        {"two scroll lines 0.5 s apart write the first; a tap between them is written",
         {{K::down, 0, {10, 10}, {label, list}}, {K::dragged, 0.1, {10, 30}}, {K::up, 0.2, {10, 30}},
          {K::down, 0.3, {10, 10}, {label}}, {K::up, 0.4, {10, 10}},
          {K::down, 0.5, {10, 10}, {label, list}}, {K::dragged, 0.6, {10, 30}}, {K::up, 0.7, {10, 30}}},
         {"touch.scroll view=GtkLabel", "touch.tap view=GtkLabel window=key clicks=1"}},
        {"a scroll line a second later is written again",
         {{K::down, 0, {10, 10}, {label, list}}, {K::dragged, 0.1, {10, 30}}, {K::up, 0.2, {10, 30}},
          {K::down, 1.0, {10, 10}, {label, list}}, {K::dragged, 1.1, {10, 30}}},
         {"touch.scroll view=GtkLabel", "touch.scroll view=GtkLabel"},
         D::State::scrolling},
        {"a lost release: the next touch-down starts over",
         {{K::down, 0, {10, 10}, {label, list}}, {K::dragged, 0.1, {10, 30}}, {K::down, 2, {10, 10}, {label}},
          {K::up, 2.1, {10, 10}}},
         {"touch.scroll view=GtkLabel", "touch.tap view=GtkLabel window=key clicks=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D d(true, true);
        auto seen = play(d, c.steps);
        EXPECT_EQ(seen.lines, c.lines);
        EXPECT_EQ(d.state(), c.end);
    }
}

TEST(TouchDecision, HoldingAndReplaying) {
    D d(true, true);
    // A touch-down is held back with a timer; moves within 8 points stay held;
    // the lift hands the held press and the release on together.
    auto seen = play(d, {{K::down, 0, {10, 10}, {label}}, {K::dragged, 0.1, {18, 10}}, {K::up, 0.2, {18, 10}}});
    EXPECT_FALSE(seen.outcomes[0].deliver);
    EXPECT_TRUE(seen.outcomes[0].startTimer);
    EXPECT_FALSE(seen.outcomes[1].deliver);
    EXPECT_FALSE(seen.outcomes[1].replayHeld);
    EXPECT_TRUE(seen.outcomes[2].replayHeld);
    EXPECT_TRUE(seen.outcomes[2].stopTimer);

    // The timer after a lift finds nothing held: no long press.
    EXPECT_FALSE(d.fireLongPress(0.5));

    // Without a window a held touch never becomes a long press; its lift is a tap.
    D::Event down;
    down.source = D::Source::touch;
    down.views = {label};
    down.window = D::WindowState::none;
    d.handle(down);
    EXPECT_FALSE(d.fireLongPress(0.5));
    EXPECT_EQ(d.state(), D::State::held);

    // Both switches off: the touch-down passes and is logged.
    D off(false, false);
    auto passed = play(off, {{K::down, 0, {1, 1}, {button}}, {K::up, 0.1, {1, 1}}});
    EXPECT_TRUE(passed.outcomes[0].deliver);
    EXPECT_FALSE(passed.outcomes[0].startTimer);
    EXPECT_EQ(passed.lines, std::vector<std::string>{"touch.down view=GtkButton window=key"});

    // Long presses off, drags on: held without a timer.
    D dragOnly(false, true);
    auto held = play(dragOnly, {{K::down, 0, {1, 1}, {label}}});
    EXPECT_FALSE(held.outcomes[0].deliver);
    EXPECT_FALSE(held.outcomes[0].startTimer);
    // Drag scrolling off: a drag over a list is ordinary.
    D noScroll(true, false);
    EXPECT_EQ(play(noScroll, {{K::down, 0, {1, 1}, {label, list}}, {K::dragged, 0.1, {1, 30}}}).lines,
              std::vector<std::string>{"touch.drag view=GtkLabel window=key"});
}

TEST(TouchDecision, ScrollArithmetic) {
    // 9 points up over a list at its top (window y grows upwards): the list
    // scrolls the full 9 points at once, then follows each move from the last.
    D d(true, true);
    auto seen = play(d, {{K::down, 0, {50, 50}, {label, list}},
                         {K::dragged, 0.1, {50, 59}},
                         {K::dragged, 0.2, {50, 79}},
                         {K::dragged, 0.3, {50, 69}},
                         {K::dragged, 0.4, {50, 9999}},
                         {K::up, 0.5, {50, 9999}}});
    ASSERT_TRUE(seen.outcomes[1].scroll);
    EXPECT_EQ(seen.outcomes[1].scroll->y, 9);
    EXPECT_EQ(seen.outcomes[2].scroll->y, 29);
    EXPECT_EQ(seen.outcomes[3].scroll->y, 19);
    EXPECT_EQ(seen.outcomes[4].scroll->y, 900);  // the largest origin: 1000 - 100
    EXPECT_EQ(seen.outcomes[4].scroll->x, 0);    // no room sideways
    EXPECT_FALSE(seen.outcomes[5].deliver);
    EXPECT_EQ(d.state(), D::State::idle);

    // A document that is not flipped moves the other way; the origin stops at 0.
    D::ScrollGeometry g{0, 50, 100, 100, 400, 1000, true, false};
    D other(true, true);
    auto moved = play(other, {{K::down, 0, {50, 50}, {view(VK::scrollView, "GtkViewport", g)}},
                              {K::dragged, 0.1, {40, 60}},
                              {K::dragged, 0.2, {40, 200}}});
    ASSERT_TRUE(moved.outcomes[1].scroll);
    EXPECT_EQ(moved.outcomes[1].scroll->y, 40);
    EXPECT_EQ(moved.outcomes[1].scroll->x, 10);
    EXPECT_EQ(moved.outcomes[2].scroll->y, 0);

    // Without a document nothing moves, but the touch is still a scroll.
    D::ScrollGeometry empty;
    empty.hasDocument = false;
    D none(true, true);
    auto still = play(none, {{K::down, 0, {50, 50}, {view(VK::scrollView, "GtkScrolledWindow", empty)}},
                             {K::dragged, 0.1, {50, 80}}});
    EXPECT_FALSE(still.outcomes[1].scroll);
    EXPECT_EQ(none.state(), D::State::scrolling);
}

TEST(TouchDecision, WebDragIsOneBeganChangesAndOneEnded) {
    D d(true, true);
    auto seen = play(d, {{K::down, 0, {10.4, 100}, {box, web, box}},
                         {K::dragged, 0.1, {10.4, 90}},
                         {K::dragged, 0.2, {12.6, 80.4}},
                         {K::dragged, 0.3, {12.6, 70}},
                         {K::up, 0.4, {12.6, 65}}});
    EXPECT_EQ(seen.outcomes[0].tellPage, std::optional<std::size_t>(1));
    std::vector<int> phases;
    for (const auto& o : seen.outcomes) {
        EXPECT_FALSE(o.deliver);  // no mouse event of the touch reaches the page
        if (o.wheel) phases.push_back(static_cast<int>(o.wheel->phase));
    }
    EXPECT_EQ(phases, (std::vector<int>{1, 2, 2, 4}));
    EXPECT_EQ(seen.outcomes[1].wheel->vertical, 10);  // finger down the window (y up): content up
    EXPECT_EQ(seen.outcomes[2].wheel->horizontal, 2);  // 2.2 rounded
    EXPECT_EQ(seen.outcomes[2].wheel->vertical, 10);   // 9.6 rounded
    EXPECT_EQ(seen.lines, std::vector<std::string>{"touch.scroll view=WebKitWebView"});
    EXPECT_EQ(d.state(), D::State::idle);
    // A touch-down over no web view tells no page.
    D plain(true, true);
    EXPECT_FALSE(play(plain, {{K::down, 0, {1, 1}, {label, list}}}).outcomes[0].tellPage);
}

TEST(TouchDecision, LabelsAndLines) {
    EXPECT_EQ(D::classLabel("gtkmm__GtkButton"), "GtkButton");
    EXPECT_EQ(D::classLabel("gtkmm__CustomObject_HomeTileCell"), "HomeTileCell");
    EXPECT_EQ(D::classLabel("Module.Some View"), "SomeView");
    EXPECT_EQ(D::classLabel(""), "none");
    EXPECT_EQ(D::classLabel(std::string(80, 'a')), std::string(48, 'a'));
    EXPECT_EQ(D::sanitize("Orlen Player"), "OrlenPlayer");
    EXPECT_EQ(D::sanitize("Ør-len_Plåyer 2 ✓/../x\xff"), "Ør-len_Plåyer2x");
    EXPECT_EQ(D::folderName(std::string(30, 'x') + "é" + std::string(30, 'y')),
              std::string(30, 'x') + "é" + std::string(17, 'y'));
    EXPECT_EQ(D::installLine("Orlen Player", true, true),
              "touch.install app=OrlenPlayer longPress=true dragScroll=true");
    EXPECT_EQ(D::installLine("../x", false, true), "touch.install app=x longPress=false dragScroll=true");
    EXPECT_STREQ(D::windowState(D::WindowState::nonactivatingPanel), "nonactivating-panel");
    EXPECT_STREQ(D::windowState(D::WindowState::none), "none");
    // Drag lines are limited apart from scroll lines; a clock that went back
    // does not silence them.
    D d(true, true);
    EXPECT_TRUE(d.admit("touch.drag view=a window=key", 10));
    EXPECT_TRUE(d.admit("touch.scroll view=a", 10.2));
    EXPECT_FALSE(d.admit("touch.drag view=b window=key", 10.9));
    EXPECT_TRUE(d.admit("touch.drag view=b window=key", 11.0));
    EXPECT_TRUE(d.admit("touch.drag view=c window=key", 5.0));
    EXPECT_TRUE(d.admit("touch.tap view=c window=key clicks=1", 5.0));
    EXPECT_TRUE(d.admit("touch.tap view=c window=key clicks=1", 5.1));
    EXPECT_TRUE(TouchDecisionSelftest::selftest().empty());
}

TEST(TouchDecision, BadInputNeverCrashesAndATouchDownStartsOver) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e308;
    std::mt19937 random(75);
    const std::vector<std::vector<D::View>> chains = {{}, {label, list}, {button, list}, {box, web}, {label}};
    const std::vector<double> coordinates = {0, 3, -5, 1e6, huge, -huge, nan,
                                             std::numeric_limits<double>::infinity()};
    for (int round = 0; round < 200; ++round) {
        D d(round % 2 == 0, round % 3 != 0);
        double time = 100;
        for (int i = 0; i < 60; ++i) {
            D::Event e;
            e.kind = static_cast<K>(random() % 4);
            e.source = static_cast<D::Source>(random() % 4);
            e.subtype = static_cast<int>(random() % 7);
            time += (random() % 5 == 0 ? -3.0 : 0.07) * static_cast<double>(random() % 10);  // now and then backwards
            e.time = random() % 9 == 0 ? nan : time;
            e.at = {coordinates[random() % coordinates.size()], coordinates[random() % coordinates.size()]};
            e.views = chains[random() % chains.size()];
            e.window = random() % 6 == 0 ? D::WindowState::none : D::WindowState::key;
            auto out = d.handle(e);
            if (out.scroll) {
                EXPECT_FALSE(std::isnan(out.scroll->x) || std::isnan(out.scroll->y));
            }
            if (random() % 8 == 0) d.fireLongPress(time);
        }
        // Whatever came before, a touch-down starts a fresh sequence.
        D::Event down;
        down.source = D::Source::touch;
        down.time = time + 10;
        down.at = {1, 1};
        down.views = {label};
        auto out = d.handle(down);
        EXPECT_TRUE(out.stopTimer);
        if (d.longPressMenus() || d.dragScroll()) {
            EXPECT_EQ(d.state(), D::State::held);
        } else {
            EXPECT_EQ(d.state(), D::State::idle);
        }
    }
}

}  // namespace
}  // namespace orlen
