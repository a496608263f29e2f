/*
 * Plays short event sequences into a TouchDecision and checks what it answers. Each block builds
 * its own object, because the answer to a release or a drag depends on the press handled before
 * it.
 */
#include "ChannelKeysSelftest/TouchDecisionSelftest.hpp"

namespace orlen {

std::vector<std::string> TouchDecisionSelftest::selftest() {
    std::vector<std::string> fails;
    auto touch = [](Kind kind, double time, Point at, std::vector<View> views = {}) {
        Event e;
        e.kind = kind;
        e.source = Source::touch;
        e.time = time;
        e.at = at;
        e.views = std::move(views);
        return e;
    };
    {
        TouchDecision d(true, true);
        d.handle(touch(Kind::down, 0, {10, 10}, {{ViewKind::plain, "GtkLabel", {}}}));
        // The finger has moved 4 points each way and lifts after 0.3 seconds, which must still
        // count as one tap on the view first pressed.
        auto up = d.handle(touch(Kind::up, 0.3, {14, 14}));
        if (up.line != std::optional<std::string>("touch.tap view=GtkLabel window=key clicks=1"))
            fails.push_back("a short touch is a tap");
    }
    {
        TouchDecision d(true, true);
        d.handle(touch(Kind::down, 0, {10, 10}, {{ViewKind::plain, "HomeTileCell", {}}}));
        // The long press is fired by a call with the time, not by an event, so it must come
        // between the press and the release.
        if (!d.fireLongPress(0.5)) fails.push_back("a held touch becomes a long press");
        auto up = d.handle(touch(Kind::up, 0.7, {10, 10}));
        if (up.line || up.replayHeld || d.state() != State::idle) fails.push_back("a long press's release clicks nothing");
    }
    {
        TouchDecision d(true, true);
        // The list lies under the label in the views, and it must be found although the label
        // comes first.
        View list{ViewKind::scrollView, "GtkScrolledWindow", {0, 0, 100, 100, 100, 500, true, true}};
        d.handle(touch(Kind::down, 1, {50, 50}, {{ViewKind::plain, "GtkLabel", {}}, list}));
        auto moved = d.handle(touch(Kind::dragged, 1.1, {50, 59}));
        // From y 50 to y 59 is 9 points, and all 9 must reach the scroll, with nothing held back.
        if (!moved.scroll || moved.scroll->y != 9) fails.push_back("decoy: a 9-point drag scrolls by 9 points");
    }
    {
        Event click;
        click.kind = Kind::down;
        TouchDecision d(true, true);
        auto out = d.handle(click);
        if (!out.deliver || out.line) fails.push_back("control: a mouse click passes");
    }
    return fails;
}

}  // namespace orlen
