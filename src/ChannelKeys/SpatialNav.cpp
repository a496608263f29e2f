/*
 * A move is decided in two passes over the targets. The first finds whether anything lies ahead
 * and whether any of that is in line with the current box or the anchor. The second picks the
 * nearest along the direction of travel, leaving out boxes that are not in line if one that is
 * exists. Diagonal boxes are therefore reached only when nothing ahead is in line.
 */
#include "ChannelKeys/SpatialNav.hpp"

#include <cmath>

namespace orlen {

using Target = SpatialNav::Target;
using Direction = SpatialNav::Direction;

const std::array<Direction, 4>& SpatialNav::allDirections() {
    static constexpr std::array<Direction, 4> all{Direction::up, Direction::down, Direction::left, Direction::right};
    return all;
}

std::string_view SpatialNav::rawValue(Direction direction) {
    switch (direction) {
        case Direction::up: return "up";
        case Direction::down: return "down";
        case Direction::left: return "left";
        case Direction::right: return "right";
    }
    return "";
}

std::optional<Direction> SpatialNav::direction(std::string_view raw) {
    for (Direction d : allDirections())
        if (rawValue(d) == raw) return d;
    return std::nullopt;
}

bool SpatialNav::isVertical(Direction direction) { return direction == Direction::up || direction == Direction::down; }

std::optional<Target> SpatialNav::next(const std::optional<Target>& current, Direction direction,
                                       const std::vector<Target>& targets, std::optional<double> anchor) {
    return next(current, direction, targets, anchor, tieBand);
}

std::optional<Target> SpatialNav::next(const std::optional<Target>& current, Direction direction,
                                       const std::vector<Target>& targets, std::optional<double> anchor, double band) {
    // Identity is the id alone, so the current box is skipped even if its geometry has changed
    // since.
    auto candidate = [&](const Target& t) { return !current || t.id != current->id; };

    if (!current) {
        // The first press on a page: top-most, then left-most, then earliest.
        const Target* best = nullptr;
        // Strict comparisons keep the earlier target when both coordinates are equal.
        for (const Target& t : targets)
            if (!best || t.y < best->y || (t.y == best->y && t.x < best->x)) best = &t;
        if (!best) return std::nullopt;
        return *best;
    }

    const Target& cur = *current;
    const double cx = cur.midX(), cy = cur.midY();
    const bool vertical = isVertical(direction);
    // Centres must differ by more than one point: from a centre at x 100, a box centred at 101 is
    // not to the right, while one at 101.5 is.
    auto ahead = [&](const Target& t) {
        switch (direction) {
            case Direction::right: return t.midX() > cx + 1;
            case Direction::left: return t.midX() < cx - 1;
            case Direction::down: return t.midY() > cy + 1;
            case Direction::up: return t.midY() < cy - 1;
        }
        return false;
    };
    // Either test is enough: the anchor falling within the box, edges included, or the two spans
    // overlapping. Spans that merely touch do not overlap, so boxes covering 0 to 100 and 100 to
    // 200 are not in line by that test.
    auto inLine = [&](const Target& t) {
        if (vertical) {
            if (anchor && t.x <= *anchor && *anchor <= t.x + t.w) return true;
            return t.x < cur.x + cur.w && cur.x < t.x + t.w;
        }
        if (anchor && t.y <= *anchor && *anchor <= t.y + t.h) return true;
        return t.y < cur.y + cur.h && cur.y < t.y + t.h;
    };

    bool anyAhead = false, anyInLine = false;
    for (const Target& t : targets) {
        if (!candidate(t) || !ahead(t)) continue;
        anyAhead = true;
        if (inLine(t)) {
            anyInLine = true;
            break;
        }
    }
    if (!anyAhead) return std::nullopt;

    // The anchor replaces the current centre only on the cross axis; distance along the move is
    // still measured from the current box.
    const double r = anchor ? *anchor : (vertical ? cx : cy);
    auto along = [&](const Target& t) { return vertical ? std::abs(t.midY() - cy) : std::abs(t.midX() - cx); };
    auto across = [&](const Target& t) { return vertical ? std::abs(t.midX() - r) : std::abs(t.midY() - r); };

    const Target* best = nullptr;
    for (const Target& t : targets) {
        if (!candidate(t) || !ahead(t) || (anyInLine && !inLine(t))) continue;
        if (!best) {
            best = &t;
            continue;
        }
        const double a = along(t), b = along(*best);
        // With a band of 0.5, distances of 200 and 200.4 tie and the cross-axis distance decides,
        // while 200 beats 201 however far off axis it is. A full tie keeps the earlier target.
        if (std::abs(a - b) > band) {
            if (a < b) best = &t;
        } else if (across(t) < across(*best)) {
            best = &t;
        }
    }
    // best is set by now: the target that raised anyInLine, or failing that anyAhead, passes the
    // same filter in this loop.
    return *best;
}

}  // namespace orlen
