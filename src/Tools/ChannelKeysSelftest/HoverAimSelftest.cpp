/*
 * Checks where the pointer is put for a control and whether the press then goes ahead. hoverPoint
 * picks the place to hover, and resolve decides after the hover, from what lies under the point,
 * between pressing the target, another control on the card, the card itself, or refusing. The
 * explanations are compared word for word, so any change of wording in the rules has to be
 * repeated here. Coordinates are whole or half pixels, which doubles hold exactly, so exact
 * comparison works.
 */
#include "ChannelKeysSelftest/HoverAimSelftest.hpp"

namespace orlen {

std::vector<std::string> HoverAimSelftest::selftest() {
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
    // Passes its arguments on in the same order: the target's box, the card's box, what was found
    // at each of their points, the other control's box and name, and the label used in the
    // message.
    auto resolveWith = [](std::optional<Rect> target, std::optional<Rect> anchor, Hit hit, Hit anchorHit,
                          std::optional<Rect> alt, std::string altName, std::string label) {
        return resolve(target, anchor, hit, anchorHit, alt, altName, label);
    };

    // A box is x, y, width and height, and the point is its centre: 100 + 80/2 = 140 and 200 +
    // 40/2 = 220.
    point("a sized target", hoverPoint(sized, std::nullopt, viewport), Point{140, 220});
    aim("a sized target", resolveWith(sized, std::nullopt, Hit::target(), Hit::nothing(), std::nullopt, "", "Play"),
        Aim::clickAt(140, 220, "pressed \"Play\": the target itself"));
    // A control without a size borrows the centre of its card: 300 + 240/2 = 420 and 400 + 135/2 =
    // 467.5.
    point("a 0x0 control in a card", hoverPoint(none, cardBox, viewport), Point{420, 467.5});
    // The box the control has once the hover revealed it. The press moves from the card's centre
    // to the control's own, 410 and 465.
    const Rect revealed{380, 450, 60, 30};
    aim("the revealed control", resolveWith(revealed, cardBox, Hit::target(), Hit::target(), std::nullopt, "", episode),
        Aim::clickAt(410, 465, "pressed \"" + episode + "\": the target itself"));
    // The control still has no size after the hover, so the card is pressed, which is allowed
    // because the card's own wrapper is what lies at its centre.
    aim("the control stayed hidden", resolveWith(none, cardBox, Hit::noSize(), Hit::aroundTarget("div.card"), std::nullopt, "", episode),
        Aim::clickAt(420, 467.5, "pressed the card around \"" + episode + "\": the control itself never appeared under the pointer"));
    aim("nothing to aim at", resolveWith(none, std::nullopt, Hit::noSize(), Hit::noSize(), std::nullopt, "", "Play"),
        Aim::refuse("could not aim at \"Play\": it has no size even with the pointer on it"));
    point("nothing to hover", hoverPoint(none, std::nullopt, viewport), std::nullopt);
    // A 3 by 3 box counts as too small when there is a card to use instead, but it is still better
    // than nothing when there is none.
    point("a sliver prefers the card", hoverPoint(sliver, cardBox, viewport), Point{420, 467.5});
    point("a sliver alone", hoverPoint(sliver, std::nullopt, viewport), Point{501.5, 501.5});
    // The centre is y = -900 + 1000/2 = -400, above the viewport, so it is moved to 1. The limits
    // sit one pixel inside each edge, which makes the far corner 1279, 799 in a viewport of 1280
    // by 800.
    point("clamped to the top", hoverPoint(Rect{-60, -900, 200, 1000}, std::nullopt, viewport), Point{40, 1});
    point("clamped to the corner", hoverPoint(Rect{1400, 900, 100, 100}, std::nullopt, viewport), Point{1279, 799});

    // These phrases are reused inside the pressed and refused messages, so a change here also
    // shows up in the aim checks.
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
    // The other control is pressed at its own centre, 320 + 120/2 = 380 and 480 + 40/2 = 500. Its
    // name goes into the message; when the name is empty, as in the next check, the message says
    // "the control on the card".
    aim("the visible control on the card is pressed",
        resolveWith(none, cardBox, Hit::noSize(), Hit::target(), alt, "span \"Continue Watching\"", episode),
        Aim::clickAt(380, 500, "pressed span \"Continue Watching\" for \"" + episode +
                                   "\": the label's own node has no box, so the visible control on the card took it"));
    aim("the control outranks the card", resolveWith(none, cardBox, Hit::noSize(), Hit::target(), alt, "", "Ep 1"),
        Aim::clickAt(380, 500, "pressed the control on the card for \"Ep 1\": the label's own node has no box, so the visible control on the card took it"));
    // At 6 by 6 the other control is too small to trust, so the choice falls back to the card.
    aim("a sliver control is not the answer",
        resolveWith(none, cardBox, Hit::noSize(), Hit::target(), Rect{320, 480, 6, 6}, "", "Ep 1"),
        Aim::clickAt(420, 467.5, "pressed the card around \"Ep 1\": the control itself never appeared under the pointer"));
    // The other control is only a substitute. A target with a usable box is pressed even when that
    // control is available.
    aim("a real target outranks alt", resolveWith(sized, cardBox, Hit::target(), Hit::target(), alt, "span", "Play"),
        Aim::clickAt(140, 220, "pressed \"Play\": the target itself"));
    // A foreign control over the target ends in a refusal, with no fallback to the card, even
    // though the card's own point is clear.
    aim("a different control over the target is refused",
        resolveWith(sized, cardBox, Hit::other(removeButton), Hit::target(), std::nullopt, "", episode),
        Aim::refuse("did not press \"" + episode + "\": something else: a \"Remove from Watchlist\" is in the way, and pressing it would do something else"));
    aim("nothing under the point is refused", resolveWith(sized, std::nullopt, Hit::nothing(), Hit::nothing(), std::nullopt, "", "Play"),
        Aim::refuse("did not press \"Play\": nothing at that point is in the way, and pressing it would do something else"));
    // The card's point is checked in the same way: when the remove button covers it, pressing the
    // card would hit that button.
    aim("a different control over the card is refused too",
        resolveWith(none, cardBox, Hit::noSize(), Hit::other(removeButton), std::nullopt, "", "Episode 16"),
        Aim::refuse("did not press \"Episode 16\": the control never appeared, and something else: a \"Remove from Watchlist\" is over the card"));
    // A wrapper around the target is not a foreign control, so the press still goes ahead.
    aim("the target's own wrapper still presses",
        resolveWith(sized, std::nullopt, Hit::aroundTarget("div.card"), Hit::nothing(), std::nullopt, "", "Play"),
        Aim::clickAt(140, 220, "pressed \"Play\": a wrapper around the target (div.card)"));
    return failures;
}

}  // namespace orlen
