/*
 * Turns a stream of touch events into one gesture at a time and reports, event by event, what the
 * caller should deliver, replay, scroll or log. A touch-down is held back while its meaning is
 * open; movement, release or the long-press timer then moves it into scrolling, a replayed tap or
 * drag, or a used-up press. The held event, the mode flags and the last drag point are shared by
 * all these steps, so events must arrive in order and the timer must be started and stopped as
 * each outcome says.
 */
#include "ChannelKeys/TouchDecision.hpp"

#include <algorithm>
#include <cmath>

#include "I18n/CharacterClass.hpp"

namespace orlen {

namespace {

bool finite(TouchDecision::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool fromFinger(TouchDecision::Source source) {
    return source == TouchDecision::Source::touch || source == TouchDecision::Source::pen;
}

// The first `limit` code points of `text`.
std::string firstCodePoints(const std::string& text, std::size_t limit) {
    std::size_t pos = 0, count = 0;
    while (pos < text.size() && count < limit) {
        // The cut falls where the decoder stopped, so a multi-byte character is kept whole or left
        // out.
        unicode::nextCodePoint(text, pos);
        ++count;
    }
    return text.substr(0, pos);
}

}  // namespace

std::string TouchDecision::sanitize(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = unicode::nextCodePoint(text, pos);
        // The source bytes are copied as they stand, not encoded again, and U+FFFD is dropped by
        // name.
        if (c == U'_' || c == U'-' || (c != 0xFFFD && unicode::isAlphanumeric(c))) out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string TouchDecision::classLabel(std::string_view typeName) {
    if (typeName.empty()) return "none";
    if (auto dot = typeName.rfind('.'); dot != std::string_view::npos) typeName.remove_prefix(dot + 1);
    // The longer prefix must come first: with "gtkmm__" tried before it,
    // "gtkmm__CustomObject_Tile" would end as "CustomObject_Tile" instead of "Tile".
    for (std::string_view prefix : {"gtkmm__CustomObject_", "gtkmm__"})
        if (typeName.starts_with(prefix)) {
            typeName.remove_prefix(prefix.size());
            break;
        }
    std::string label = firstCodePoints(sanitize(typeName), labelLimit);
    return label.empty() ? "none" : label;
}

const char* TouchDecision::windowState(WindowState state) {
    switch (state) {
    case WindowState::key: return "key";
    case WindowState::inactive: return "inactive";
    case WindowState::panel: return "panel";
    case WindowState::nonactivatingPanel: return "nonactivating-panel";
    case WindowState::none: break;
    }
    return "none";
}

std::string TouchDecision::folderName(std::string_view app) { return firstCodePoints(sanitize(app), labelLimit); }

std::string TouchDecision::installLine(std::string_view app, bool longPressMenus, bool dragScroll) {
    return "touch.install app=" + folderName(app) + " longPress=" + (longPressMenus ? "true" : "false") +
           " dragScroll=" + (dragScroll ? "true" : "false");
}

// The gap runs from the last line let through, since a refused line leaves the stored time alone.
// Scroll lines at 10.0, 10.4 and 11.0 seconds give pass, refuse, pass.
std::optional<std::string> TouchDecision::admit(std::string line, double now) {
    const std::string word = line.substr(0, line.find(' '));
    if (word == "touch.scroll" || word == "touch.drag") {
        auto it = lastLines_.find(word);
        // A clock that went back does not silence the log.
        if (it != lastLines_.end() && now >= it->second && now - it->second < lineGapSeconds) return std::nullopt;
    }
    lastLines_[word] = now;
    return line;
}

std::optional<std::size_t> TouchDecision::webView(const Event& event) {
    for (std::size_t i = 0; i < event.views.size(); ++i)
        if (event.views[i].kind == ViewKind::web) return i;
    return std::nullopt;
}

// Walks outwards from the hit view and gives up at the first view that handles drags itself.
// Plain, plain, scroll view gives 2; plain, text, scroll view gives nothing.
std::optional<std::size_t> TouchDecision::scrollTarget(const Event& event) {
    if (event.views.empty() || event.views.front().kind == ViewKind::control) return std::nullopt;
    for (std::size_t i = 0; i < event.views.size(); ++i) {
        switch (event.views[i].kind) {
        case ViewKind::text:
        case ViewKind::scroller:
        case ViewKind::web: return std::nullopt;
        case ViewKind::control:
            if (i > 0) return std::nullopt;
            break;
        case ViewKind::scrollView: return i;
        case ViewKind::plain: break;
        }
    }
    return std::nullopt;
}

std::string TouchDecision::hitLabel(const Event& event) {
    return event.views.empty() ? std::string("none") : event.views.front().label;
}

// Needs `scrolling_` to be set, as it is read without a test. Each call moves the clip by the step
// since the previous point and stores the result for the next one.
std::optional<TouchDecision::Scroll> TouchDecision::scrollTo(Point p) {
    const Point last = lastDragPoint_;
    lastDragPoint_ = p;
    ScrollGeometry& g = *scrolling_;
    if (!g.hasDocument) return std::nullopt;  // nothing to move
    // A document smaller than its clip gets a limit of 0 and stays at the origin.
    const double largestX = std::max(g.documentWidth - g.clipWidth, 0.0);
    const double largestY = std::max(g.documentHeight - g.clipHeight, 0.0);
    const double x = std::max(g.clipX - (p.x - last.x), 0.0);
    // The finger's y grows upwards, so the sign depends on where the document's origin is. With
    // the clip at 100 and a finger going up by 30, a flipped document moves to 130 and an
    // unflipped one to 70, before the limits apply.
    const double y = std::max(g.flipped ? g.clipY + (p.y - last.y) : g.clipY - (p.y - last.y), 0.0);
    // The limited value is what is kept, so after dragging past an edge a change of direction
    // scrolls back at once.
    g.clipX = std::min(x, largestX);
    g.clipY = std::min(y, largestY);
    return Scroll{g.clipX, g.clipY};
}

std::optional<TouchDecision::Wheel> TouchDecision::wheelTo(Point p, Phase phase) {
    if (!webWindow_) return std::nullopt;
    const Point last = lastDragPoint_;
    lastDragPoint_ = p;
    // From (100, 200) to (103.4, 210.6) this gives vertical -11 and horizontal 3.
    return Wheel{std::round(last.y - p.y), std::round(p.x - last.x), phase};
}

// The time of the last real scroll and the log times survive on purpose of their role: both limits
// reach across touches.
void TouchDecision::reset() {
    held_.reset();
    scrolling_.reset();
    webScrolling_ = false;
    webWindow_ = false;
    consumed_ = false;
}

TouchDecision::State TouchDecision::state() const {
    if (consumed_) return State::longPress;
    if (scrolling_) return State::scrolling;
    if (webScrolling_) return State::webScrolling;
    if (held_) return State::held;
    return State::idle;
}

TouchDecision::Outcome TouchDecision::handle(const Event& event) {
    Outcome out;
    auto log = [&](std::string line) { out.line = admit(std::move(line), event.time); };

    // Scroll events are timed before the device test, so one from a mouse or trackpad also starts
    // the quiet period.
    if (event.kind == Kind::scroll) {
        lastScrollEvent_ = event.time;
        return out;
    }
    // Mouse and trackpad input passes untouched; a press from another kind
    // of device is noted. A touch at no real place changes nothing.
    if (!fromFinger(event.source) || !finite(event.at)) {
        if (event.kind == Kind::down && event.source == Source::other && event.subtype != 0)
            log("touch.other subtype=" + std::to_string(event.subtype));
        return out;
    }

    switch (event.kind) {
    case Kind::down: {
        // Every touch-down starts over, whatever the last touch left behind.
        reset();
        out.stopTimer = true;
        out.tellPage = webView(event);
        if (longPressMenus_ || dragScroll_) {
            // The whole event is copied because its views, geometry and window are consulted again
            // once the gesture is known.
            held_ = Held{event};
            lastDragPoint_ = event.at;
            out.startTimer = longPressMenus_;
            out.deliver = false;
        } else {
            // With both features off nothing is held, and the later drag and release find no mode
            // set and pass through as well.
            log("touch.down view=" + hitLabel(event) + " window=" + windowState(event.window));
        }
        return out;
    }
    case Kind::dragged: {
        if (consumed_) {
            out.deliver = false;
        } else if (scrolling_) {
            out.scroll = scrollTo(event.at);
            out.deliver = false;
        } else if (webScrolling_) {
            out.wheel = wheelTo(event.at, Phase::changed);
            out.deliver = false;
        } else if (held_) {
            out.deliver = false;
            const Event& down = held_->down;
            const double distance = std::hypot(event.at.x - down.at.x, event.at.y - down.at.y);
            // From (100, 100), a move to (106, 104) is about 7.2 points and stays a press; (108,
            // 103) is about 8.5 and becomes a drag.
            if (!(distance > slopPoints)) return out;
            out.stopTimer = true;
            // The initial scroll time lies so far back that the first drag is never taken for one
            // close to a real scroll.
            if (dragScroll_ && event.time - lastScrollEvent_ > scrollQuietSeconds) {
                if (auto target = scrollTarget(down)) {
                    scrolling_ = down.views[*target].geometry;
                    // `down` refers into `held_`, so whatever is needed from it must be taken
                    // before the reset on the next line.
                    const std::string label = hitLabel(down);
                    held_.reset();
                    log("touch.scroll view=" + label);
                    // The last point is still that of the touch-down, so this first step includes
                    // the distance covered while the touch was held.
                    out.scroll = scrollTo(event.at);
                    return out;
                }
                // Reached only when no scroll view took the drag: a scroll view inside a page wins
                // over the page, while a page inside a scroll view scrolls itself.
                if (webView(down)) {
                    webScrolling_ = true;
                    webWindow_ = down.window != WindowState::none;
                    held_.reset();
                    log("touch.scroll view=WebKitWebView");
                    out.wheel = wheelTo(event.at, Phase::began);
                    return out;
                }
            }
            log("touch.drag view=" + hitLabel(down) + " window=" + windowState(down.window));
            // The replay includes this event, which is why `deliver` stays false. Afterwards no
            // mode is set, and the rest of the drag is delivered normally.
            out.replayHeld = true;
            held_.reset();
        }
        return out;
    }
    case Kind::up: {
        out.stopTimer = true;
        if (webScrolling_) {
            // Must run before `reset`, which clears `webWindow_` and would leave the page without
            // its closing phase.
            out.wheel = wheelTo(event.at, Phase::ended);
            reset();
            out.deliver = false;
        } else if (consumed_ || scrolling_) {
            reset();
            // The touch-down was never delivered in these modes, so its release is withheld too.
            out.deliver = false;
        } else if (held_) {
            const Event& down = held_->down;
            log("touch.tap view=" + hitLabel(down) + " window=" + windowState(down.window) +
                " clicks=" + std::to_string(down.clicks));
            out.replayHeld = true;
            held_.reset();
            out.deliver = false;
        }
        return out;
    }
    case Kind::scroll: break;
    }
    return out;
}

// A returned line is also the sign that the menu should open; this works because `admit` does not
// limit "touch.longpress" lines. A timer that runs out after the touch was resolved finds nothing
// held and has no effect.
std::optional<std::string> TouchDecision::fireLongPress(double now) {
    // A touch without a window never opens a menu; its release is a tap.
    if (!held_ || held_->down.window == WindowState::none) return std::nullopt;
    const std::string label = hitLabel(held_->down);
    held_.reset();
    // Keeps the remaining drags and the release of this touch from being delivered.
    consumed_ = true;
    return admit("touch.longpress view=" + label + " -> menu.popup", now);
}

}  // namespace orlen
