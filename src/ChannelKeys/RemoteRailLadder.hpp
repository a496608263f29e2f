#pragma once
// Where a D-pad verb from a remote lands: the sidebar's channel selector, the
// home grid or the open channel page, given the place that holds the remote
// focus. Verbs are exact lower-case text ("Left" is not "left").
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct RemoteRailLadder {
    struct Place {
        enum class Kind { grid, rail, page };
        Kind kind = Kind::page;
        bool atLeftEdge = false;  // grid only: the cursor stands on the first visible channel

        static Place grid(bool atLeftEdge) { return {Kind::grid, atLeftEdge}; }
        static Place rail() { return {Kind::rail, false}; }
        static Place page() { return {Kind::page, false}; }
        bool operator==(const Place&) const = default;
    };

    struct Move {
        enum class Kind { insideRail, enterRail, exitRail, grid, page, homeAndEnterRail };
        Kind kind = Kind::page;
        std::string key;  // insideRail only: the key for the sidebar's focus walk

        static Move insideRail(std::string key) { return {Kind::insideRail, std::move(key)}; }
        static Move of(Kind kind) { return {kind, {}}; }
        bool operator==(const Move&) const = default;
    };

    static Move move(std::string_view verb, const Place& from);

    // "grid(atLeftEdge: true)", "rail"; "insideRail(\"Up\")", "exitRail".
    static std::string describe(const Place& place);
    static std::string describe(const Move& move);

    using Rule = std::function<Move(std::string_view, const Place&)>;
};

}  // namespace orlen
