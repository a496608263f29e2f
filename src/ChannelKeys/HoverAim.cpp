/*
 * Decides where the pointer goes and what gets clicked, using only boxes and probe results
 * measured by the caller. hoverPoint gives the place to hover, settled compares two measurements
 * taken after each other, and resolve makes the final choice between a click and a refusal.
 * resolve builds its note with say, so the reason a person reads comes from the same probe result
 * that drove the decision.
 */
#include "ChannelKeys/HoverAim.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orlen {

using Rect = HoverAim::Rect;
using Hit = HoverAim::Hit;
using Aim = HoverAim::Aim;
using Point = HoverAim::Point;

std::optional<Point> HoverAim::hoverPoint(const std::optional<Rect>& target, const std::optional<Rect>& anchor,
                                          const Rect& viewport) {
    // Size goes before closeness: a target of 4 by 4 loses to a card of 200 by 100, because it is
    // under the 8-point limit for hovering. Small boxes are used only when neither box reaches
    // that limit, and with no usable box there is no point.
    std::optional<Rect> chosen;
    if (target && target->worthHovering()) chosen = target;
    else if (anchor && anchor->worthHovering()) chosen = anchor;
    else if (target && target->hasSize()) chosen = target;
    else if (anchor && anchor->hasSize()) chosen = anchor;
    if (!chosen) return std::nullopt;
    double x = chosen->centerX(), y = chosen->centerY();
    // Keeps the point at least 1 inside the viewport, since a box may reach beyond its edge. In a
    // viewport 1000 wide starting at 0, a box at x 990 with width 40 has its centre at 1010, which
    // becomes 999.
    x = std::max(x, viewport.x + 1);
    x = std::min(x, viewport.x + viewport.w - 1);
    y = std::max(y, viewport.y + 1);
    y = std::min(y, viewport.y + viewport.h - 1);
    return Point{x, y};
}

bool HoverAim::settled(const std::optional<Rect>& now, const std::optional<Rect>& previous) {
    // Without a previous box there is nothing to compare, so the first measurement never counts as
    // settled.
    if (!now || !now->hasSize() || !previous) return false;
    return std::abs(now->x - previous->x) < 1 && std::abs(now->y - previous->y) < 1 &&
           std::abs(now->w - previous->w) < 1 && std::abs(now->h - previous->h) < 1;
}

bool HoverAim::reachedTarget(const Hit& hit) {
    return hit.kind == Hit::Kind::insideTarget || hit.kind == Hit::Kind::target;
}

// A wrapper around the target still asks for a hover, although resolve accepts the same hit for a
// click.
bool HoverAim::needsHover(const std::optional<Rect>& target, const Hit& hit) {
    return !(target && target->hasSize() && reachedTarget(hit));
}

std::string HoverAim::say(const Hit& hit) {
    switch (hit.kind) {
        case Hit::Kind::insideTarget: return "inside the target (" + hit.text + ")";
        case Hit::Kind::aroundTarget: return "a wrapper around the target (" + hit.text + ")";
        case Hit::Kind::other: return "something else: " + hit.text;
        case Hit::Kind::target: return "the target itself";
        case Hit::Kind::nothing: return "nothing at that point";
        case Hit::Kind::noSize: return "the target has no size";
    }
    return "";
}

Aim HoverAim::resolve(const std::optional<Rect>& target, const std::optional<Rect>& anchor, const Hit& hit,
                      const Hit& anchorHit, const std::optional<Rect>& alt, const std::string& altName,
                      const std::string& label) {
    const std::string l = label.empty() ? "the selection" : label;
    // The target's own box has priority whenever a click can land in it. If something else covers
    // it, the answer is a refusal at once, without trying the alternative control or the card.
    if (target && target->hasSize()) {
        if (hit.kind == Hit::Kind::insideTarget || hit.kind == Hit::Kind::aroundTarget || hit.kind == Hit::Kind::target)
            return Aim::clickAt(target->centerX(), target->centerY(), "pressed \"" + l + "\": " + say(hit));
        return Aim::refuse("did not press \"" + l + "\": " + say(hit) +
                           " is in the way, and pressing it would do something else");
    }
    // Reached only when the target has no usable box. An alternative control of 40 by 20 at (100,
    // 200) is clicked at its centre, (120, 210).
    if (alt && alt->worthHovering())
        return Aim::clickAt(alt->centerX(), alt->centerY(),
                            "pressed " + (altName.empty() ? std::string("the control on the card") : altName) +
                                " for \"" + l +
                                "\": the label's own node has no box, so the visible control on the card took it");
    // The card is the last resort, and it is refused when the probe on it found another element or
    // nothing.
    if (anchor && anchor->hasSize()) {
        if (anchorHit.kind == Hit::Kind::other || anchorHit.kind == Hit::Kind::nothing)
            return Aim::refuse("did not press \"" + l + "\": the control never appeared, and " + say(anchorHit) +
                               " is over the card");
        return Aim::clickAt(anchor->centerX(), anchor->centerY(),
                            "pressed the card around \"" + l + "\": the control itself never appeared under the pointer");
    }
    return Aim::refuse("could not aim at \"" + l + "\": it has no size even with the pointer on it");
}

namespace {
// %g drops trailing zeros, so 140.0 prints as 140, and it keeps six significant digits; the
// longest such text fits well within the buffer.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
}  // namespace

std::string HoverAim::describe(const std::optional<Point>& point) {
    if (!point) return "nil";
    return "(" + number(point->x) + ", " + number(point->y) + ")";
}

std::string HoverAim::describe(const Aim& aim) {
    // A refusal prints without coordinates, as refuse leaves them at 0.
    if (!aim.click) return "refuse(\"" + aim.note + "\")";
    return "click(" + number(aim.x) + ", " + number(aim.y) + ", \"" + aim.note + "\")";
}

std::string HoverAim::describe(const Hit& hit) {
    switch (hit.kind) {
        case Hit::Kind::insideTarget: return "insideTarget(\"" + hit.text + "\")";
        case Hit::Kind::aroundTarget: return "aroundTarget(\"" + hit.text + "\")";
        case Hit::Kind::other: return "other(\"" + hit.text + "\")";
        case Hit::Kind::target: return "target";
        case Hit::Kind::nothing: return "nothing";
        case Hit::Kind::noSize: return "noSize";
    }
    return "";
}

}  // namespace orlen
