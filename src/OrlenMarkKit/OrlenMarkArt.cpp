/*
 * Turns the stroke tables into cairo drawing and keeps finished pictures as GDK textures. paint()
 * fits the artboard box to the view, maps the play-role bounds by the same fit, then strokes the
 * paths in table order with the source that shading() picks. snapshot() builds a key from the mark
 * and its size, looks it up in a cache shared by the process, and calls paint() on an image
 * surface only on a miss. The cache's methods take no lock themselves, so the caller holds its
 * mutex around them.
 */
#include "OrlenMarkKit/OrlenMarkArt.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace orlen {

using qx::QXColor;
using qx::QXPath;
using qx::QXPoint;
using qx::QXRect;

namespace {

// The smallest rectangle holding the path's geometry: its end points and the
// extreme points of its curves, not their control points.
QXRect geometricBounds(const QXPath& path) {
    // Starts inside out, so the first point taken sets all four sides; if no point is taken, x0
    // stays above x1 and the result is an empty rectangle.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto take = [&](QXPoint p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    };
    QXPoint at{}, figureStart{};
    for (const auto& e : path.elements()) {
        switch (e.op) {
            case QXPath::Op::move:
                figureStart = at = e.p[0];
                take(at);
                break;
            case QXPath::Op::line:
                at = e.p[0];
                take(at);
                break;
            case QXPath::Op::close:
                at = figureStart;
                break;
            case QXPath::Op::curve: {
                // The curve starts where the previous element ended, which is why every case keeps
                // `at` current, close included.
                const QXPoint p0 = at, p1 = e.p[0], p2 = e.p[1], p3 = e.p[2];
                take(p3);
                auto point = [&](double t) {
                    const double u = 1 - t;
                    return QXPoint{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                   u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
                };
                // Where a coordinate's derivative is zero:
                // (A - 2B + C) t² + 2 (B - A) t + A = 0, A, B, C the control legs.
                auto extremes = [&](double a0, double a1, double a2, double a3) {
                    const double A = a1 - a0, B = a2 - a1, C = a3 - a2;
                    const double qa = A - 2 * B + C, qb = 2 * (B - A), qc = A;
                    auto consider = [&](double t) {
                        // The ends are already covered by this and the previous element, so only
                        // roots strictly inside the curve count.
                        if (t > 0 && t < 1) take(point(t));
                    };
                    // A quadratic raised to a cubic has qa of zero up to rounding, so dividing by
                    // it would fail. For the play triangle's tip, x runs 661.1 to 661.1 with
                    // control 666: A = 3.267, B = 0, C = -3.267, so qb = -6.533, t = 0.5 and x =
                    // 663.55.
                    if (std::fabs(qa) < 1e-12) {
                        if (std::fabs(qb) > 1e-12) consider(-qc / qb);
                        return;
                    }
                    const double disc = qb * qb - 4 * qa * qc;
                    if (disc < 0) return;
                    const double root = std::sqrt(disc);
                    consider((-qb + root) / (2 * qa));
                    consider((-qb - root) / (2 * qa));
                };
                extremes(p0.x, p1.x, p2.x, p3.x);
                extremes(p0.y, p1.y, p2.y, p3.y);
                at = p3;
                break;
            }
        }
    }
    if (x0 > x1) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// The path mapped through the fit, as cairo's current path.
void addMapped(cairo_t* cr, const QXPath& path, const OrlenMarkArt::Fit& fit) {
    cairo_new_path(cr);
    for (const auto& e : path.elements()) {
        switch (e.op) {
            case QXPath::Op::move: {
                QXPoint p = fit.map(e.p[0]);
                cairo_move_to(cr, p.x, p.y);
                break;
            }
            case QXPath::Op::line: {
                QXPoint p = fit.map(e.p[0]);
                cairo_line_to(cr, p.x, p.y);
                break;
            }
            case QXPath::Op::curve: {
                QXPoint a = fit.map(e.p[0]), b = fit.map(e.p[1]), c = fit.map(e.p[2]);
                cairo_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
                break;
            }
            case QXPath::Op::close:
                cairo_close_path(cr);
                break;
        }
    }
}

void setSource(cairo_t* cr, const OrlenShading& shading) {
    if (!shading.isGradient()) {
        const QXColor c = shading.colors.empty() ? QXColor::clear() : shading.colors.front();
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        return;
    }
    // cairo takes its own reference to the source, so the pattern may be released when this
    // function returns.
    auto pattern = shading.pattern();
    cairo_set_source(cr, pattern.get());
}

// The play-role threads' bounds in artboard units, computed once.
const QXRect& playBoundsInArtboard() {
    static const QXRect bounds = [] {
        // Empty until the first thread is met, so the union does not start from a rectangle at the
        // origin. With the present tables the result is x 251 to 663.55 and y 266 to 519.
        std::optional<QXRect> out;
        for (const auto& s : OrlenMarkPaths::strokes()) {
            if (s.halo || !OrlenMarkArt::isPlayRole(s.role)) continue;
            QXRect b = geometricBounds(s.path);
            out = out ? out->unite(b) : b;
        }
        return out.value_or(QXRect{});
    }();
    return bounds;
}

// Drawn marks by what was drawn and at what size, so a view that redraws
// unchanged reuses its picture.
class TextureCache {
public:
    // Returns a borrowed pointer, or null on a miss. A hit moves the key to the front of the list;
    // splice keeps the stored iterators valid.
    GdkTexture* find(const std::string& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second.second);
        return it->second.first;
    }
    // Takes over one reference to the texture. The key must not be present yet, or the list would
    // gain an entry that the map does not point to.
    void insert(const std::string& key, GdkTexture* texture) {
        if (map_.size() >= kCapacity) {
            // `oldest` refers to the string inside the list node, so the map entry has to go
            // before pop_back() destroys it.
            auto& oldest = order_.back();
            g_object_unref(map_[oldest].first);
            map_.erase(oldest);
            order_.pop_back();
        }
        order_.push_front(key);
        map_.emplace(key, std::pair{texture, order_.begin()});
    }
    std::mutex mutex;

private:
    static constexpr size_t kCapacity = 48;
    std::list<std::string> order_;
    std::unordered_map<std::string, std::pair<GdkTexture*, std::list<std::string>::iterator>> map_;
};

TextureCache& textures() {
    // Allocated once and never deleted, so no destructor runs at exit while something may still be
    // drawing.
    static TextureCache* cache = new TextureCache();
    return *cache;
}

// Only for types whose bytes are their whole value; a type holding a pointer would put an address
// in the key, not its content.
template <class T>
void appendBytes(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Holds everything paint() depends on, so a new field that changes the drawing must be added here
// too. The fixed-size parts come first and the palette name last, so its varying length cannot
// blur the border between two fields.
std::string cacheKey(const OrlenMarkArt& art, int pw, int ph, double w, double h) {
    std::string key;
    appendBytes(key, art.variant);
    appendBytes(key, art.color);
    appendBytes(key, art.ground);
    // Case values index a table from 0, so -1 is free to mean that no play colour is set.
    int play = art.playColor ? static_cast<int>(art.playColor->value()) : -1;
    appendBytes(key, play);
    appendBytes(key, pw);
    appendBytes(key, ph);
    appendBytes(key, w);
    appendBytes(key, h);
    key += art.palette;
    return key;
}

}  // namespace

// ---------------------------------------------------------------------------

std::optional<OrlenMarkArt::Variant> OrlenMarkArt::variantFromRaw(std::string_view raw) {
    if (raw == "icon") return Variant::icon;
    if (raw == "lockup") return Variant::lockup;
    return std::nullopt;
}

std::string_view OrlenMarkArt::rawValue(Variant v) { return v == Variant::icon ? "icon" : "lockup"; }

QXRect OrlenMarkArt::box(Variant v) {
    return v == Variant::icon ? OrlenMarkPaths::bounds : OrlenMarkPaths::lockupBounds;
}

double OrlenMarkArt::aspectRatio(Variant v) {
    const QXRect b = box(v);
    return b.width / b.height;
}

bool OrlenMarkArt::isPlayRole(std::string_view role) { return role == "play" || role == "vT"; }

QXColor OrlenMarkArt::threadColor(std::string_view role) const {
    // An unknown palette name and a role missing from a known palette both end at `color`.
    if (const OrlenMarkPalette* table = OrlenMarkPaths::palette(palette)) {
        if (auto it = table->find(role); it != table->end()) return QXColor::hex(it->second);
        if (role.starts_with("word"))
            if (auto it = table->find(std::string_view("word")); it != table->end()) return QXColor::hex(it->second);
    }
    return color;
}

// Takes the tighter of the two ratios and splits the spare room evenly. The icon (555 × 462 at
// 234, 193) in 1110 × 1000 gives scale min(2.16, 2) = 2, dx = 0 - 468 and dy = 38 - 386 = -348, so
// its top left corner lands at (0, 38).
OrlenMarkArt::Fit OrlenMarkArt::fit(double width, double height) const {
    const QXRect b = box(variant);
    const double s = std::min(height / b.height, width / b.width);
    return {s, (width - b.width * s) / 2 - b.minX() * s, (height - b.height * s) / 2 - b.minY() * s};
}

QXRect OrlenMarkArt::playRect(const Fit& f) const { return f.map(playBoundsInArtboard()); }

OrlenShading OrlenMarkArt::shading(const OrlenMarkStroke& stroke, const QXRect& play) const {
    // Tested before the role, because the play thread has halos of its own that must take the
    // ground colour and not the play colour.
    if (stroke.halo) return OrlenShading::solid(ground);
    if (playColor && isPlayRole(stroke.role)) return playColor->style(play);
    return OrlenShading::solid(threadColor(stroke.role));
}

QXColor OrlenMarkArt::letterColor(size_t index) const {
    const auto& words = OrlenMarkPaths::wordStrokes();
    // A play colour without letter colours, or with too few of them, leaves the letter to the
    // palette.
    if (playColor)
        if (auto letters = playColor->letterColors(); letters && index < letters->size()) return (*letters)[index];
    return threadColor(index < words.size() ? std::string_view(words[index].role) : std::string_view("word"));
}

void OrlenMarkArt::paint(cairo_t* cr, double width, double height) const {
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // sizes.
    if (!(width > 0) || !(height > 0)) return;
    const Fit f = fit(width, height);
    if (!(f.scale > 0)) return;
    const QXRect play = playRect(f);

    cairo_save(cr);
    // The context comes from the caller and may carry other stroke settings, so the ones the mark
    // relies on are set here and undone by the restore at the end.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, 10);
    cairo_set_dash(cr, nullptr, 0, 0);
    for (const auto& stroke : OrlenMarkPaths::strokes()) {
        addMapped(cr, stroke.path, f);
        setSource(cr, shading(stroke, play));
        // The fit is applied to the points and not to cairo's matrix, so the width has to be
        // scaled by hand: 27 at scale 2 is 54.
        cairo_set_line_width(cr, stroke.width * f.scale);
        cairo_stroke(cr);
    }

    if (variant == Variant::lockup) {
        // The word in a layer of its own, clipped to the cap height.
        const QXRect clip = f.map(OrlenMarkPaths::wordClip);
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        // Clipping before the group is opened confines the whole layer; the nested restore lifts
        // the clip again.
        cairo_clip(cr);
        cairo_push_group(cr);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        // The N's joins have a miter ratio of about 3, well under 8, so they stay pointed and the
        // clip cuts them level with the cap height.
        cairo_set_miter_limit(cr, 8);
        const auto& words = OrlenMarkPaths::wordStrokes();
        for (size_t i = 0; i < words.size(); ++i) {
            addMapped(cr, words[i].path, f);
            const QXColor c = letterColor(i);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
            cairo_set_line_width(cr, words[i].width * f.scale);
            cairo_stroke(cr);
        }
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

void OrlenMarkArt::snapshot(Gtk::Snapshot& s, const QXRect& area, double pixelScale) const {
    if (area.empty() || !(pixelScale > 0)) return;
    // The small subtraction absorbs rounding noise: 100 × 1.1 comes out just above 110 and would
    // otherwise round up to 111 pixels.
    const int pw = static_cast<int>(std::ceil(area.width * pixelScale - 1e-9));
    const int ph = static_cast<int>(std::ceil(area.height * pixelScale - 1e-9));
    if (pw <= 0 || ph <= 0) return;
    const std::string key = cacheKey(*this, pw, ph, area.width, area.height);

    auto& cache = textures();
    GdkTexture* texture = nullptr;
    {
        std::lock_guard lock(cache.mutex);
        texture = cache.find(key);
        // Taken while the lock is held, since an insert from another thread could evict the
        // texture and drop the cache's reference.
        if (texture) g_object_ref(texture);
    }
    if (!texture) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(surface);
        // paint() works in view units, so the surface's matrix carries the pixel density.
        cairo_scale(cr, pixelScale, pixelScale);
        paint(cr, area.width, area.height);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // g_bytes_new copies the pixels, so the surface can be destroyed below. The flush before
        // it makes sure that cairo's drawing has reached the memory.
        GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * ph);
        texture = gdk_memory_texture_new(pw, ph, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
        g_bytes_unref(bytes);
        cairo_surface_destroy(surface);
        std::lock_guard lock(cache.mutex);
        // Drawing happens outside the lock, so another thread may have stored the same key
        // meanwhile; its texture then stays, and this one serves the current frame only.
        if (!cache.find(key)) {
            // One reference goes to the cache, the other is released at the end of the function.
            g_object_ref(texture);
            cache.insert(key, texture);
        }
    }
    // Sized from the whole pixel counts, not from the area, to keep texture pixels square on the
    // display's: a width of 10.3 at scale 2 needs 21 pixels and is placed 10.5 wide.
    graphene_rect_t bounds;
    graphene_rect_init(&bounds, static_cast<float>(area.x), static_cast<float>(area.y),
                       static_cast<float>(pw / pixelScale), static_cast<float>(ph / pixelScale));
    gtk_snapshot_append_texture(s.gobj(), texture, &bounds);
    g_object_unref(texture);
}

}  // namespace orlen
