#pragma once
// The user's play colour: the colour of the mark's play thread, from plain
// solid colours to gradients that run along the thread, some of which also
// colour the letters of the name. The raw value is what the preference
// "orlen.mark.play" stores and what the account syncs.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXPath.hpp"

typedef struct _cairo_pattern cairo_pattern_t;

namespace orlen {

// How a stroke is painted: one colour, or a linear gradient of evenly spaced
// stops from `start` to `end` (padded beyond both ends).
struct OrlenShading {
    std::vector<qx::QXColor> colors;
    qx::QXPoint start{};
    qx::QXPoint end{};

    static OrlenShading solid(qx::QXColor c) { return {{c}, {}, {}}; }
    bool isGradient() const { return colors.size() > 1; }
    // The colour the shading gives at `p`.
    qx::QXColor colorAt(qx::QXPoint p) const;

    struct PatternFree {
        void operator()(cairo_pattern_t* p) const;
    };
    using Pattern = std::unique_ptr<cairo_pattern_t, PatternFree>;
    // The shading as a cairo source, in the coordinates it was made in.
    Pattern pattern() const;

    bool operator==(const OrlenShading&) const = default;
};

class OrlenPlayColor {
public:
    enum class Case : std::uint8_t {
        gold,
        teal,
        white,
        purple,
        gray,
        orange,
        rainbow,
        brellinReversed,
        brellin,
        brellinLettered,
        brellinLettersGoldPlay,
        brellinLettersWhitePlay,
        brellinReversedLettered,
    };

    constexpr OrlenPlayColor(Case c) : case_(c) {}

    static const OrlenPlayColor gold, teal, white, purple, gray, orange, rainbow, brellinReversed, brellin,
        brellinLettered, brellinLettersGoldPlay, brellinLettersWhitePlay, brellinReversedLettered;

    // The choice whose raw value is exactly `raw` (case-sensitive); none for
    // any other text.
    static std::optional<OrlenPlayColor> fromRaw(std::string_view raw);
    // The thirteen choices in the order the settings list shows them.
    static const std::array<OrlenPlayColor, 13>& allCases();
    // The default choice (also what a missing or unknown stored value means).
    static const OrlenPlayColor shipped;

    // Five colours, warm to cool, and six, red to violet.
    static std::span<const qx::QXColor> brellinHues();
    static std::span<const qx::QXColor> spectrum();

    constexpr Case value() const { return case_; }
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    std::string_view title() const;
    std::string_view detail() const;
    // One representative colour (for a gradient, the colour at the screen
    // end of its band, except the rainbow's green).
    qx::QXColor solid() const;
    // The play thread's shading laid across `rect`: a solid colour, or a
    // horizontal gradient from the rectangle's left edge to its right edge.
    OrlenShading style(const qx::QXRect& rect) const;
    // The letters' colours, left to right, for the lettered choices.
    std::optional<std::vector<qx::QXColor>> letterColors() const;

    constexpr bool operator==(const OrlenPlayColor&) const = default;

private:
    Case case_;
};

inline constexpr OrlenPlayColor OrlenPlayColor::gold{Case::gold};
inline constexpr OrlenPlayColor OrlenPlayColor::teal{Case::teal};
inline constexpr OrlenPlayColor OrlenPlayColor::white{Case::white};
inline constexpr OrlenPlayColor OrlenPlayColor::purple{Case::purple};
inline constexpr OrlenPlayColor OrlenPlayColor::gray{Case::gray};
inline constexpr OrlenPlayColor OrlenPlayColor::orange{Case::orange};
inline constexpr OrlenPlayColor OrlenPlayColor::rainbow{Case::rainbow};
inline constexpr OrlenPlayColor OrlenPlayColor::brellinReversed{Case::brellinReversed};
inline constexpr OrlenPlayColor OrlenPlayColor::brellin{Case::brellin};
inline constexpr OrlenPlayColor OrlenPlayColor::brellinLettered{Case::brellinLettered};
inline constexpr OrlenPlayColor OrlenPlayColor::brellinLettersGoldPlay{Case::brellinLettersGoldPlay};
inline constexpr OrlenPlayColor OrlenPlayColor::brellinLettersWhitePlay{Case::brellinLettersWhitePlay};
inline constexpr OrlenPlayColor OrlenPlayColor::brellinReversedLettered{Case::brellinReversedLettered};
inline constexpr OrlenPlayColor OrlenPlayColor::shipped{Case::gold};

}  // namespace orlen

template <>
struct std::hash<orlen::OrlenPlayColor> {
    size_t operator()(const orlen::OrlenPlayColor& c) const noexcept {
        return std::hash<int>()(static_cast<int>(c.value()));
    }
};
