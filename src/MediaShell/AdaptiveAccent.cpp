/*
 * Picks an accent colour from artwork and adapts it to a background. The image bytes are decoded
 * to a small sample, flattened to premultiplied pixels, and counted in coarse colour buckets,
 * whose fullest one gives the average colour. The adjusting functions then go through hue,
 * saturation and brightness, changing the last two while keeping the hue. Pictures that are
 * unreadable, oversized or without usable colour give no result, so callers must handle an empty
 * value.
 */
#include "MediaShell/AdaptiveAccent.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/GObjectOwner.hpp"

namespace orlen {

namespace {

using LoaderRef = GObjectOwner<GdkPixbufLoader>;
using PixbufRef = GObjectOwner<GdkPixbuf>;

// What the loader's size-prepared handler decided.
struct Prepared {
    // Lives on the stack of sample() and is the handler's only way to report back, as the signal
    // returns nothing.
    bool refused = false;
};

// Runs inside a loader write, once the picture's size is known and before its pixels are decoded,
// which makes it the place to refuse or shrink.
void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* prepared = static_cast<Prepared*>(data);
    if (width <= 0 || height <= 0 || width > AdaptiveAccent::largestSide || height > AdaptiveAccent::largestSide) {
        prepared->refused = true;
        // A zero size makes every decoder stop before it allocates the
        // picture (a GIF decodes whole frames whatever size is asked).
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    const int longest = std::max(width, height);
    if (longest <= AdaptiveAccent::sampleSide) return;
    const double scale = static_cast<double>(AdaptiveAccent::sampleSide) / longest;
    // The shorter side is kept at one pixel or more, since a very long, thin picture would
    // otherwise round to zero.
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                               std::max(1, static_cast<int>(std::lround(height * scale))));
}

// A PNG without its end chunk or a JPEG without its end marker: the decoder
// would hand back the rows it had and leave the rest unwritten.
bool cutShort(std::string_view data) {
    // Looks for the marker's bytes anywhere in the data instead of walking the file's structure.
    // Other formats are not checked here and depend on the decoder's own errors.
    if (data.starts_with("\x89PNG\r\n\x1a\n")) return data.rfind("IEND") == std::string_view::npos;
    if (data.starts_with("\xFF\xD8\xFF")) return data.rfind("\xFF\xD9") == std::string_view::npos;
    return false;
}

// The decoded artwork at most `sampleSide` on its longest side, orientation
// applied; none when it cannot be read or was refused.
PixbufRef sample(std::string_view data) {
    if (data.empty() || cutShort(data)) return nullptr;
    LoaderRef loader(gdk_pixbuf_loader_new());
    Prepared prepared;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &prepared);
    constexpr std::size_t chunk = 64 * 1024;
    bool ok = true;
    // Feeding in chunks lets the loop stop soon after a refusal or a decoding error instead of
    // pushing the whole file through.
    for (std::size_t at = 0; at < data.size() && ok && !prepared.refused; at += chunk) {
        const std::size_t n = std::min(chunk, data.size() - at);
        GError* error = nullptr;
        ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(data.data() + at), n, &error);
        if (error) g_error_free(error);
    }
    GError* error = nullptr;
    // The loader must be closed before its last reference goes, even after a failed write. Closing
    // also reports data that ended too early, so its result counts as well.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    if (error) g_error_free(error);
    if (!ok || !closed || prepared.refused) return nullptr;
    // This pixbuf belongs to the loader and is not released here. The orientation call below
    // returns a reference of its own, which the owner object releases.
    GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!loaded) return nullptr;
    PixbufRef oriented(gdk_pixbuf_apply_embedded_orientation(loaded));
    if (!oriented) return nullptr;
    const int w = gdk_pixbuf_get_width(oriented.get()), h = gdk_pixbuf_get_height(oriented.get());
    if (w <= 0 || h <= 0) return nullptr;
    const int longest = std::max(w, h);
    if (longest <= AdaptiveAccent::sampleSide) return oriented;
    // A decoder that would not scale while loading.
    const double scale = static_cast<double>(AdaptiveAccent::sampleSide) / longest;
    return PixbufRef(gdk_pixbuf_scale_simple(oriented.get(), std::max(1, static_cast<int>(std::lround(w * scale))),
                                             std::max(1, static_cast<int>(std::lround(h * scale))),
                                             GDK_INTERP_BILINEAR));
}

// The pixels as premultiplied 8-bit RGBA drawn over transparent black.
std::vector<std::uint8_t> premultiplied(GdkPixbuf* pixbuf) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4, 0);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are found through the stride, because they may be padded beyond width times
            // channels.
            const guchar* p = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
            const unsigned a = alpha ? p[3] : 255u;
            std::uint8_t* q = out.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            // Adding 127 rounds the division to the nearest value: 200 at alpha 128 is 25727 /
            // 255, giving 100. Fully transparent pixels become black, which the colour count later
            // skips as too dark.
            for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
            q[3] = static_cast<std::uint8_t>(a);
        }
    return out;
}

}  // namespace

// Hue is a fraction of a full turn from 0 up to 1. The largest channel picks the third of the
// circle, and the difference of the other two gives the place within it.
AdaptiveAccent::HSB AdaptiveAccent::HSB::from(const RGB& c) {
    const double max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
    const double delta = max - min;
    double h = 0;
    if (delta != 0) {
        if (max == c.r)
            h = std::fmod((c.g - c.b) / delta, 6.0);
        else if (max == c.g)
            h = (c.b - c.r) / delta + 2;
        else
            h = (c.r - c.g) / delta + 4;
        h /= 6;
        // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5 / 6, about -0.083, and
        // wraps to 0.917.
        if (h < 0) h += 1;
    }
    // Black has no largest channel to divide by, so its saturation is set to zero. Greys keep hue
    // 0.
    return {h, max == 0 ? 0 : delta / max, max};
}

RGB AdaptiveAccent::HSB::rgb() const {
    const double x = 6 * h;
    const double floored = std::floor(x);
    // Out of range hues never come from `from`; they land in the last sector.
    const long sector = std::isfinite(floored) ? static_cast<long>(floored) % 6 : 5;
    const double f = x - floored;
    const double p = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
    switch (sector) {
        case 0: return RGB::components(b, t, p);
        case 1: return RGB::components(q, b, p);
        case 2: return RGB::components(p, b, t);
        case 3: return RGB::components(p, q, b);
        case 4: return RGB::components(t, p, b);
        default: return RGB::components(b, p, q);
    }
}

std::optional<RGB> AdaptiveAccent::dominant(std::string_view imageData) {
    PixbufRef pixbuf = sample(imageData);
    if (!pixbuf) return std::nullopt;
    const auto bytes = premultiplied(pixbuf.get());
    struct Bucket {
        long count = 0;
        double r = 0, g = 0, b = 0;
    };
    // Eight levels per channel make 512 buckets. Each also sums its exact colours, so the result
    // is an average and not the bucket's corner.
    std::array<Bucket, 512> buckets{};
    bool any = false;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        const double r = bytes[i] / 255.0, g = bytes[i + 1] / 255.0, b = bytes[i + 2] / 255.0;
        const double max = std::max({r, g, b}), min = std::min({r, g, b});
        // Near-black, near-white and nearly grey pixels are left out; otherwise borders and plain
        // backgrounds could outnumber the picture's real colours.
        if (max < 0.12 || min > 0.93 || max - min < 0.06) continue;
        // Each channel is cut to 0 through 7: (0.8, 0.3, 0.1) gives 5, 2 and 0, so key 336. White
        // would give 511, the last index.
        const int key = static_cast<int>(7 * r) * 64 + static_cast<int>(7 * g) * 8 + static_cast<int>(7 * b);
        Bucket& bucket = buckets[static_cast<std::size_t>(key)];
        ++bucket.count;
        bucket.r += r;
        bucket.g += g;
        bucket.b += b;
        any = true;
    }
    // Without this check an empty bucket would win and the average would divide by zero.
    if (!any) return std::nullopt;
    // On a tie the first bucket, the one with the lowest key, wins, so the same picture gives the
    // same colour each time.
    const Bucket& best =
        *std::max_element(buckets.begin(), buckets.end(), [](const Bucket& a, const Bucket& b) { return a.count < b.count; });
    const double n = static_cast<double>(best.count);
    return RGB::components(best.r / n, best.g / n, best.b / n);
}

RGB AdaptiveAccent::legible(const RGB& colour, const RGB& background, double minRatio, const RGB& fallback) {
    const HSB hsb = HSB::from(colour);
    const double saturation = std::min(hsb.s, 0.62);
    const bool dark = background.luminance() < 0.5;
    // The first try keeps the original brightness, apart from the limits below, and the last
    // shifts it by 0.72. The earliest candidate with enough contrast is returned, so the colour
    // moves no further than needed.
    for (int i = 0; i < 25; ++i) {
        const double step = 0.03 * i;
        // Brightens on dark backgrounds and darkens on light ones. The floor of 0.06 keeps the
        // darkest candidates from turning fully black.
        const double brightness = dark ? std::min(hsb.b + step, 1.0) : std::max(hsb.b - step, 0.06);
        const RGB candidate = HSB{hsb.h, saturation, brightness}.rgb();
        if (candidate.contrast(background) >= minRatio) return candidate;
    }
    return fallback;
}

RGB AdaptiveAccent::groundWash(const RGB& colour, const RGB& base) {
    const HSB hsb = HSB::from(colour);
    // The wash stays near its ground: brightness is at most 0.16 on a dark base and at least 0.94
    // on a light one. A colour of brightness 0.8 becomes 0.16 or 0.94.
    const double brightness = base.luminance() < 0.5 ? std::min(hsb.b, 0.16) : std::max(hsb.b, 0.94);
    return HSB{hsb.h, std::min(hsb.s, 0.35), brightness}.rgb();
}

}  // namespace orlen
