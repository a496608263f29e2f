#include "QXMenuKit/QXPath.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <cairo.h>

namespace qx {

namespace {

// How far the continuous corner blends into its edges (0 gives a plain arc).
constexpr double kCornerSmoothing = 0.6;

QXPoint add(QXPoint a, QXPoint d, double k) { return {a.x + d.x * k, a.y + d.y * k}; }

}  // namespace

QXRect QXRect::unite(const QXRect& o) const {
    double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

QXRect QXRect::aspectFilled(double contentWidth, double contentHeight) const {
    if (!(contentWidth > 0) || !(contentHeight > 0)) return *this;
    const double k = std::max(width / contentWidth, height / contentHeight);
    const double w = contentWidth * k, h = contentHeight * k;
    return {x + (width - w) / 2, y + (height - h) / 2, w, h};
}

void QXPath::moveTo(QXPoint p) {
    elements_.push_back({Op::move, {p, {}, {}}});
    current_ = p;
}

void QXPath::lineTo(QXPoint p) {
    elements_.push_back({Op::line, {p, {}, {}}});
    current_ = p;
}

void QXPath::curveTo(QXPoint c1, QXPoint c2, QXPoint end) {
    elements_.push_back({Op::curve, {c1, c2, end}});
    current_ = end;
}

void QXPath::close() {
    elements_.push_back({Op::close, {}});
    // The current point returns to the figure's first point.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
        if (it->op == Op::move) {
            current_ = it->p[0];
            break;
        }
}

void QXPath::arc(QXPoint c, double r, double from, double to) {
    QXPoint first{c.x + r * std::cos(from), c.y + r * std::sin(from)};
    if (elements_.empty())
        moveTo(first);
    else if (std::hypot(current_.x - first.x, current_.y - first.y) > 1e-9)
        lineTo(first);
    double span = to - from;
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(span) / (std::numbers::pi / 2) - 1e-9)));
    double step = span / segments;
    double k = 4.0 / 3.0 * std::tan(step / 4) * r;
    for (int i = 0; i < segments; ++i) {
        double a0 = from + step * i, a1 = a0 + step;
        QXPoint p0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
        QXPoint p3{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
        QXPoint t0{-std::sin(a0), std::cos(a0)}, t1{-std::sin(a1), std::cos(a1)};
        curveTo(add(p0, t0, k), add(p3, t1, -k), p3);
    }
}

void QXPath::addEllipse(const QXRect& r) {
    constexpr double kappa = 0.5522847498307936;
    double rx = r.width / 2, ry = r.height / 2, cx = r.midX(), cy = r.midY();
    moveTo({cx, r.minY()});
    curveTo({cx + kappa * rx, r.minY()}, {r.maxX(), cy - kappa * ry}, {r.maxX(), cy});
    curveTo({r.maxX(), cy + kappa * ry}, {cx + kappa * rx, r.maxY()}, {cx, r.maxY()});
    curveTo({cx - kappa * rx, r.maxY()}, {r.minX(), cy + kappa * ry}, {r.minX(), cy});
    curveTo({r.minX(), cy - kappa * ry}, {cx - kappa * rx, r.minY()}, {cx, r.minY()});
    close();
}

namespace {

// One corner's measures: how far it reaches along each edge (p) and the parts
// of its curve (see addRoundedRect).
struct Corner {
    double r = 0, p = 0, a = 0, b = 0, c = 0, d = 0, arcLength = 0, arcAngle = 0;
};

Corner cornerFor(double radius, double budget, bool continuous) {
    Corner k;
    double r = std::clamp(radius, 0.0, std::max(0.0, budget));
    double smoothing = continuous ? kCornerSmoothing : 0.0;
    if (r > 0 && (1 + smoothing) * r > budget) smoothing = std::max(0.0, budget / r - 1);
    k.r = r;
    k.p = (1 + smoothing) * r;
    if (r <= 0) return k;
    double arcDegrees = 90 * (1 - smoothing);
    k.arcAngle = arcDegrees * std::numbers::pi / 180;
    k.arcLength = std::sin(k.arcAngle / 2) * r * std::sqrt(2.0);
    double alpha = (90 - arcDegrees) / 2 * std::numbers::pi / 180;
    double p3p4 = r * std::tan(alpha / 2);
    double beta = 45 * smoothing * std::numbers::pi / 180;
    k.c = p3p4 * std::cos(beta);
    k.d = k.c * std::tan(beta);
    k.b = (k.p - k.arcLength - k.c - k.d) / 3;
    k.a = 2 * k.b;
    return k;
}

}  // namespace

void QXPath::addRoundedRect(const QXRect& rect, const QXCorners& radii, bool continuous) {
    if (rect.empty()) return;
    double budget = std::min(rect.width, rect.height) / 2;
    // Corners clockwise from the top-right: the corner point, the direction
    // arriving along its first edge, and the direction leaving along its second.
    struct Place {
        QXPoint at;
        QXPoint in;
        QXPoint out;
        double radius;
    };
    const Place corners[4] = {
        {{rect.maxX(), rect.minY()}, {1, 0}, {0, 1}, radii.topRight},
        {{rect.maxX(), rect.maxY()}, {0, 1}, {-1, 0}, radii.bottomRight},
        {{rect.minX(), rect.maxY()}, {-1, 0}, {0, -1}, radii.bottomLeft},
        {{rect.minX(), rect.minY()}, {0, -1}, {1, 0}, radii.topLeft},
    };
    Corner topLeft = cornerFor(radii.topLeft, budget, continuous);
    moveTo({rect.minX() + topLeft.p, rect.minY()});
    for (const Place& s : corners) {
        Corner k = cornerFor(s.radius, budget, continuous);
        QXPoint start = add(s.at, s.in, -k.p);
        lineTo(start);
        if (k.r <= 0) continue;
        // Curve in from the edge, a circular arc, and the mirrored curve out.
        QXPoint e1 = add(add(start, s.in, k.a + k.b + k.c), s.out, k.d);
        if (k.p > k.arcLength + 1e-12)
            curveTo(add(start, s.in, k.a), add(start, s.in, k.a + k.b), e1);
        QXPoint centre = add(add(s.at, s.in, -k.r), s.out, k.r);
        double mid = std::atan2(s.at.y - centre.y, s.at.x - centre.x);
        arc(centre, k.r, mid - k.arcAngle / 2, mid + k.arcAngle / 2);
        QXPoint e2 = current_;
        QXPoint base = add(e2, s.in, k.d);
        if (k.p > k.arcLength + 1e-12)
            curveTo(add(base, s.out, k.c), add(base, s.out, k.b + k.c), add(s.at, s.out, k.p));
    }
    close();
}

QXPath QXPath::rotated(double radians, QXPoint pivot) const {
    double cs = std::cos(radians), sn = std::sin(radians);
    auto turn = [&](QXPoint p) {
        double dx = p.x - pivot.x, dy = p.y - pivot.y;
        return QXPoint{pivot.x + dx * cs - dy * sn, pivot.y + dx * sn + dy * cs};
    };
    QXPath out = *this;
    for (auto& e : out.elements_)
        for (auto& p : e.p) p = turn(p);
    out.current_ = turn(current_);
    return out;
}

QXRect QXPath::bounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& e : elements_) {
        int n = e.op == Op::curve ? 3 : (e.op == Op::close ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            const QXPoint& p = e.p[i];
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

QXPoint QXPath::start() const { return elements_.empty() ? QXPoint{} : elements_.front().p[0]; }

void QXPath::addTo(cairo_t* cr) const {
    cairo_new_path(cr);
    for (const auto& e : elements_) {
        switch (e.op) {
            case Op::move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
            case Op::line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
            case Op::curve:
                cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                break;
            case Op::close: cairo_close_path(cr); break;
        }
    }
}

}  // namespace qx
