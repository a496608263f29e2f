/*
 * Checks where the selection ring starts on a page and where the trackpad pointer rests. Small
 * made-up pages are laid out by position, kind and row name, then passed to the rule for the first
 * stop. The preferences under test run from a pressable Play button, through a resume row and the
 * first card in reading order, down to whatever remains on a bare page. The trackpad checks build
 * on the same pages and expect the centre of the chosen item.
 */
#include "ChannelKeysSelftest/ChannelNavHintsSelftest.hpp"

#include <cmath>

namespace orlen {

namespace {
using HintItem = RemoteNavPolicy::Item;

// By default an item is pressable and belongs to no named row; the cases that need otherwise say
// so at the end.
HintItem hintItem(int id, const char* label, const char* kind, double x, double y, double w, double h,
                  bool actionable = true, const char* row = "") {
    return {{id, x, y, w, h, label}, kind, actionable, row};
}

// The plain rule the hints replace: least y, then least x, over every target.
std::optional<SpatialNav::Target> topLeftMost(const std::vector<HintItem>& items) {
    // Points into the caller's list while searching; the target is copied on return, so the result
    // does not depend on that list staying alive.
    const SpatialNav::Target* best = nullptr;
    for (const HintItem& i : items)
        if (!best || i.target.y < best->y || (i.target.y == best->y && i.target.x < best->x)) best = &i.target;
    if (!best) return std::nullopt;
    return *best;
}

// An empty first stop counts as a failed match, so callers need no separate check for a missing
// selection.
bool stopsAt(const std::vector<HintItem>& items, int id) {
    auto stop = ChannelNavHints::firstStop(items);
    return stop && stop->id == id;
}
}  // namespace

std::vector<std::string> ChannelNavHintsSelftest::selftest() {
    std::vector<std::string> failures;
    const HintItem logo = hintItem(0, "Netflix", "chrome", 16, 8, 90, 30);
    const HintItem homeLink = hintItem(1, "Home", "chrome", 120, 8, 70, 30);
    const std::vector<HintItem> home{logo, homeLink, hintItem(2, "Search", "chrome", 1700, 8, 40, 30),
                                     hintItem(3, "Stranger Things", "content", 40, 300, 240, 140),
                                     hintItem(4, "Wednesday", "content", 300, 300, 240, 140)};
    const HintItem play = hintItem(11, "Play", "other", 60, 420, 120, 44);
    const HintItem episode = hintItem(12, "Episode 1", "content", 60, 700, 240, 140);
    const HintItem rightCard = hintItem(20, "right card", "content", 400, 300, 240, 140);
    // The promotion sits at y 300, above the half-watched film at 700, so choosing by position
    // alone would pick the promotion.
    const HintItem promotion = hintItem(50, "New Release", "content", 40, 300, 240, 140, true, "Trending Now");
    const HintItem halfWatched = hintItem(51, "Half-watched Film", "content", 40, 700, 240, 140, true, "Continue Watching");

    // Guards the next check: the plain rule must still pick the logo at y 8, or starting on card 3
    // would show no difference between the two rules.
    auto plain = topLeftMost(home);
    if (!plain || plain->id != 0)
        failures.push_back("control: the OLD rule no longer lands on the masthead, so this decoy proves nothing");
    if (!stopsAt(home, 3)) failures.push_back("decoy: the ring did not start on the first card of a home page");
    // The large card begins at the very top left and is pressable, so only a preference for Play
    // can lead to item 11.
    if (!stopsAt({hintItem(10, "Wednesday season 2", "content", 0, 0, 1920, 500), play, episode}, 11))
        failures.push_back("decoy: the ring skipped a title page's Play button");
    // The same Play button with actionable set to false must lose its preference, leaving the
    // episode.
    if (!stopsAt({hintItem(13, "Play", "other", 60, 420, 120, 44, false), episode}, 12))
        failures.push_back("decoy: the ring started on a Play that is not pressable");
    // The label begins with "Play", so the kind has to be looked at as well as the text.
    if (!stopsAt({hintItem(14, "Play options for Wednesday", "menu", 60, 420, 120, 44), episode}, 12))
        failures.push_back("decoy: the ring started on a menu");
    // Tops at 300 and 306 count as one row, so x decides and the card at 40 beats the one at 400.
    // In the next case the tops are 600 apart, so the higher card wins despite its larger x.
    if (!stopsAt({rightCard, hintItem(21, "left card", "content", 40, 306, 240, 140)}, 21))
        failures.push_back("decoy: a 6-point row wobble sent the ring to the far card");
    if (!stopsAt({rightCard, hintItem(22, "second row", "content", 40, 900, 240, 140)}, 20))
        failures.push_back("decoy: a card a row below was treated as the same row");
    // Masthead items are pressable and higher up, yet they yield to an ordinary button in the
    // page.
    if (!stopsAt({logo, homeLink, hintItem(30, "Sign in", "other", 800, 500, 160, 44)}, 30))
        failures.push_back("decoy: a sign-in page started on the masthead");
    // The last resort: with nothing pressable, an item is still selected so the ring has somewhere
    // to be.
    if (!stopsAt({hintItem(40, "a paragraph", "other", 10, 10, 100, 20, false)}, 40))
        failures.push_back("decoy: a page with nothing pressable selected nothing at all");
    if (firstStop({})) failures.push_back("control: an empty page returned a selection out of nowhere");
    if (!stopsAt({logo, homeLink, promotion, halfWatched}, 51))
        failures.push_back("decoy: the ring started on a promotion, not on Continue Watching");
    // Both resume cards share y 700 and the one at x 300 is listed first. The answer must be the
    // one at x 40, so list order must not matter.
    if (!stopsAt({promotion,
                  hintItem(52, "Second half-watched", "content", 300, 700, 240, 140, true, "Continue Watching"),
                  halfWatched},
                 51))
        failures.push_back("decoy: the resume row was not walked in reading order");
    if (!stopsAt({logo, promotion}, 50))
        failures.push_back("control: with no resume row the ring stopped starting on the first card");
    // Play outranks the resume row regardless of list order, since the resume card comes first
    // here.
    if (!stopsAt({halfWatched, play}, 11)) failures.push_back("decoy: a resume card outranked the title page's own Play");
    if (isResumeRow("Trending Now") || isResumeRow("New & Popular"))
        failures.push_back("control: an ordinary row read as a resume row");
    // The row name carries a person's name at the end, so an exact comparison with "Continue
    // Watching" would miss it.
    if (!isResumeRow("Continue Watching for Maya")) failures.push_back("control: a real resume row was not recognized");

    // Each pair of trackpad checks reports one line: the second runs only
    // when the first found a point.
    auto near = [](double a, double b) { return std::abs(a - b) <= 0.1; };
    // Item 4 starts at 300, 300 and measures 240 by 140, so its centre is 300 + 120 = 420 across
    // and 300 + 70 = 370 down.
    if (auto onCard = trackpadHome(home, 4); !onCard)
        failures.push_back("decoy: the trackpad had no home while the ring was on a card");
    else if (!near(onCard->x, 420) || !near(onCard->y, 370))
        failures.push_back("decoy: the trackpad home was not the centre of the ringed card");
    // No item has the id -1, which stands for no ring. The home then falls back to the first card,
    // whose centre is 40 + 120 = 160 across.
    if (auto noRing = trackpadHome(home, -1); !noRing)
        failures.push_back("decoy: the trackpad had no home on a page full of cards");
    else if (!near(noRing->x, 160))
        failures.push_back("decoy: with no ring, the trackpad home was not the first card");
    // With no items there is no centre to compute, so the result must be empty and not a default
    // point such as 0, 0.
    if (trackpadHome({}, -1)) failures.push_back("control: an empty page gave the trackpad a home");
    return failures;
}

}  // namespace orlen
