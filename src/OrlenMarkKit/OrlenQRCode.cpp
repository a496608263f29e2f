#include "OrlenMarkKit/OrlenQRCode.hpp"

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/snapshot.h>
#include <qrencode.h>

#include "OrlenMarkKit/OrlenMarkArt.hpp"
#include "QXMenuKit/QXPaint.hpp"

namespace orlen {

using qx::QXColor;
using qx::QXRect;

namespace {

struct QRcodeFree {
    void operator()(QRcode* c) const { QRcode_free(c); }
};

std::shared_ptr<const OrlenQRModules> encode(const std::string& text) {
    if (text.empty()) return nullptr;
    std::unique_ptr<QRcode, QRcodeFree> code(QRcode_encodeData(static_cast<int>(text.size()),
                                                                reinterpret_cast<const unsigned char*>(text.data()),
                                                                0, QR_ECLEVEL_H));
    if (!code || code->width <= 0) return nullptr;
    auto out = std::make_shared<OrlenQRModules>();
    out->size = code->width;
    const size_t count = static_cast<size_t>(code->width) * code->width;
    out->dark.resize(count);
    for (size_t i = 0; i < count; ++i) out->dark[i] = (code->data[i] & 1) != 0;
    return out;
}

std::uint8_t byte(double component) { return static_cast<std::uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255)); }

Glib::RefPtr<Gdk::Texture> render(const OrlenQRModules& m, int scale) {
    const int side = m.size * scale;
    const std::uint8_t inkRGB[3] = {byte(OrlenQRCode::ink.r), byte(OrlenQRCode::ink.g), byte(OrlenQRCode::ink.b)};
    std::vector<std::uint8_t> rgb(static_cast<size_t>(side) * side * 3, 0xFF);
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x) {
            if (!m.at(x, y)) continue;
            for (int py = y * scale; py < (y + 1) * scale; ++py) {
                std::uint8_t* row = &rgb[(static_cast<size_t>(py) * side + static_cast<size_t>(x) * scale) * 3];
                for (int px = 0; px < scale; ++px) std::copy(inkRGB, inkRGB + 3, row + px * 3);
            }
        }
    GBytes* bytes = g_bytes_new(rgb.data(), rgb.size());
    GdkTexture* texture = gdk_memory_texture_new(side, side, GDK_MEMORY_R8G8B8, bytes, static_cast<gsize>(side) * 3);
    g_bytes_unref(bytes);
    Gtk::init_gtkmm_internals();  // so the texture wraps as a Gdk::Texture before any window exists
    return Glib::wrap(texture);
}

// Codes (and their images at each scale asked for) by text, the most
// recently used kept.
class CodeCache {
public:
    struct Entry {
        std::shared_ptr<const OrlenQRModules> modules;
        std::map<int, Glib::RefPtr<Gdk::Texture>> images;
    };

    std::shared_ptr<const OrlenQRModules> modules(const std::string& text) {
        {
            std::lock_guard lock(mutex_);
            if (Entry* e = find(text)) return e->modules;
        }
        auto made = encode(text);  // outside the lock: encoding is the slow part
        if (!made) return nullptr;
        std::lock_guard lock(mutex_);
        if (Entry* e = find(text)) return e->modules;
        insert(text, made);
        return made;
    }

    Glib::RefPtr<Gdk::Texture> image(const std::string& text, int scale) {
        auto m = modules(text);
        if (!m) return {};
        {
            std::lock_guard lock(mutex_);
            if (Entry* e = find(text))
                if (auto it = e->images.find(scale); it != e->images.end()) return it->second;
        }
        auto texture = render(*m, scale);
        std::lock_guard lock(mutex_);
        Entry* e = find(text);
        if (!e) e = &insert(text, m);
        if (e->images.size() >= kImagesPerText) e->images.clear();
        e->images.emplace(scale, texture);
        return texture;
    }

private:
    static constexpr size_t kTexts = 16;
    static constexpr size_t kImagesPerText = 4;

    Entry* find(const std::string& text) {
        auto it = map_.find(text);
        if (it == map_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second.second);
        return &it->second.first;
    }
    Entry& insert(const std::string& text, std::shared_ptr<const OrlenQRModules> m) {
        if (map_.size() >= kTexts) {
            map_.erase(order_.back());
            order_.pop_back();
        }
        order_.push_front(text);
        auto [it, _] = map_.emplace(text, std::pair{Entry{std::move(m), {}}, order_.begin()});
        return it->second.first;
    }

    std::mutex mutex_;
    std::list<std::string> order_;
    std::unordered_map<std::string, std::pair<Entry, std::list<std::string>::iterator>> map_;
};

CodeCache& cache() {
    static CodeCache* c = new CodeCache();
    return *c;
}

void fillPixels(Gtk::Snapshot& s, double x, double y, double w, double h, double pixelScale, QXColor color) {
    const GdkRGBA c{static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
                    static_cast<float>(color.a)};
    graphene_rect_t r;
    graphene_rect_init(&r, static_cast<float>(x / pixelScale), static_cast<float>(y / pixelScale),
                       static_cast<float>(w / pixelScale), static_cast<float>(h / pixelScale));
    gtk_snapshot_append_color(s.gobj(), &c, &r);
}

}  // namespace

// ---------------------------------------------------------------------------

OrlenQRCode::OrlenQRCode(std::string text, double markFraction)
    : Glib::ObjectBase("OrlenQRCode"), text_(std::move(text)), markFraction_(clampFraction(markFraction)) {
    set_focusable(false);
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Pairing code, as a QR code", -1);
}

void OrlenQRCode::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    queue_draw();
}

void OrlenQRCode::setMarkFraction(double fraction) {
    fraction = clampFraction(fraction);
    if (fraction == markFraction_) return;
    markFraction_ = fraction;
    queue_draw();
}

double OrlenQRCode::clampFraction(double fraction) {
    if (!(fraction > 0)) return 0;  // negative or not a number
    return std::min(fraction, maxMarkFraction);
}

std::shared_ptr<const OrlenQRModules> OrlenQRCode::modules(const std::string& text) { return cache().modules(text); }

Glib::RefPtr<Gdk::Texture> OrlenQRCode::image(const std::string& text, int scale) {
    if (scale < 1) return {};
    return cache().image(text, scale);
}

void OrlenQRCode::draw(Gtk::Snapshot& s, const std::string& text, double markFraction, double width, double height,
                       double pixelScale) {
    if (!(width > 0) || !(height > 0) || !(pixelScale > 0)) return;
    const double side = std::min(width, height);
    const double cx = width / 2, cy = height / 2;
    // What the badge is measured against: the square, or the code with its
    // margin where whole pixels per module leave it smaller than the square.
    double badgeBase = side;

    if (auto m = modules(text)) {
        // The square, in whole device pixels, centred; the code with its
        // margin in whole pixels per module, centred in the square.
        const double sidePx = std::floor(side * pixelScale);
        const double x0 = std::round((width * pixelScale - sidePx) / 2);
        const double y0 = std::round((height * pixelScale - sidePx) / 2);
        const int span = m->size + 2 * quietZone;
        const double module = std::max(1.0, std::floor(sidePx / span));
        const double codeX = x0 + std::floor((sidePx - module * span) / 2) + module * quietZone;
        const double codeY = y0 + std::floor((sidePx - module * span) / 2) + module * quietZone;
        badgeBase = std::min(side, module * span / pixelScale);

        graphene_rect_t clip;
        graphene_rect_init(&clip, static_cast<float>(x0 / pixelScale), static_cast<float>(y0 / pixelScale),
                           static_cast<float>(sidePx / pixelScale), static_cast<float>(sidePx / pixelScale));
        gtk_snapshot_push_clip(s.gobj(), &clip);
        fillPixels(s, x0, y0, sidePx, sidePx, pixelScale, paper);
        // A rectangle per run of dark modules in a row.
        for (int y = 0; y < m->size; ++y) {
            int x = 0;
            while (x < m->size) {
                if (!m->at(x, y)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < m->size && m->at(end, y)) ++end;
                fillPixels(s, codeX + x * module, codeY + y * module, (end - x) * module, module, pixelScale, ink);
                x = end;
            }
        }
        gtk_snapshot_pop(s.gobj());
    } else {
        qx::QXPaint::text(s, failureText, qx::QXFont::system(12), QXRect{cx - side / 2, cy - side / 2, side, side},
                          ink, qx::QXTextAlign::center);
    }

    // The badge, drawn whether or not the code could be. Measured against
    // the square, it would hide up to half of a code drawn at one or two
    // pixels per module in a square just short of the next whole size, more
    // than the code's error correction restores.
    const double badge = badgeBase * clampFraction(markFraction);
    if (badge > 0) {
        const QXRect box{cx - badge / 2, cy - badge / 2, badge, badge};
        qx::QXPaint::roundedFill(s, box, badge * 0.22, paper);
        OrlenMarkArt mark{OrlenMarkArt::Variant::icon, ink, paper, "V5-ember", std::nullopt};
        mark.snapshot(s, box.outset(-badge * 0.1), pixelScale);
    }
}

void OrlenQRCode::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    draw(*snapshot, text_, markFraction_, get_width(), get_height(), get_scale_factor());
}

}  // namespace orlen
