/*
 * Checks a rule that turns a remote's verb and the current place into a move. The rows are built
 * first, some of them by loops over places or verbs, and then each is run through the rule and
 * compared with the wanted move. A mismatch adds a line naming the row.
 */
#include "ChannelKeysSelftest/RemoteRailLadderSelftest.hpp"

namespace orlen {

std::vector<std::string> RemoteRailLadderSelftest::selftest(const Rule& rule) {
    struct Case {
        std::string name;
        std::string verb;
        Place from;
        Move want;
    };
    const Move home = Move::of(Move::Kind::homeAndEnterRail), grid = Move::of(Move::Kind::grid),
               exit = Move::of(Move::Kind::exitRail), page = Move::of(Move::Kind::page);
    std::vector<Case> cases;
    // Home must give the same move from all four places, so no place may handle it in its own way.
    for (const Place& p : {Place::page(), Place::grid(false), Place::grid(true), Place::rail()})
        cases.push_back({"home from " + describe(p), "home", p, home});
    // The flag of Place::grid says the selection is at the edge. It matters to left alone: the
    // other verbs tried there stay in the grid.
    cases.push_back({"left at the edge", "left", Place::grid(true), Move::of(Move::Kind::enterRail)});
    cases.push_back({"left inside the grid", "left", Place::grid(false), grid});
    for (const char* verb : {"up", "down", "right", "select"})
        cases.push_back({std::string(verb) + " at the edge", verb, Place::grid(true), grid});
    // Inside the rail a verb becomes a key name, and select becomes "Return".
    cases.push_back({"up in the rail", "up", Place::rail(), Move::insideRail("Up")});
    cases.push_back({"down in the rail", "down", Place::rail(), Move::insideRail("Down")});
    cases.push_back({"select in the rail", "select", Place::rail(), Move::insideRail("Return")});
    cases.push_back({"right in the rail", "right", Place::rail(), exit});
    cases.push_back({"back in the rail", "back", Place::rail(), exit});
    for (const char* verb : {"up", "down", "left", "right", "select", "back"})
        cases.push_back({std::string(verb) + " on a page", verb, Place::page(), page});

    std::vector<std::string> failures;
    for (const Case& c : cases) {
        Move got = rule(c.verb, c.from);
        if (got != c.want)
            failures.push_back("rail ladder " + c.name + ": got " + describe(got) + ", wanted " + describe(c.want));
    }
    return failures;
}

}  // namespace orlen
