#include "MediaShell/RoundedPicture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include <gdk/gdk.h>

namespace orlen {

namespace {

// Rounds the corners of premultiplied pixels in place: every channel of a
// pixel scaled by its coverage.
void roundCorners(std::uint8_t* pixels, int stride, int width, int height, double radius) {
    const int reach = std::min({int(std::ceil(radius)), width, height});
    for (int y = 0; y < height; ++y) {
        if (y >= reach && y < height - reach) continue;
        for (int x = 0; x < width; ++x) {
            if (x >= reach && x < width - reach) continue;
            const double c = RoundedPicture::coverage(x, y, width, height, radius);
            if (c >= 1) continue;
            std::uint8_t* p = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4;
            for (int k = 0; k < 4; ++k) p[k] = std::uint8_t(std::lround(p[k] * c));
        }
    }
}

GQuark surfaceQuark() {
    static const GQuark quark = g_quark_from_static_string("orlen-rounded-picture-surface");
    return quark;
}

cairo_user_data_key_t pixelsKey;

// A texture over `pixels` (GDK_MEMORY_DEFAULT: cairo's ARGB32), with an image
// surface over the same bytes attached. The surface holds its own reference
// on the bytes: cairo may still read them after the texture is gone (a
// recording that painted the surface copies it when the surface ends).
Glib::RefPtr<Gdk::Texture> textureOf(std::vector<std::uint8_t>&& pixels, int width, int height) {
    auto* held = new std::vector<std::uint8_t>(std::move(pixels));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
                                               held);
    const int stride = width * 4;
    GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, gsize(stride));
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) == stride) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(held->data(), CAIRO_FORMAT_ARGB32, width,
                                                                       height, stride);
        bool kept = false;
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            g_bytes_ref(bytes);
            kept = cairo_surface_set_user_data(surface, &pixelsKey, bytes, [](void* b) {
                       g_bytes_unref(static_cast<GBytes*>(b));
                   }) == CAIRO_STATUS_SUCCESS;
            if (!kept) g_bytes_unref(bytes);
        }
        if (kept)
            g_object_set_qdata_full(G_OBJECT(texture), surfaceQuark(), surface,
                                    [](gpointer s) { cairo_surface_destroy(static_cast<cairo_surface_t*>(s)); });
        else
            cairo_surface_destroy(surface);
    }
    g_bytes_unref(bytes);
    return Glib::wrap(texture);
}

}  // namespace

double RoundedPicture::coverage(int x, int y, int width, int height, double radius) {
    const double r = std::clamp(radius, 0.0, std::min(width, height) / 2.0);
    // The pixel's centre, and the centre of the corner's circle nearest it.
    const double px = x + 0.5, py = y + 0.5;
    const double cx = std::clamp(px, r, width - r), cy = std::clamp(py, r, height - r);
    const double dx = px - cx, dy = py - cy;
    if (dx == 0 || dy == 0) return px >= 0 && py >= 0 && px <= width && py <= height ? 1 : 0;
    return std::clamp(r - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
}

Glib::RefPtr<Gdk::Texture> RoundedPicture::cover(const Glib::RefPtr<Gdk::Pixbuf>& picture, int width, int height,
                                                 double radius) {
    if (!picture || width <= 0 || height <= 0 || picture->get_bits_per_sample() != 8) return {};
    const int tw = picture->get_width(), th = picture->get_height();
    const int channels = picture->get_n_channels();
    if (channels != 3 && channels != 4) return {};
    // Covering without scaling: the picture matches one side and is at least
    // as large the other way.
    const bool fits = (tw == width && th >= height) || (th == height && tw >= width);
    if (!fits) return {};
    const guint8* src = picture->get_pixels();
    const std::size_t srcStride = std::size_t(picture->get_rowstride());
    const int left = (tw - width) / 2, top = (th - height) / 2;
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height) * 4);
    std::uint8_t* o = out.data();
    for (int y = 0; y < height; ++y) {
        const guint8* p = src + std::size_t(y + top) * srcStride + std::size_t(left) * std::size_t(channels);
        for (int x = 0; x < width; ++x, p += channels, o += 4) {
            const unsigned a = channels == 4 ? p[3] : 255;
            const auto pre = [a](unsigned v) { return std::uint8_t((v * a + 127) / 255); };
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
            o[0] = pre(p[2]), o[1] = pre(p[1]), o[2] = pre(p[0]), o[3] = std::uint8_t(a);
#else
            o[0] = std::uint8_t(a), o[1] = pre(p[0]), o[2] = pre(p[1]), o[3] = pre(p[2]);
#endif
        }
    }
    roundCorners(out.data(), width * 4, width, height, radius);
    return textureOf(std::move(out), width, height);
}

Glib::RefPtr<Gdk::Texture> RoundedPicture::card(int width, int height, double radius, const RGB& color) {
    if (width <= 0 || height <= 0) return {};
    // Every card of one size and colour is the same picture: the last few are kept.
    using Key = std::tuple<int, int, double, double, double, double>;
    static std::map<Key, Glib::RefPtr<Gdk::Texture>> made;
    const Key key{width, height, radius, color.r, color.g, color.b};
    if (auto it = made.find(key); it != made.end()) return it->second;
    // GDK_MEMORY_DEFAULT is cairo's ARGB32 (B, G, R, A in memory on a
    // little-endian machine), premultiplied; the card is opaque before rounding.
    const auto channel = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
    const std::uint8_t bgra[4] = {channel(color.b), channel(color.g), channel(color.r), 255};
#else
    const std::uint8_t bgra[4] = {255, channel(color.r), channel(color.g), channel(color.b)};
#endif
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < out.size(); i += 4) std::copy_n(bgra, 4, out.data() + i);
    roundCorners(out.data(), width * 4, width, height, radius);
    if (made.size() >= 16) made.clear();
    return made[key] = textureOf(std::move(out), width, height);
}

cairo_surface_t* RoundedPicture::surfaceOf(const Glib::RefPtr<Gdk::Texture>& texture) {
    if (!texture) return nullptr;
    return static_cast<cairo_surface_t*>(g_object_get_qdata(G_OBJECT(texture->gobj()), surfaceQuark()));
}

}  // namespace orlen
