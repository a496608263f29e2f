#pragma once
// The kit's seven stroked pictograms, designed on a 24 × 24 grid (x right,
// y down) and fitted into any rectangle by its shorter side, centred.
#include <array>
#include <cstddef>
#include <functional>

#include "QXMenuKit/QXPath.hpp"

namespace qx {

class QXGlyph {
public:
    enum Kind { check, chevronDown, chevronLeft, chevronRight, calendar, clock, search };

    constexpr QXGlyph(Kind kind) : kind_(kind) {}
    static constexpr std::array<Kind, 7> allCases{check, chevronDown, chevronLeft, chevronRight, calendar, clock, search};

    constexpr Kind kind() const { return kind_; }
    const char* name() const;

    // The glyph's figures fitted into `r`: one grid unit is min(width, height) / 24
    // and the grid is centred in `r`. The kit only ever strokes this path.
    QXPath path(const QXRect& r) const;
    // The stroke width for a drawing of `weight` grid units in `r`.
    static double lineWidth(const QXRect& r, double weight);

    constexpr bool operator==(const QXGlyph&) const = default;

private:
    Kind kind_;
};

}  // namespace qx

template <>
struct std::hash<qx::QXGlyph> {
    std::size_t operator()(const qx::QXGlyph& g) const noexcept { return std::hash<int>()(g.kind()); }
};
