#pragma once
// Which focusable box of a channel page a D-pad move lands on: the next card
// in the same row or column, never one that is merely nearer on a diagonal.
// An optional anchor (a remembered x for up and down, y for left and right)
// keeps a column or row steady across rows that are offset from each other.
// Boxes are page points, y growing downward.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SpatialNav {
    struct Target {
        int id = 0;  // identity for the rule: its index in the collected list
        double x = 0, y = 0, w = 0, h = 0;
        std::string label;  // carried for the callers
        double midX() const { return x + w / 2; }
        double midY() const { return y + h / 2; }
        bool operator==(const Target&) const = default;
    };

    enum class Direction { up, down, left, right };
    static const std::array<Direction, 4>& allDirections();
    static std::string_view rawValue(Direction direction);
    // Exact text only: "Up" gives none.
    static std::optional<Direction> direction(std::string_view raw);
    static bool isVertical(Direction direction);

    // Along-axis distances that differ by this much or less are a tie, decided
    // by the distance to the anchor (or the current centre) on the cross axis.
    static constexpr double tieBand = 0.5;

    // The target to focus, or none when nothing lies that way (a move never
    // wraps). With no current target, the top-most, then left-most one.
    static std::optional<Target> next(const std::optional<Target>& current, Direction direction,
                                      const std::vector<Target>& targets, std::optional<double> anchor);
    // The same with another tie band.
    static std::optional<Target> next(const std::optional<Target>& current, Direction direction,
                                      const std::vector<Target>& targets, std::optional<double> anchor, double band);

    using Rule = std::function<std::optional<Target>(const std::optional<Target>&, Direction,
                                                     const std::vector<Target>&, std::optional<double>)>;
};

}  // namespace orlen
