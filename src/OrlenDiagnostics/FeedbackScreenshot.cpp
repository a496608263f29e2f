/*
 * Turns a picture's bytes into a JPEG fit for upload, using gdk-pixbuf. prepare probes the size
 * and format first, hands back a JPEG already within both bounds, and otherwise decodes once and
 * encodes at falling size and quality until the budget is met or the attempts run out. Probing and
 * decoding share the same loader feed and size callback, which talk through a Sizing on the
 * caller's stack. Failures come back as missing values, and the GLib errors behind them are freed
 * on the spot.
 */
#include "OrlenDiagnostics/FeedbackScreenshot.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Platform/GObjectOwner.hpp"

namespace orlen {

namespace {

using LoaderRef = GObjectOwner<GdkPixbufLoader>;
using PixbufRef = GObjectOwner<GdkPixbuf>;

// Feeding in pieces lets a probe stop soon after the picture's header instead of pushing all the
// bytes through.
constexpr std::size_t chunk = 64 * 1024;

// Links a loader's size callback with the function that runs the loader; it must live as long as
// the loader is being fed.
struct Sizing {
    int width = 0;
    int height = 0;
    bool seen = false;
    // The long edge the decoder should deliver; 0: only look at the size.
    int edge = 0;
};

// Runs once the decoder knows the size, before pixels exist, so a large picture is decoded
// straight to the smaller size. With an edge of 100, 4000 x 10 becomes 100 x 1: the height rounds
// to 0 and is raised to 1, since a zero size would stop the decoding.
void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* sizing = static_cast<Sizing*>(data);
    sizing->width = width;
    sizing->height = height;
    sizing->seen = true;
    const int longest = std::max(width, height);
    if (sizing->edge <= 0 || width <= 0 || height <= 0) {
        // A zero size makes the decoders stop before they allocate pixels.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (longest <= sizing->edge) return;
    const double scale = static_cast<double>(sizing->edge) / longest;
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                               std::max(1, static_cast<int>(std::lround(height * scale))));
}

// Feeds `bytes` to `loader` until it refuses them or, when only the size is
// wanted, until the size is known. Closes it; true when the data went in whole.
bool feed(GdkPixbufLoader* loader, std::string_view bytes, const Sizing& sizing, bool sizeOnly) {
    bool ok = true;
    for (std::size_t at = 0; at < bytes.size() && ok; at += chunk) {
        if (sizeOnly && sizing.seen) break;
        GError* error = nullptr;
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at),
                                     std::min(chunk, bytes.size() - at), &error);
        if (error) g_error_free(error);
    }
    GError* error = nullptr;
    // The loader has to be closed before it is released, even after a refused write. Both results
    // count, so a close that succeeds cannot hide the refusal.
    const bool closed = gdk_pixbuf_loader_close(loader, &error);
    if (error) g_error_free(error);
    return ok && closed;
}

// The picture decoded with its long edge at most `edge`, upright, opaque.
PixbufRef decode(std::string_view bytes, int edge) {
    LoaderRef loader(gdk_pixbuf_loader_new());
    Sizing sizing;
    sizing.edge = edge;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &sizing);
    if (!feed(loader.get(), bytes, sizing, false)) return nullptr;
    // The loader owns this pixbuf, so it is not released here. The orientation call below returns
    // a reference of its own, which outlives the loader.
    GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!loaded) return nullptr;
    PixbufRef upright(gdk_pixbuf_apply_embedded_orientation(loaded));
    if (!upright || gdk_pixbuf_get_width(upright.get()) <= 0 || gdk_pixbuf_get_height(upright.get()) <= 0)
        return nullptr;
    if (!gdk_pixbuf_get_has_alpha(upright.get())) return upright;
    // JPEG holds no alpha: what is transparent shows white, as on a page.
    const int w = gdk_pixbuf_get_width(upright.get()), h = gdk_pixbuf_get_height(upright.get());
    PixbufRef opaque(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
    if (!opaque) return nullptr;
    gdk_pixbuf_fill(opaque.get(), 0xffffffffu);
    // Drawn at the same size and offset 0, so nothing is resampled and the nearest filter loses
    // nothing.
    gdk_pixbuf_composite(upright.get(), opaque.get(), 0, 0, w, h, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255);
    return opaque;
}

// `base` with its long edge at `edge` (never larger than it is).
PixbufRef fitted(GdkPixbuf* base, int edge) {
    const int w = gdk_pixbuf_get_width(base), h = gdk_pixbuf_get_height(base);
    const int longest = std::max(w, h);
    // A new reference is taken so that the result can be released like a scaled copy, without
    // taking the caller's reference to the base.
    if (longest <= edge) return PixbufRef(GDK_PIXBUF(g_object_ref(base)));
    const double scale = static_cast<double>(edge) / longest;
    return PixbufRef(gdk_pixbuf_scale_simple(base, std::max(1, static_cast<int>(std::lround(w * scale))),
                                             std::max(1, static_cast<int>(std::lround(h * scale))),
                                             GDK_INTERP_BILINEAR));
}

std::optional<std::string> jpeg(GdkPixbuf* pixbuf, int quality) {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const std::string q = std::to_string(quality);
    const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", q.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!saved || !buffer) {
        g_free(buffer);
        return std::nullopt;
    }
    // The length comes from size because JPEG data can hold zero bytes.
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

}  // namespace

std::string ScreenshotUploadError::summary() const {
    switch (kind) {
        case Kind::http: return "HTTP " + std::to_string(status);
        case Kind::network: return "network error (" + message + ")";
        case Kind::appKeyMissing: return "Feedback.appKey is not set";
        case Kind::missingID: return "the hub answered without a screenshot id";
    }
    return {};
}

std::optional<FeedbackScreenshot::Probe> FeedbackScreenshot::probe(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    LoaderRef loader(gdk_pixbuf_loader_new());
    Sizing sizing;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &sizing);
    // The result is ignored on purpose: stopping early leaves the picture incomplete, and closing
    // may report that as an error. Whether the size was seen decides.
    feed(loader.get(), bytes, sizing, true);
    if (!sizing.seen) return std::nullopt;
    Probe probe;
    if (GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get())) {
        // The name is a newly allocated string, so it is copied and then freed.
        gchar* name = gdk_pixbuf_format_get_name(format);
        if (name) probe.format = name;
        g_free(name);
    }
    probe.width = std::max(0, sizing.width);
    probe.height = std::max(0, sizing.height);
    return probe;
}

// A bound below the smallest allowed is raised to it; only a missing one takes the default.
int FeedbackScreenshot::longEdgeBound(std::optional<int> given) {
    return given ? std::max(*given, smallestLongEdge) : defaultLongEdge;
}

std::size_t FeedbackScreenshot::budgetBound(std::optional<std::size_t> given) {
    return given ? std::max(*given, smallestBudget) : defaultBudget;
}

// Three quarters of the edge, but not below 320 unless the edge is already smaller, and never
// larger than before: 2000 gives 1500, 400 gives 320, and 300 stays 300.
int FeedbackScreenshot::nextEdge(int edge) { return std::min(edge, std::max(3 * edge, 1280) / 4); }

FeedbackScreenshot::Preparation FeedbackScreenshot::prepare(std::string_view bytes, std::optional<int> maxLongEdge,
                                                            std::optional<std::size_t> maxBytes) {
    Preparation out;
    const int bound = longEdgeBound(maxLongEdge);
    const std::size_t budget = budgetBound(maxBytes);
    const auto probed = probe(bytes);
    if (!probed) return out;
    const int longEdge = std::max(probed->width, probed->height);
    // Such a JPEG goes out byte for byte, which avoids a second lossy encoding. Both bounds must
    // hold, and the format name comes from the loader, not from the caller.
    if (probed->format == "jpeg" && longEdge > 0 && longEdge <= bound && bytes.size() <= budget) {
        out.bytes = std::string(bytes);
        out.passedThrough = true;
        return out;
    }
    // A picture smaller than the bound keeps its own size, so it is never enlarged.
    int edge = longEdge > 0 && longEdge < bound ? longEdge : bound;
    int quality = 80;
    // Decoded once, at the first attempt's size; later attempts only shrink it.
    PixbufRef base = decode(bytes, edge);
    if (!base) return out;
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        PixbufRef picture = fitted(base.get(), edge);
        if (!picture) break;
        auto encoded = jpeg(picture.get(), quality);
        if (!encoded) break;
        out.attempts.push_back({edge, quality, encoded->size()});
        const bool fits = encoded->size() <= budget;
        // The smallest encoding so far is kept. If no attempt meets the budget, that one is still
        // returned, so a caller cannot take a result as proof that it fits.
        if (!out.bytes || encoded->size() < out.bytes->size()) out.bytes = std::move(*encoded);
        if (fits) break;
        edge = nextEdge(edge);
        // Quality falls 80, 70, 60, 50 and then stays at 50, so later attempts can gain only from
        // a smaller edge.
        quality = std::max(quality - 10, 50);
    }
    return out;
}

std::optional<std::string> FeedbackScreenshot::preparedScreenshot(std::string_view bytes, std::optional<int> maxLongEdge,
                                                                  std::optional<std::size_t> maxBytes) {
    return prepare(bytes, maxLongEdge, maxBytes).bytes;
}

}  // namespace orlen
