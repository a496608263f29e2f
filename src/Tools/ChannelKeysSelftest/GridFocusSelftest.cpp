/*
 * Checks which tile or sidebar row is highlighted as the cursor and the pointer move. Grid looks
 * are compared before and after a move, so the test counts the tiles that change and not just the
 * final picture. The rules come in as an argument, which lets a caller run the same checks against
 * a different set.
 */
#include "ChannelKeysSelftest/GridFocusSelftest.hpp"

#include <cstdio>

namespace orlen {

namespace {
// %g drops trailing zeros, so 0.5 prints as "0.5", where std::to_string would give "0.500000".
std::string shortNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
}  // namespace

std::vector<std::string> GridFocusSelftest::selftest() { return selftest(Rules{}); }

// Each failed check adds a line and the run goes on, so one broken rule can be reported by several
// sections. An Id without a value stands for no cursor or no pointer.
std::vector<std::string> GridFocusSelftest::selftest(const Rules& rules) {
    std::vector<std::string> failures;
    const Id none;

    // Dim: the cursor's tile stays bright, every other one steps back.
    for (const char* other : {"hbomax", "prime", "peacock"}) {
        auto l = rules.look(other, std::string("netflix"), none, none, Style::dim);
        // Exact comparison of the opacity is intended: the rule has to return the constant itself,
        // not a value worked out near it.
        if (l.opacity != dimmed)
            failures.push_back(std::string("decoy: ") + other + " did not fade back while Netflix was selected (opacity " +
                               shortNumber(l.opacity) + ")");
        if (l.raised) failures.push_back(std::string("decoy: ") + other + " was lifted while it was not selected");
    }

    // The pointer wins over the remembered cursor, and only one tile is lit.
    {
        // The cursor is on netflix and the pointer on hbomax. Collecting the raised tiles catches
        // both mistakes at once: two tiles lit, or the wrong one.
        std::vector<std::string> raised;
        for (const char* tile : {"netflix", "hbomax", "prime", "peacock"})
            if (rules.look(tile, std::string("netflix"), std::string("hbomax"), none, Style::dim).raised)
                raised.push_back(tile);
        if (raised != std::vector<std::string>{"hbomax"})
            failures.push_back("decoy: two tiles were lit at once (the remembered cursor stayed bright)");
    }

    const std::vector<std::string> tiles = {"netflix", "disneyplus", "hulu", "hbomax", "peacock", "crunchyroll"};
    // Counts the tiles whose look differs between two cursor positions, with no pointer on the
    // grid.
    auto changedLooks = [&](const Id& from, const Id& to, Style style) {
        int changed = 0;
        for (auto& t : tiles)
            if (!(rules.look(t, from, none, none, style) == rules.look(t, to, none, none, style))) ++changed;
        return changed;
    };
    // With no cursor, no tile is singled out. The first press therefore alters all six: the chosen
    // one lights up and the other five fade.
    if (int n = changedLooks(none, tiles[0], Style::dim); n != static_cast<int>(tiles.size()))
        failures.push_back("the first press changed " + std::to_string(n) + " tiles, expected every one of " +
                           std::to_string(tiles.size()));
    // A step may touch only the tile it leaves and the tile it enters. The i + 1 < size() form
    // also avoids the unsigned wrap that size() - 1 would give on an empty list.
    for (size_t i = 0; i + 1 < tiles.size(); ++i) {
        if (int n = changedLooks(tiles[i], tiles[i + 1], Style::dim); n != 2)
            failures.push_back("decoy: walking " + tiles[i] + " -> " + tiles[i + 1] + " re-lit " + std::to_string(n) +
                               " tiles, not 2; held direction would strobe");
    }

    if (rules.stored(std::string("banana")) != Style::dim || rules.stored(none) != Style::dim)
        failures.push_back("enlarge: an unset or unknown style did not read as dim");
    if (rules.stored(std::string("enlarge")) != Style::enlarge)
        failures.push_back("enlarge control: the stored enlarge style was not read");

    // In the enlarge style a grid tile's look must not depend on the cursor, so the expected count
    // is 0 instead of 2.
    for (size_t i = 0; i + 1 < tiles.size(); ++i) {
        if (changedLooks(tiles[i], tiles[i + 1], Style::enlarge) != 0)
            failures.push_back("enlarge decoy: walking " + tiles[i] + " -> " + tiles[i + 1] + " changed a grid tile");
    }

    const std::vector<std::string> rows = {"row:Home", "ch:netflix", "ch:hbomax", "recent:dune"};
    for (auto& row : rows) {
        // With no pointer, the cursor's row gets railFill and the others exactly 0. The prefix is
        // part of the row's identity, so the full string has to match.
        double got = rules.railHighlight(row, std::string("ch:hbomax"), none);
        double want = row == "ch:hbomax" ? railFill : 0;
        if (got != want)
            failures.push_back("rail control: " + row + " drew a fill of " + shortNumber(got) + ", expected " + shortNumber(want));
    }
    {
        // The cursor and the pointer name different rows, and at most one may have a fill.
        int lit = 0;
        for (auto& row : rows)
            if (rules.railHighlight(row, std::string("ch:netflix"), std::string("row:Home")) > 0) ++lit;
        if (lit > 1) failures.push_back("rail decoy: two sidebar rows were lit at once");
    }
    return failures;
}

}  // namespace orlen
