/*
 * Reads a small, strict subset of SVG into drawing steps, and plays those steps to cairo to get a
 * symbol's coverage. QXSymbolShapes::read takes tags one by one off the text: the root gives the
 * inherited paint and the view size, and each child becomes a shape of absolute steps. The helpers
 * report by string, empty for success and otherwise the reason, and the first reason ends the
 * reading. The text is only viewed while it is parsed; the finished shapes hold numbers and flags,
 * so they don't depend on it. draw then maps the view box to the pixel square, and coverage keeps
 * the alpha of what was drawn.
 */
#include "QXMenuKit/QXSymbolShapes.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

namespace qx {

namespace {

using Step = QXSymbolShapes::Step;
using Shape = QXSymbolShapes::Shape;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A plain SVG number at the front of `s` (sign, digits, fraction, exponent),
// taken off it; none when `s` does not start with one.
std::optional<double> takeNumber(std::string_view& s) {
    // `i` runs ahead while `s` stays whole, so a failed read takes nothing off. Numbers may touch:
    // "6.5h16" gives 6.5 and leaves "h16", and "1-2" gives 1 and leaves "-2".
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // A lone sign or point is no number, while ".5" and "5." both pass, since digits on either
    // side of the point count.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t expDigits = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++expDigits;
        // An 'e' belongs to the number only when digits follow it; otherwise it is left in `s` for
        // the caller.
        if (expDigits > 0) i = j;
    }
    std::string_view text = s.substr(0, i);
    // std::from_chars takes a leading minus but not a plus.
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value too large for a double, such as 1e999, ends here as no number.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    s.remove_prefix(i);
    return value;
}

// A whole attribute value that is one plain number. Attribute lengths are
// read as CSS reads numbers, in single precision (path data keeps double):
// a stroke 1.6 wide is 1.60000002 wide, which shows at a few pixels' size.
std::optional<double> wholeNumber(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    auto n = takeNumber(s);
    // Text left after the number refuses the value, so "24px" is not read as 24.
    if (!n || !s.empty()) return std::nullopt;
    return static_cast<double>(static_cast<float>(*n));
}

// "before" + c + "after", built up in place.
std::string around(std::string_view before, char c, std::string_view after) {
    std::string s;
    s.reserve(before.size() + 1 + after.size());
    s.append(before);
    s.push_back(c);
    s.append(after);
    return s;
}

// Path data ("M4 6.5h16...") as absolute steps.
class PathReader {
public:
    // Keeps a view only, so the path text must outlive the reader.
    explicit PathReader(std::string_view d) : d_(d) {}

    // Appends the steps of the whole path to `out` and returns empty, or returns the reason it
    // stopped. Steps read before an error stay in `out`. "M4 6.5h16" gives a move to (4, 6.5) and
    // a line to (20, 6.5).
    std::string read(std::vector<Step>& out) {
        skipSeparators();
        char command = 0;
        bool first = true;
        while (!d_.empty()) {
            char c = d_.front();
            // A letter starts a new command; anything else repeats the last one with a new set of
            // numbers. After a close that is refused: 'z' takes no text, so repeating it on a
            // number would never end.
            if (std::isalpha(static_cast<unsigned char>(c))) {
                command = c;
                d_.remove_prefix(1);
            } else if (command == 0 || command == 'z' || command == 'Z') {
                return std::string("path data has a number where a command belongs: '") + std::string(d_.substr(0, 12)) + "'";
            }
            if (first && command != 'M' && command != 'm') return "path data does not start with a moveto";
            first = false;
            std::string error = one(command, out);
            if (!error.empty()) return error;
            // Further coordinate pairs after a moveto are linetos.
            if (command == 'M') command = 'L';
            // "m1 2 3 4" is thus a move to (1, 2) and a line to (4, 6).
            if (command == 'm') command = 'l';
            skipSeparators();
        }
        return {};
    }

private:
    void skipSeparators() {
        while (!d_.empty() && (isSpace(d_.front()) || d_.front() == ',')) d_.remove_prefix(1);
    }
    std::optional<double> number() {
        skipSeparators();
        return takeNumber(d_);
    }
    // An arc flag is a single character that needs no separator after it. In "0110" the two flags
    // are 0 and 1 and the next number is 10, where takeNumber would have taken all four digits at
    // once.
    std::optional<bool> flag() {
        skipSeparators();
        if (d_.empty() || (d_.front() != '0' && d_.front() != '1')) return std::nullopt;
        bool on = d_.front() == '1';
        d_.remove_prefix(1);
        return on;
    }
    template <size_t N>
    bool numbers(double (&v)[N]) {
        for (double& x : v) {
            auto n = number();
            if (!n) return false;
            x = *n;
        }
        return true;
    }

    // Runs one command with one set of its numbers, and moves the current point to its end.
    std::string one(char command, std::vector<Step>& out) {
        const bool relative = std::islower(static_cast<unsigned char>(command));
        // Fixed before the current point moves, so all the pairs of a relative curve or arc count
        // from where the command began. For an absolute command both are 0.
        const double ox = relative ? x_ : 0, oy = relative ? y_ : 0;
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        const std::string missing = around("path data's '", command, "' lacks its numbers");
        bool curved = false;
        switch (upper) {
            case 'M': {
                double v[2];
                if (!numbers(v)) return missing;
                // Remembered as the start of the subpath, to which a close returns. A relative
                // moveto that opens the path counts from (0, 0).
                x_ = startX_ = ox + v[0];
                y_ = startY_ = oy + v[1];
                out.push_back({.op = Step::Op::move, .x = x_, .y = y_});
                break;
            }
            case 'L': {
                double v[2];
                if (!numbers(v)) return missing;
                lineTo(ox + v[0], oy + v[1], out);
                break;
            }
            case 'H': {
                double v[1];
                if (!numbers(v)) return missing;
                // The untouched coordinate comes from y_, not oy, which is 0 for an absolute 'H'.
                lineTo(ox + v[0], y_, out);
                break;
            }
            case 'V': {
                double v[1];
                if (!numbers(v)) return missing;
                lineTo(x_, oy + v[0], out);
                break;
            }
            case 'C':
            case 'S': {
                double x1, y1, v[4];
                // 'C' has one control point more than 'S', first in the text, so it is read before
                // the four numbers both share. For 'S' with the current point at (10, 10) and the
                // last second control point at (8, 6), the mirrored one is (12, 14).
                if (upper == 'C') {
                    double c[2];
                    if (!numbers(c)) return missing;
                    x1 = ox + c[0];
                    y1 = oy + c[1];
                } else {
                    // The first control point mirrors the last curve's second
                    // one through the current point (none: the point itself).
                    x1 = lastCurved_ ? 2 * x_ - controlX_ : x_;
                    y1 = lastCurved_ ? 2 * y_ - controlY_ : y_;
                }
                if (!numbers(v)) return missing;
                // Kept in absolute form, ready for a following 'S' to mirror.
                controlX_ = ox + v[0];
                controlY_ = oy + v[1];
                x_ = ox + v[2];
                y_ = oy + v[3];
                out.push_back({.op = Step::Op::curve, .x1 = x1, .y1 = y1, .x2 = controlX_, .y2 = controlY_,
                               .x = x_, .y = y_});
                curved = true;
                break;
            }
            case 'A': {
                double r[3], to[2];
                // The two radii, then the rotation in degrees. They are passed on as written;
                // arcTo deals with negative, tiny or too small radii.
                if (!numbers(r)) return missing;
                auto large = flag(), sweep = flag();
                if (!large || !sweep) return "path data's arc flags are not 0 or 1";
                if (!numbers(to)) return missing;
                x_ = ox + to[0];
                y_ = oy + to[1];
                out.push_back({.op = Step::Op::arc, .x = x_, .y = y_, .rx = r[0], .ry = r[1], .rotation = r[2],
                               .largeArc = *large, .sweep = *sweep});
                break;
            }
            case 'Z':
                out.push_back({.op = Step::Op::close});
                // A relative command after the close counts from the subpath's start, not from the
                // last point drawn.
                x_ = startX_;
                y_ = startY_;
                break;
            default:
                return around("path command '", command, "' is outside the subset");
        }
        // Any command but a curve clears this, so an 'S' after a line does not mirror an old
        // control point.
        lastCurved_ = curved;
        return {};
    }

    void lineTo(double x, double y, std::vector<Step>& out) {
        x_ = x;
        y_ = y;
        out.push_back({.op = Step::Op::line, .x = x, .y = y});
    }

    std::string_view d_;
    // All in the drawing's absolute units. The control point has a meaning only while lastCurved_
    // is true.
    double x_ = 0, y_ = 0, startX_ = 0, startY_ = 0, controlX_ = 0, controlY_ = 0;
    bool lastCurved_ = false;
};

// An ellipse as four cubic curves from its rightmost point, clockwise on screen.
void ellipseSteps(double cx, double cy, double rx, double ry, std::vector<Step>& out) {
    // A radius of zero or less leaves no steps, and read then drops the shape without an error.
    if (!(rx > 0) || !(ry > 0)) return;
    // This is 4/3 × (√2 − 1), which puts the middle of each curve on the true quarter arc. With
    // radius 10 the control points lie 5.523 along the tangents, and the curve's middle is at
    // (7.071, 7.071) from the centre.
    const double k = 0.5522847498;
    out.push_back({.op = Step::Op::move, .x = cx + rx, .y = cy});
    out.push_back({.op = Step::Op::curve, .x1 = cx + rx, .y1 = cy + k * ry, .x2 = cx + k * rx, .y2 = cy + ry,
                   .x = cx, .y = cy + ry});
    out.push_back({.op = Step::Op::curve, .x1 = cx - k * rx, .y1 = cy + ry, .x2 = cx - rx, .y2 = cy + k * ry,
                   .x = cx - rx, .y = cy});
    out.push_back({.op = Step::Op::curve, .x1 = cx - rx, .y1 = cy - k * ry, .x2 = cx - k * rx, .y2 = cy - ry,
                   .x = cx, .y = cy - ry});
    out.push_back({.op = Step::Op::curve, .x1 = cx + k * rx, .y1 = cy - ry, .x2 = cx + rx, .y2 = cy - k * ry,
                   .x = cx + rx, .y = cy});
    out.push_back({.op = Step::Op::close});
}

// A rectangle from its top-left corner, its corners rounded by arcs.
void rectSteps(double x, double y, double w, double h, double rx, double ry, std::vector<Step>& out) {
    if (!(w > 0) || !(h > 0)) return;
    // A radius is at most half its side: 10 on a width of 12 becomes 6, and the straight part
    // between the corners shrinks to nothing instead of running backwards.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    auto line = [&](double px, double py) { out.push_back({.op = Step::Op::line, .x = px, .y = py}); };
    auto arc = [&](double px, double py) {
        // The outline runs clockwise on screen, so the sweep flag is what makes each corner bulge
        // outwards.
        out.push_back({.op = Step::Op::arc, .x = px, .y = py, .rx = rx, .ry = ry, .sweep = true});
    };
    // One zero radius is enough to make the corners square, whatever the other is.
    if (rx == 0 || ry == 0) {
        out.push_back({.op = Step::Op::move, .x = x, .y = y});
        line(x + w, y);
        line(x + w, y + h);
        line(x, y + h);
        line(x, y);
    } else {
        // Starts just right of the top-left corner, so the last arc ends on the starting point.
        out.push_back({.op = Step::Op::move, .x = x + rx, .y = y});
        line(x + w - rx, y);
        arc(x + w, y + ry);
        line(x + w, y + h - ry);
        arc(x + w - rx, y + h);
        line(x + rx, y + h);
        arc(x, y + h - ry);
        line(x, y + ry);
        arc(x + rx, y);
    }
    out.push_back({.op = Step::Op::close});
}

// One cubic piece of an ellipse centred on (cx, cy) from angle th0 to th1.
void arcPiece(cairo_t* cr, double cx, double cy, double th0, double th1, double rx, double ry, double rotation) {
    const double phi = rotation * std::numbers::pi / 180.0;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double half = 0.5 * (th1 - th0);
    // Equal to 4/3 × tan((th1 − th0) / 4), the control distance for a unit circle; a quarter turn
    // gives the 0.5523 of ellipseSteps. It is negative when the angle runs backwards, which turns
    // the tangents round too. The angles must differ, or this is 0 / 0.
    const double t = (8.0 / 3.0) * std::sin(half * 0.5) * std::sin(half * 0.5) / std::sin(half);
    const double x1 = rx * (std::cos(th0) - t * std::sin(th0));
    const double y1 = ry * (std::sin(th0) + t * std::cos(th0));
    const double x3 = rx * std::cos(th1);
    const double y3 = ry * std::sin(th1);
    const double x2 = x3 + rx * (t * std::sin(th1));
    const double y2 = y3 + ry * (-t * std::cos(th1));
    // The points were found on an unrotated ellipse at the origin; they are rotated and moved to
    // the centre here. The start at th0 is not sent, so cairo's current point must already be
    // there.
    cairo_curve_to(cr, cx + cosPhi * x1 - sinPhi * y1, cy + sinPhi * x1 + cosPhi * y1, cx + cosPhi * x2 - sinPhi * y2,
                   cy + sinPhi * x2 + cosPhi * y2, cx + cosPhi * x3 - sinPhi * y3, cy + sinPhi * x3 + cosPhi * y3);
}

// The SVG arc from (x1, y1) to the step's end, through its centre
// parameters (SVG's implementation notes, F.6.5), as cubic pieces.
void arcTo(cairo_t* cr, double x1, double y1, const Step& a) {
    const double x2 = a.x, y2 = a.y;
    const double epsilon = 1.0 / 256;  // cairo's fixed-point step
    // A negative radius counts by its size, and one below the step becomes a straight line.
    double rx = std::abs(a.rx), ry = std::abs(a.ry);
    if (rx < epsilon || ry < epsilon) {
        cairo_line_to(cr, x2, y2);
        return;
    }
    // With both ends on one point there is no single ellipse to choose, so nothing is drawn.
    if (std::abs(x1 - x2) < epsilon && std::abs(y1 - y2) < epsilon) return;
    const double phi = a.rotation * std::numbers::pi / 180.0;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double hdx = (x1 - x2) / 2, hdy = (y1 - y2) / 2;
    const double hsx = (x1 + x2) / 2, hsy = (y1 + y2) / 2;
    // The start point as seen from the middle of the chord, with the rotation undone. The end
    // point is then its exact opposite, which the centre formulas rely on.
    const double x1_ = cosPhi * hdx + sinPhi * hdy;
    const double y1_ = -sinPhi * hdx + cosPhi * hdy;
    const double lambda = (x1_ / rx) * (x1_ / rx) + (y1_ / ry) * (y1_ / ry);
    // Above 1 the ellipse is too small to reach both ends, so it is enlarged until it just does.
    // From (0, 0) to (10, 0) with radius 3, lambda is 25/9 and both radii become 5, with the
    // centre halfway.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double d = (rx * y1_) * (rx * y1_) + (ry * x1_) * (ry * x1_);
    if (d == 0) return;
    // Right after such an enlargement the difference is about 0 and rounding may take it below;
    // the absolute value keeps the square root defined.
    double k = std::sqrt(std::abs((rx * ry) * (rx * ry) / d - 1));
    // Two ellipses pass through both ends, and this sign picks the centre. From (10, 0) to (0, 10)
    // with radius 10, large off and sweep on, k stays 1 and the centre is (0, 0).
    if (a.sweep == a.largeArc) k = -k;
    const double cx_ = k * rx * y1_ / ry;
    const double cy_ = -k * ry * x1_ / rx;
    const double cx = cosPhi * cx_ - sinPhi * cy_ + hsx;
    const double cy = sinPhi * cx_ + cosPhi * cy_ + hsy;

    // Start and end as seen from the centre, scaled to a unit circle. In that example they are (1,
    // 0) and (0, 1).
    const double k1 = (x1_ - cx_) / rx, k2 = (y1_ - cy_) / ry;
    const double k3 = (-x1_ - cx_) / rx, k4 = (-y1_ - cy_) / ry;
    double k5 = std::sqrt(std::abs(k1 * k1 + k2 * k2));
    if (k5 == 0) return;
    // Rounding can push the cosine just past 1, where acos would give NaN. acos knows no
    // direction, so the sign of k2 decides the half of the circle.
    double theta1 = std::acos(std::clamp(k1 / k5, -1.0, 1.0));
    if (k2 < 0) theta1 = -theta1;
    k5 = std::sqrt(std::abs((k1 * k1 + k2 * k2) * (k3 * k3 + k4 * k4)));
    if (k5 == 0) return;
    double delta = std::acos(std::clamp((k1 * k3 + k2 * k4) / k5, -1.0, 1.0));
    // The sign of the cross product gives the direction of the shorter way round; the sweep flag
    // may then ask for the other way, a full turn apart. With sweep on, −π/2 becomes 3π/2.
    if (k1 * k4 - k3 * k2 < 0) delta = -delta;
    if (a.sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    else if (!a.sweep && delta > 0)
        delta -= 2 * std::numbers::pi;

    // Pieces cover at most about a quarter turn, where one cubic is still close to the ellipse.
    // The 0.001 keeps rounding from splitting an exact quarter in two: π/2 gives 1 piece and 3π/2
    // gives 3.
    const int pieces = static_cast<int>(std::ceil(std::abs(delta / (std::numbers::pi * 0.5 + 0.001))));
    const double step = delta / pieces;
    double theta = theta1;
    for (int i = 0; i < pieces; ++i) {
        arcPiece(cr, cx, cy, theta, theta + step, rx, ry, a.rotation);
        theta += step;
    }
}

using Style = QXSymbolShapes::Paint;

// One of a property's keywords, set in `target`: empty, or why not.
template <class T>
std::string keyword(std::string_view name, std::string_view value,
                    std::initializer_list<std::pair<std::string_view, T>> keywords, T& target) {
    // `target` is written only on a match, so a refused word leaves the inherited value in place.
    for (const auto& [word, meaning] : keywords)
        if (value == word) {
            target = meaning;
            return {};
        }
    return "the " + std::string(name) + " '" + std::string(value) + "' is unknown";
}

// A presentation attribute applied to `style`: empty when it is one, "no"
// when the name is not a presentation attribute, else why the value is refused.
std::string presentation(std::string_view name, std::string_view value, Style& style) {
    auto paint = [&](bool& on) -> std::string {
        // The result is coverage alone, with no colour of its own, so a paint is either on or off.
        if (value == "#000") on = true;
        else if (value == "none") on = false;
        else return "the paint '" + std::string(value) + "' is outside the subset ('#000' or 'none')";
        return {};
    };
    if (name == "fill") return paint(style.fill);
    if (name == "stroke") return paint(style.stroke);
    if (name == "fill-rule") return keyword(name, value, {{"nonzero", false}, {"evenodd", true}}, style.evenOdd);
    if (name == "stroke-width") {
        auto n = wholeNumber(value);
        // Zero passes, and draw then leaves the stroke out.
        if (!n || *n < 0) return "the stroke-width '" + std::string(value) + "' is not a plain number";
        style.strokeWidth = *n;
        return {};
    }
    if (name == "stroke-linecap")
        return keyword(name, value,
                       {{"butt", CAIRO_LINE_CAP_BUTT}, {"round", CAIRO_LINE_CAP_ROUND}, {"square", CAIRO_LINE_CAP_SQUARE}},
                       style.cap);
    if (name == "stroke-linejoin")
        return keyword(name, value,
                       {{"miter", CAIRO_LINE_JOIN_MITER}, {"round", CAIRO_LINE_JOIN_ROUND}, {"bevel", CAIRO_LINE_JOIN_BEVEL}},
                       style.join);
    // Callers compare with this exact word to tell an attribute that isn't theirs from a refused
    // value, so no refusal text may ever be just "no".
    return "no";
}

// Both are views into the drawing's text, the value without its quotes.
struct Attribute {
    std::string_view name, value;
};

// Both flags are false for a tag that opens an element, such as the root's; they are never both
// true.
struct Tag {
    std::string_view name;
    std::vector<Attribute> attributes;
    bool closing = false, selfClosed = false;
};

// The next tag of `s`, taken off it (with the white space before it).
std::optional<Tag> takeTag(std::string_view& s, std::string& error) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    // On failure `error` is set and `s` may be partly consumed, so the reading can't resume from
    // there.
    if (s.empty() || s.front() != '<') {
        error = s.empty() ? "the drawing ends before its </svg>" : "the drawing has text outside its elements";
        return std::nullopt;
    }
    s.remove_prefix(1);
    Tag tag;
    if (!s.empty() && s.front() == '/') {
        tag.closing = true;
        s.remove_prefix(1);
    }
    size_t n = 0;
    while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '-' || s[n] == ':')) ++n;
    tag.name = s.substr(0, n);
    s.remove_prefix(n);
    // An XML declaration or a comment ends here as well, since neither '?' nor '!' can be part of
    // a name.
    if (tag.name.empty()) {
        error = "the drawing has a tag without a name";
        return std::nullopt;
    }
    for (;;) {
        while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
        if (s.empty()) {
            error = "the drawing ends inside <" + std::string(tag.name) + ">";
            return std::nullopt;
        }
        if (s.front() == '>') {
            s.remove_prefix(1);
            return tag;
        }
        // In a closing tag the slash is left for the attribute check below, which refuses it.
        if (s.starts_with("/>") && !tag.closing) {
            s.remove_prefix(2);
            tag.selfClosed = true;
            return tag;
        }
        size_t k = 0;
        while (k < s.size() && s[k] != '=' && s[k] != '>' && !isSpace(s[k])) ++k;
        Attribute a{s.substr(0, k), {}};
        s.remove_prefix(k);
        // The size is checked before s[1] is looked at. A closing tag may have no attributes at
        // all.
        if (tag.closing || a.name.empty() || s.size() < 2 || s.front() != '=' || (s[1] != '\'' && s[1] != '"')) {
            error = "<" + std::string(tag.name) + "> has an attribute that is not name='value'";
            return std::nullopt;
        }
        const char quote = s[1];
        s.remove_prefix(2);
        size_t end = s.find(quote);
        if (end == std::string_view::npos) {
            error = "<" + std::string(tag.name) + ">'s " + std::string(a.name) + " has no closing quote";
            return std::nullopt;
        }
        a.value = s.substr(0, end);
        // References are not decoded, so a value that has one is refused rather than taken
        // literally.
        if (a.value.find_first_of("&<") != std::string_view::npos) {
            error = "<" + std::string(tag.name) + ">'s " + std::string(a.name) + " holds a character reference";
            return std::nullopt;
        }
        s.remove_prefix(end + 1);
        tag.attributes.push_back(a);
    }
}

// The shape a child element draws, its geometry attributes read into steps.
std::string shapeOf(const Tag& tag, Style style, Shape& shape) {
    // `style` comes by value: the shape starts from the root's paint and changes its own copy, so
    // nothing leaks to the shapes after it.
    const std::string element = "<" + std::string(tag.name) + ">";
    static constexpr std::string_view kinds[] = {"path", "circle", "ellipse", "rect"};
    if (std::find(std::begin(kinds), std::end(kinds), tag.name) == std::end(kinds))
        return "the element " + element + " is outside the subset";
    if (!tag.selfClosed) return element + " has content (only self-closed shapes are read)";
    std::string_view d;
    bool hasD = false;
    double cx = 0, cy = 0, r = 0, x = 0, y = 0, w = 0, h = 0;
    // Optional because a radius that is not given takes the other's value: a rect with only rx='2'
    // gets ry 2 too. With neither, a rect has square corners and an ellipse draws nothing.
    std::optional<double> rx, ry;
    for (const Attribute& a : tag.attributes) {
        // Paint attributes are tried first, whatever the element; only a "no" goes on to the
        // geometry. A repeated attribute takes its last value.
        std::string refused = presentation(a.name, a.value, style);
        if (refused.empty()) continue;
        if (refused != "no") return element + ": " + refused;
        if (tag.name == "path" && a.name == "d") {
            d = a.value;
            hasD = true;
            continue;
        }
        double* target = nullptr;
        std::optional<double>* optional = nullptr;
        if (tag.name == "circle" || tag.name == "ellipse") {
            if (a.name == "cx") target = &cx;
            if (a.name == "cy") target = &cy;
            if (tag.name == "circle" && a.name == "r") target = &r;
        } else if (tag.name == "rect") {
            if (a.name == "x") target = &x;
            if (a.name == "y") target = &y;
            if (a.name == "width") target = &w;
            if (a.name == "height") target = &h;
        }
        if ((tag.name == "ellipse" || tag.name == "rect") && a.name == "rx") optional = &rx;
        if ((tag.name == "ellipse" || tag.name == "rect") && a.name == "ry") optional = &ry;
        // Every unknown attribute refuses the drawing, even a harmless one, because ignoring
        // something like a transform would draw the wrong picture.
        if (!target && !optional) return element + "'s attribute " + std::string(a.name) + " is outside the subset";
        auto n = wholeNumber(a.value);
        if (!n) return element + "'s " + std::string(a.name) + " '" + std::string(a.value) + "' is not a plain number";
        if (target) *target = *n;
        else *optional = *n;
    }
    if (tag.name == "path") {
        if (!hasD) return "<path> has no d";
        std::string error = PathReader(d).read(shape.steps);
        if (!error.empty()) return "<path d='" + std::string(d) + "'>: " + error;
    } else if (tag.name == "circle") {
        ellipseSteps(cx, cy, r, r, shape.steps);
    } else if (tag.name == "ellipse") {
        ellipseSteps(cx, cy, rx.value_or(ry.value_or(0)), ry.value_or(rx.value_or(0)), shape.steps);
    } else {
        rectSteps(x, y, w, h, rx.value_or(ry.value_or(0)), ry.value_or(rx.value_or(0)), shape.steps);
    }
    // Set after the loop, so the order of the attributes does not matter.
    shape.paint = style;
    return {};
}

// The root's attributes: the presentation it hands down and its view size.
std::string rootOf(const Tag& tag, Style& style, double& viewSize) {
    if (tag.closing || tag.name != "svg") return "the drawing's root is not <svg>";
    if (tag.selfClosed) return "the <svg> root is empty";
    // Width and height are only compared with each other; the scale comes from the view box alone.
    std::optional<double> width, height;
    bool viewBox = false;
    for (const Attribute& a : tag.attributes) {
        std::string refused = presentation(a.name, a.value, style);
        if (refused.empty()) continue;
        if (refused != "no") return "<svg>: " + refused;
        if (a.name == "xmlns") {
            if (a.value != "http://www.w3.org/2000/svg") return "<svg>'s xmlns is not SVG's";
        } else if (a.name == "viewBox") {
            std::string_view v = a.value;
            double box[4];
            for (double& b : box) {
                while (!v.empty() && (isSpace(v.front()) || v.front() == ',')) v.remove_prefix(1);
                auto n = takeNumber(v);
                if (!n) return "<svg>'s viewBox '" + std::string(a.value) + "' is not four numbers";
                b = *n;
            }
            while (!v.empty() && isSpace(v.front())) v.remove_prefix(1);
            if (!v.empty()) return "<svg>'s viewBox '" + std::string(a.value) + "' is not four numbers";
            // draw scales by a single factor and does not shift the origin, which is right only
            // for a square box starting at (0, 0). The positive side also keeps its division
            // defined.
            if (box[0] != 0 || box[1] != 0 || box[2] != box[3] || !(box[2] > 0))
                return "<svg>'s viewBox '" + std::string(a.value) + "' is not a square at the origin";
            viewSize = box[2];
            viewBox = true;
        } else if (a.name == "width" || a.name == "height") {
            auto n = wholeNumber(a.value);
            if (!n || !(*n > 0)) return "<svg>'s " + std::string(a.name) + " '" + std::string(a.value) + "' is not a plain number";
            (a.name == "width" ? width : height) = n;
        } else {
            return "<svg>'s attribute " + std::string(a.name) + " is outside the subset";
        }
    }
    if (!viewBox) return "<svg> has no viewBox";
    // A missing one counts as the view size, so a 24-unit box with only width='16' is refused, 16
    // against 24.
    if (width.value_or(viewSize) != height.value_or(viewSize)) return "<svg> is not square";
    return {};
}

}  // namespace

// The result is usable only when its error is empty: shapes read before a failure stay in it.
QXSymbolShapes::Read QXSymbolShapes::read(std::string_view svg) {
    Read out;
    std::string_view s = svg;
    auto root = takeTag(s, out.error);
    if (!root) return out;
    Style style;
    out.error = rootOf(*root, style, out.shapes.viewSize_);
    if (!out.error.empty()) return out;
    for (;;) {
        auto tag = takeTag(s, out.error);
        if (!tag) return out;
        if (tag->closing) {
            // Shapes must be self-closed, so the only element open at this point is the root.
            if (tag->name != "svg") {
                out.error = "the drawing closes </" + std::string(tag->name) + "> it did not open";
                return out;
            }
            break;
        }
        Shape shape;
        out.error = shapeOf(*tag, style, shape);
        if (!out.error.empty()) return out;
        // A shape that would paint nothing is dropped, but only after its attributes have been
        // checked like the others.
        if (!shape.steps.empty() && (shape.paint.fill || shape.paint.stroke)) out.shapes.shapes_.push_back(std::move(shape));
    }
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    if (!s.empty()) out.error = "the drawing goes on after its </svg>";
    return out;
}

void QXSymbolShapes::draw(cairo_t* cr, int pixels) const {
    // Gives the caller back its transform, line settings and fill rule. The source is not set
    // here: shapes are painted with the one the caller chose.
    cairo_save(cr);
    // The view box fitted to the picture and centred, as an SVG viewport
    // maps it ("xMidYMid meet"; the same square either way).
    const double factor = pixels / viewSize_;
    // At 48 pixels a view of 24 has factor 2, fits exactly and has offset 0.
    const double fitted = viewSize_ * factor;
    const double offset = (pixels - fitted) / 2;
    cairo_translate(cr, offset, offset);
    // Scaling the context rather than the points makes stroke widths grow with the drawing.
    cairo_scale(cr, fitted / viewSize_, fitted / viewSize_);
    for (const Shape& shape : shapes_) {
        cairo_new_path(cr);
        // The current point is tracked here in full precision, because arcTo needs an arc's start
        // and cairo keeps its own points rounded to fixed point.
        double x = 0, y = 0, startX = 0, startY = 0;
        for (const Step& step : shape.steps) {
            switch (step.op) {
                case Step::Op::move:
                    cairo_move_to(cr, step.x, step.y);
                    startX = step.x;
                    startY = step.y;
                    break;
                case Step::Op::line: cairo_line_to(cr, step.x, step.y); break;
                case Step::Op::curve: cairo_curve_to(cr, step.x1, step.y1, step.x2, step.y2, step.x, step.y); break;
                case Step::Op::arc: arcTo(cr, x, y, step); break;
                case Step::Op::close:
                    cairo_close_path(cr);
                    x = startX;
                    y = startY;
                    // Skips the update below, since a close step carries no end point.
                    continue;
            }
            x = step.x;
            y = step.y;
        }
        const Paint& paint = shape.paint;
        if (paint.fill) {
            cairo_set_fill_rule(cr, paint.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            // Keeps the path for the stroke, which goes on top of the fill as SVG orders them.
            cairo_fill_preserve(cr);
        }
        if (paint.stroke && paint.strokeWidth > 0) {
            cairo_set_line_width(cr, paint.strokeWidth);
            // SVG's default limit; cairo's own is 10 and would leave longer spikes at sharp
            // corners.
            cairo_set_miter_limit(cr, 4);
            cairo_set_line_cap(cr, paint.cap);
            cairo_set_line_join(cr, paint.join);
            cairo_stroke_preserve(cr);
        }
        // cairo_save does not cover the path, so it is cleared to leave none in the caller's
        // context.
        cairo_new_path(cr);
    }
    cairo_restore(cr);
}

std::vector<std::uint8_t> QXSymbolShapes::coverage(int pixels) const {
    std::vector<std::uint8_t> out;
    if (pixels <= 0) return out;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    // cairo_create on a failed surface returns a context in an error state, so this one check
    // covers both, for instance a size cairo can't allocate.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return out;
    // Opaque black on a surface that starts transparent makes each pixel's alpha the coverage
    // itself. Overlapping shapes add up as paint does: a half over a half gives three quarters.
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
    draw(cr.get(), pixels);
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Widened before the multiplication, so that a large square does not overflow int.
    out.resize(static_cast<size_t>(pixels) * pixels);
    for (int row = 0; row < pixels; ++row) {
        // Rows are stepped by cairo's stride, which may be wider than the pixels themselves. Each
        // pixel is one native 32-bit word with alpha in its top byte, so the shift works in either
        // byte order: 0x80000000 gives 128.
        const auto* line = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(row) * stride);
        for (int col = 0; col < pixels; ++col) out[static_cast<size_t>(row) * pixels + col] = line[col] >> 24;
    }
    return out;
}

}  // namespace qx
