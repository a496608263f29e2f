#include "ChannelKeys/RemoteRailLadder.hpp"

namespace orlen {

using Move = RemoteRailLadder::Move;
using Place = RemoteRailLadder::Place;

Move RemoteRailLadder::move(std::string_view verb, const Place& from) {
    if (verb == "home") return Move::of(Move::Kind::homeAndEnterRail);
    switch (from.kind) {
        case Place::Kind::rail:
            if (verb == "right" || verb == "back") return Move::of(Move::Kind::exitRail);
            if (verb == "up") return Move::insideRail("Up");
            if (verb == "down") return Move::insideRail("Down");
            if (verb == "select") return Move::insideRail("Return");
            return Move::insideRail(std::string(verb));
        case Place::Kind::page: return Move::of(Move::Kind::page);
        case Place::Kind::grid:
            if (verb == "left" && from.atLeftEdge) return Move::of(Move::Kind::enterRail);
            return Move::of(Move::Kind::grid);
    }
    return Move::of(Move::Kind::page);
}

std::string RemoteRailLadder::describe(const Place& place) {
    switch (place.kind) {
        case Place::Kind::grid: return std::string("grid(atLeftEdge: ") + (place.atLeftEdge ? "true" : "false") + ")";
        case Place::Kind::rail: return "rail";
        case Place::Kind::page: return "page";
    }
    return "";
}

std::string RemoteRailLadder::describe(const Move& move) {
    switch (move.kind) {
        case Move::Kind::insideRail: return "insideRail(\"" + move.key + "\")";
        case Move::Kind::enterRail: return "enterRail";
        case Move::Kind::exitRail: return "exitRail";
        case Move::Kind::grid: return "grid";
        case Move::Kind::page: return "page";
        case Move::Kind::homeAndEnterRail: return "homeAndEnterRail";
    }
    return "";
}

}  // namespace orlen
