#pragma once
// Pressing a page element that only shows itself under the pointer: where to
// put the pointer first, when the page has settled after the hover, and where
// to click at last, or whether to refuse because a click would press something
// else, with the sentence that tells the phone what happened. Page points from
// the viewport's top-left corner.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlen {

struct HoverAim {
    struct Rect {
        double x = 0, y = 0, w = 0, h = 0;
        double centerX() const { return x + w / 2; }
        double centerY() const { return y + h / 2; }
        bool hasSize() const { return w >= 2 && h >= 2; }       // a click can land in it
        bool worthHovering() const { return w >= 8 && h >= 8; }  // big enough to hover
        bool operator==(const Rect&) const = default;
    };

    // What the page found at a probe point, compared with the element to press.
    struct Hit {
        enum class Kind { insideTarget, aroundTarget, other, target, nothing, noSize };
        Kind kind = Kind::nothing;
        std::string text;  // the page's description, for the first three kinds
        static Hit insideTarget(std::string d) { return {Kind::insideTarget, std::move(d)}; }
        static Hit aroundTarget(std::string d) { return {Kind::aroundTarget, std::move(d)}; }
        static Hit other(std::string d) { return {Kind::other, std::move(d)}; }
        static Hit target() { return {Kind::target, {}}; }
        static Hit nothing() { return {Kind::nothing, {}}; }
        static Hit noSize() { return {Kind::noSize, {}}; }
        bool operator==(const Hit&) const = default;
    };

    struct Aim {
        bool click = false;  // false: refuse
        double x = 0, y = 0;
        std::string note;
        static Aim clickAt(double x, double y, std::string note) { return {true, x, y, std::move(note)}; }
        static Aim refuse(std::string note) { return {false, 0, 0, std::move(note)}; }
        bool operator==(const Aim&) const = default;
    };

    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };

    static std::optional<Point> hoverPoint(const std::optional<Rect>& target, const std::optional<Rect>& anchor,
                                           const Rect& viewport);
    static bool settled(const std::optional<Rect>& now, const std::optional<Rect>& previous);
    static bool reachedTarget(const Hit& hit);
    static bool needsHover(const std::optional<Rect>& target, const Hit& hit);
    static std::string say(const Hit& hit);
    static Aim resolve(const std::optional<Rect>& target, const std::optional<Rect>& anchor, const Hit& hit,
                       const Hit& anchorHit, const std::optional<Rect>& alt, const std::string& altName,
                       const std::string& label);
    // A bottom-up screen y as the top-down y of pointer events.
    static double eventY(double cocoaY, double primaryHeight) { return primaryHeight - cocoaY; }

    // Plain value forms for failure lines: "(140, 220)", "nil",
    // "click(140, 220, \"…\")", "refuse(\"…\")", "target", "other(\"a\")".
    static std::string describe(const std::optional<Point>& point);
    static std::string describe(const Aim& aim);
    static std::string describe(const Hit& hit);
};

}  // namespace orlen
