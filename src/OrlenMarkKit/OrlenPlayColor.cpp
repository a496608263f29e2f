/*
 * Maps each play colour to a table row and turns that row into paint: a solid colour or a
 * left-to-right gradient for the thread, and optionally a list of colours for the letters. The
 * accessors go through entry(), which uses the case's numeric value as the row index, so the table
 * and the enumeration must keep the same order. OrlenShading carries the result, either sampled at
 * a point by colorAt() or handed to cairo by pattern().
 */
#include "OrlenMarkKit/OrlenPlayColor.hpp"

#include <algorithm>
#include <cmath>

#include <cairo.h>

namespace orlen {

using qx::QXColor;

namespace {

// Listed warm to cool; the reversed forms are derived from this one array. There are five, one for
// each letter of the word.
constexpr std::array<QXColor, 5> kBrellinHues{QXColor::hex(0xFF4339), QXColor::hex(0xFF9F0A),
                                              QXColor::hex(0xFFD60A), QXColor::hex(0x30D158),
                                              QXColor::hex(0x0A84FF)};
constexpr std::array<QXColor, 6> kSpectrum{QXColor::hex(0xE5484D), QXColor::hex(0xF2A33C), QXColor::hex(0xE8CE4A),
                                           QXColor::hex(0x4FB86A), QXColor::hex(0x3E8FD0), QXColor::hex(0x8B5FD6)};

// How the thread is coloured from its left edge to its right.
enum class Band { solid, spectrum, warmToCool, coolToWarm };
// How the word is coloured, chosen independently of the band; `none` leaves the letters to the
// painter's own colours.
enum class Letters { none, warmToCool, coolToWarm };

struct Entry {
    std::string_view raw;
    std::string_view title;
    // Filled in for gradient rows too: solid() returns it for any case, while style() uses it only
    // when the band is solid.
    std::uint32_t solid;
    Band band;
    Letters letters;
    std::string_view detail;
};

// In declaration order, indexed by the case.
constexpr Entry kEntries[] = {
    {"gold", "Gold", 0xC8A872, Band::solid, Letters::none,
     "The shipped mark. The V5 \"Ember\" gold, which the artwork itself is drawn in."},
    {"teal", "Teal", 0x3FB8AF, Band::solid, Letters::none, "Orlen's own round-six teal."},
    {"white", "White", 0xF2F2F2, Band::solid, Letters::none,
     "No accent at all: the play woven from the same white as the screen."},
    {"purple", "Purple", 0x7C6CFF, Band::solid, Letters::none, "Corvel Desktop's own purple."},
    {"gray", "Gray", 0x9AA3B2, Band::solid, Letters::none, "Corvel Desktop's graphite."},
    {"orange", "Orange", 0xFF6B4A, Band::solid, Letters::none, "Corvel Desktop's ember."},
    {"rainbow", "Rainbow", 0x4FB86A, Band::spectrum, Letters::none,
     "An actual rainbow, red through violet, run along the thread from the screen to the point."},
    {"brellinReversed", "Brellin", 0x0A84FF, Band::coolToWarm, Letters::none,
     "Brellin Contacts' own tab colors run blue where the thread leaves the screen to red at the point, with ORLEN "
     "left white so the word reads as type."},
    {"brellin", "Brellin, warm to cool", 0xFF4339, Band::warmToCool, Letters::none,
     "The same Brellin colors the other way round: red at the screen, blue at the point."},
    {"brellinLettered", "Brellin, lettered", 0xFF4339, Band::warmToCool, Letters::warmToCool,
     "Brellin warm to cool, and each letter of ORLEN takes the tab color above it."},
    {"brellinLettersGoldPlay", "Brellin letters, gold play", 0xC8A872, Band::solid, Letters::warmToCool,
     "V5's gold play thread, with the Brellin colors moved into the word."},
    {"brellinLettersWhitePlay", "Brellin letters, white play", 0xF2F2F2, Band::solid, Letters::warmToCool,
     "No accent in the screen at all: the Brellin colors live only in the letters."},
    {"brellinReversedLettered", "Brellin reversed, lettered", 0x0A84FF, Band::coolToWarm, Letters::coolToWarm,
     "Brellin reversed in the band, and the letters reversed to follow it."},
};
// Checks the count only. Rows in a different order from the cases would still compile and give a
// case another one's name and colours.
static_assert(std::size(kEntries) == 13);

const Entry& entry(OrlenPlayColor c) { return kEntries[static_cast<size_t>(c.value())]; }

std::vector<QXColor> reversed(std::span<const QXColor> colors) { return {colors.rbegin(), colors.rend()}; }

}  // namespace

// ---------------------------------------------------------------------------

QXColor OrlenShading::colorAt(qx::QXPoint p) const {
    if (colors.empty()) return QXColor::clear();
    if (colors.size() == 1) return colors.front();
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double len2 = dx * dx + dy * dy;
    // A line of no length would divide by zero, so it yields the first colour.
    double t = len2 > 0 ? ((p.x - start.x) * dx + (p.y - start.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double pos = t * static_cast<double>(colors.size() - 1);
    // At t = 1, pos is the last index; holding i one below it keeps i + 1 in range, and f = 1 then
    // gives the last colour exactly.
    const size_t i = std::min(static_cast<size_t>(pos), colors.size() - 2);
    const double f = pos - static_cast<double>(i);
    const QXColor& a = colors[i];
    const QXColor& b = colors[i + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

// Drops the one reference the Pattern owns; a context that has the pattern as its source keeps its
// own.
void OrlenShading::PatternFree::operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }

OrlenShading::Pattern OrlenShading::pattern() const {
    if (colors.size() <= 1) {
        QXColor c = colors.empty() ? QXColor::clear() : colors.front();
        return Pattern(cairo_pattern_create_rgba(c.r, c.g, c.b, c.a));
    }
    Pattern p(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
    // At least 1, since shorter lists have returned above. Six colours get stops at 0, 0.2, 0.4,
    // 0.6, 0.8 and 1.
    const double last = static_cast<double>(colors.size() - 1);
    for (size_t i = 0; i < colors.size(); ++i) {
        const QXColor& c = colors[i];
        cairo_pattern_add_color_stop_rgba(p.get(), static_cast<double>(i) / last, c.r, c.g, c.b, c.a);
    }
    // Beyond either end the outermost colour continues, matching the clamp in colorAt().
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
    return p;
}

// ---------------------------------------------------------------------------

std::optional<OrlenPlayColor> OrlenPlayColor::fromRaw(std::string_view raw) {
    // The match is exact, and a name that is not in the table gives no value instead of a default.
    for (const OrlenPlayColor& c : allCases())
        if (entry(c).raw == raw) return c;
    return std::nullopt;
}

const std::array<OrlenPlayColor, 13>& OrlenPlayColor::allCases() {
    // fromRaw() searches this list, so a case left out here could not be read back from its raw
    // name.
    static constexpr std::array<OrlenPlayColor, 13> cases{
        gold,   teal,    white,           purple,  gray,
        orange, rainbow, brellinReversed, brellin, brellinLettered,
        brellinLettersGoldPlay, brellinLettersWhitePlay, brellinReversedLettered,
    };
    return cases;
}

// A view of a constant array, so it stays valid for the life of the program.
std::span<const QXColor> OrlenPlayColor::brellinHues() { return kBrellinHues; }
std::span<const QXColor> OrlenPlayColor::spectrum() { return kSpectrum; }

std::string_view OrlenPlayColor::rawValue() const { return entry(*this).raw; }
std::string_view OrlenPlayColor::title() const { return entry(*this).title; }
std::string_view OrlenPlayColor::detail() const { return entry(*this).detail; }
QXColor OrlenPlayColor::solid() const { return QXColor::hex(entry(*this).solid); }

OrlenShading OrlenPlayColor::style(const qx::QXRect& rect) const {
    std::vector<QXColor> stops;
    switch (entry(*this).band) {
        case Band::solid:
            return OrlenShading::solid(solid());
        case Band::spectrum:
            stops.assign(kSpectrum.begin(), kSpectrum.end());
            break;
        case Band::warmToCool:
            stops.assign(kBrellinHues.begin(), kBrellinHues.end());
            break;
        case Band::coolToWarm:
            stops = reversed(kBrellinHues);
            break;
    }
    // Both ends share the middle height, so colour changes with x alone. For a rectangle from x
    // 251 to 663.55, warm to cool starts red at 251 and reaches green, the fourth of five, at 251
    // + 0.75 × 412.55 = 560.4.
    return {std::move(stops), {rect.minX(), rect.midY()}, {rect.maxX(), rect.midY()}};
}

// No value means that the word keeps its ordinary colours, which differs from an empty list of
// colours.
std::optional<std::vector<QXColor>> OrlenPlayColor::letterColors() const {
    switch (entry(*this).letters) {
        case Letters::none:
            return std::nullopt;
        case Letters::warmToCool:
            return std::vector<QXColor>(kBrellinHues.begin(), kBrellinHues.end());
        case Letters::coolToWarm:
            return reversed(kBrellinHues);
    }
    return std::nullopt;
}

}  // namespace orlen
