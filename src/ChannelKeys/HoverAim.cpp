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
    std::optional<Rect> chosen;
    if (target && target->worthHovering()) chosen = target;
    else if (anchor && anchor->worthHovering()) chosen = anchor;
    else if (target && target->hasSize()) chosen = target;
    else if (anchor && anchor->hasSize()) chosen = anchor;
    if (!chosen) return std::nullopt;
    double x = chosen->centerX(), y = chosen->centerY();
    x = std::max(x, viewport.x + 1);
    x = std::min(x, viewport.x + viewport.w - 1);
    y = std::max(y, viewport.y + 1);
    y = std::min(y, viewport.y + viewport.h - 1);
    return Point{x, y};
}

bool HoverAim::settled(const std::optional<Rect>& now, const std::optional<Rect>& previous) {
    if (!now || !now->hasSize() || !previous) return false;
    return std::abs(now->x - previous->x) < 1 && std::abs(now->y - previous->y) < 1 &&
           std::abs(now->w - previous->w) < 1 && std::abs(now->h - previous->h) < 1;
}

bool HoverAim::reachedTarget(const Hit& hit) {
    return hit.kind == Hit::Kind::insideTarget || hit.kind == Hit::Kind::target;
}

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
    if (target && target->hasSize()) {
        if (hit.kind == Hit::Kind::insideTarget || hit.kind == Hit::Kind::aroundTarget || hit.kind == Hit::Kind::target)
            return Aim::clickAt(target->centerX(), target->centerY(), "pressed \"" + l + "\": " + say(hit));
        return Aim::refuse("did not press \"" + l + "\": " + say(hit) +
                           " is in the way, and pressing it would do something else");
    }
    if (alt && alt->worthHovering())
        return Aim::clickAt(alt->centerX(), alt->centerY(),
                            "pressed " + (altName.empty() ? std::string("the control on the card") : altName) +
                                " for \"" + l +
                                "\": the label's own node has no box, so the visible control on the card took it");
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

std::vector<std::string> HoverAim::selftest() {
    std::vector<std::string> failures;
    const Rect viewport{0, 0, 1280, 800};
    const Rect sized{100, 200, 80, 40};
    const Rect cardBox{300, 400, 240, 135};
    const Rect none{0, 0, 0, 0};
    const Rect sliver{500, 500, 3, 3};
    const std::string episode = "Continue Watching Episode 16";
    const std::string removeButton = "a \"Remove from Watchlist\"";

    auto point = [&](const char* name, std::optional<Point> got, std::optional<Point> want) {
        if (got != want)
            failures.push_back(std::string("hover point ") + name + ": got " + describe(got) + ", wanted " + describe(want));
    };
    auto aim = [&](const char* name, const Aim& got, const Aim& want) {
        if (got != want)
            failures.push_back(std::string("hover aim ") + name + ": got " + describe(got) + ", wanted " + describe(want));
    };
    auto resolveWith = [](std::optional<Rect> target, std::optional<Rect> anchor, Hit hit, Hit anchorHit,
                          std::optional<Rect> alt, std::string altName, std::string label) {
        return resolve(target, anchor, hit, anchorHit, alt, altName, label);
    };

    point("a sized target", hoverPoint(sized, std::nullopt, viewport), Point{140, 220});
    aim("a sized target", resolveWith(sized, std::nullopt, Hit::target(), Hit::nothing(), std::nullopt, "", "Play"),
        Aim::clickAt(140, 220, "pressed \"Play\": the target itself"));
    point("a 0x0 control in a card", hoverPoint(none, cardBox, viewport), Point{420, 467.5});
    const Rect revealed{380, 450, 60, 30};
    aim("the revealed control", resolveWith(revealed, cardBox, Hit::target(), Hit::target(), std::nullopt, "", episode),
        Aim::clickAt(410, 465, "pressed \"" + episode + "\": the target itself"));
    aim("the control stayed hidden", resolveWith(none, cardBox, Hit::noSize(), Hit::aroundTarget("div.card"), std::nullopt, "", episode),
        Aim::clickAt(420, 467.5, "pressed the card around \"" + episode + "\": the control itself never appeared under the pointer"));
    aim("nothing to aim at", resolveWith(none, std::nullopt, Hit::noSize(), Hit::noSize(), std::nullopt, "", "Play"),
        Aim::refuse("could not aim at \"Play\": it has no size even with the pointer on it"));
    point("nothing to hover", hoverPoint(none, std::nullopt, viewport), std::nullopt);
    point("a sliver prefers the card", hoverPoint(sliver, cardBox, viewport), Point{420, 467.5});
    point("a sliver alone", hoverPoint(sliver, std::nullopt, viewport), Point{501.5, 501.5});
    point("clamped to the top", hoverPoint(Rect{-60, -900, 200, 1000}, std::nullopt, viewport), Point{40, 1});
    point("clamped to the corner", hoverPoint(Rect{1400, 900, 100, 100}, std::nullopt, viewport), Point{1279, 799});

    const std::pair<Hit, const char*> wording[] = {
        {Hit::insideTarget("svg"), "inside the target (svg)"},
        {Hit::aroundTarget("div.card"), "a wrapper around the target (div.card)"},
        {Hit::other(removeButton), "something else: a \"Remove from Watchlist\""},
        {Hit::target(), "the target itself"},
        {Hit::nothing(), "nothing at that point"},
        {Hit::noSize(), "the target has no size"},
    };
    for (auto& [hit, want] : wording)
        if (say(hit) != want)
            failures.push_back("hover aim wording for " + describe(hit) + ": got " + say(hit) + ", wanted " + want);

    const Rect alt{320, 480, 120, 40};
    aim("the visible control on the card is pressed",
        resolveWith(none, cardBox, Hit::noSize(), Hit::target(), alt, "span \"Continue Watching\"", episode),
        Aim::clickAt(380, 500, "pressed span \"Continue Watching\" for \"" + episode +
                                   "\": the label's own node has no box, so the visible control on the card took it"));
    aim("the control outranks the card", resolveWith(none, cardBox, Hit::noSize(), Hit::target(), alt, "", "Ep 1"),
        Aim::clickAt(380, 500, "pressed the control on the card for \"Ep 1\": the label's own node has no box, so the visible control on the card took it"));
    aim("a sliver control is not the answer",
        resolveWith(none, cardBox, Hit::noSize(), Hit::target(), Rect{320, 480, 6, 6}, "", "Ep 1"),
        Aim::clickAt(420, 467.5, "pressed the card around \"Ep 1\": the control itself never appeared under the pointer"));
    aim("a real target outranks alt", resolveWith(sized, cardBox, Hit::target(), Hit::target(), alt, "span", "Play"),
        Aim::clickAt(140, 220, "pressed \"Play\": the target itself"));
    aim("a different control over the target is refused",
        resolveWith(sized, cardBox, Hit::other(removeButton), Hit::target(), std::nullopt, "", episode),
        Aim::refuse("did not press \"" + episode + "\": something else: a \"Remove from Watchlist\" is in the way, and pressing it would do something else"));
    aim("nothing under the point is refused", resolveWith(sized, std::nullopt, Hit::nothing(), Hit::nothing(), std::nullopt, "", "Play"),
        Aim::refuse("did not press \"Play\": nothing at that point is in the way, and pressing it would do something else"));
    aim("a different control over the card is refused too",
        resolveWith(none, cardBox, Hit::noSize(), Hit::other(removeButton), std::nullopt, "", "Episode 16"),
        Aim::refuse("did not press \"Episode 16\": the control never appeared, and something else: a \"Remove from Watchlist\" is over the card"));
    aim("the target's own wrapper still presses",
        resolveWith(sized, std::nullopt, Hit::aroundTarget("div.card"), Hit::nothing(), std::nullopt, "", "Play"),
        Aim::clickAt(140, 220, "pressed \"Play\": a wrapper around the target (div.card)"));
    return failures;
}

}  // namespace orlen
