/*
 * Turns a symbol into a GObject that GTK draws as an icon and recolours at each snapshot, over one
 * black texture rasterised when the object is made. symbolPaintable builds the object and gives
 * the caller its reference; showSymbol puts it in an image and builds another whenever the scale
 * factor changes. The type is registered by hand on first use, and its interface tables lead GTK's
 * calls to the snapshot functions here.
 */
#include "QXMenuKit/QXSymbolPaintable.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtkmm/image.h>

#include "QXMenuKit/QXSymbol.hpp"
#include "QXMenuKit/QXSymbolShapes.hpp"

// `parent` must stay first for the GObject casts to hold. The texture is owned and released in
// finalize; `size` is in logical pixels, while the texture's side is size times scale.
struct QxSymbolPaintable {
    GObject parent;
    GdkTexture* texture;
    int size;
};
struct QxSymbolPaintableClass {
    GObjectClass parent;
};

namespace {

GType qxSymbolPaintableType();

QxSymbolPaintable* self(gpointer p) {
    return G_TYPE_CHECK_INSTANCE_CAST(p, qxSymbolPaintableType(), QxSymbolPaintable);
}

// GTK's recolouring of a symbolic icon: the texture's red, green and blue say
// how much of each pixel is the success, warning and error colour (none here),
// the rest is the foreground; missing colours are GTK's defaults.
void recolour(graphene_matrix_t* matrix, graphene_vec4_t* offset, const GdkRGBA* colors, gsize count) {
    static const GdkRGBA defaults[4] = {{0.7450980392156863f, 0.7450980392156863f, 0.7450980392156863f, 1.0f},
                                        {0.796887159533074f, 0, 0, 1.0f},
                                        {0.9570458533607996f, 0.47266346227206835f, 0.2421911955443656f, 1.0f},
                                        {0.3046921492332342f, 0.6015716792553597f, 0.023437857633325704f, 1.0f}};
    auto color = [&](gsize i) { return i < count ? &colors[i] : &defaults[i]; };
    const GdkRGBA *fg = color(0), *error = color(1), *warning = color(2), *success = color(3);
    // A pixel is multiplied as a row vector by this matrix, then the offset is added. A black
    // pixel so takes the offset, the foreground, as its colour, and its opacity times the
    // foreground's alpha: 0.5 under 0.8 gives 0.4. The rows run success, warning, error, the
    // reverse of the array's order.
    const float m[16] = {success->red - fg->red, success->green - fg->green, success->blue - fg->blue, 0,
                         warning->red - fg->red, warning->green - fg->green, warning->blue - fg->blue, 0,
                         error->red - fg->red,   error->green - fg->green,   error->blue - fg->blue,   0,
                         0,                      0,                          0,                        fg->alpha};
    graphene_matrix_init_from_float(matrix, m);
    graphene_vec4_init(offset, fg->red, fg->green, fg->blue, 0);
}

void snapshotSymbolic(GtkSymbolicPaintable* paintable, GdkSnapshot* snapshot, double width, double height,
                      const GdkRGBA* colors, gsize count) {
    QxSymbolPaintable* p = self(paintable);
    graphene_matrix_t matrix;
    graphene_vec4_t offset;
    recolour(&matrix, &offset, colors, count);
    gtk_snapshot_push_color_matrix(GTK_SNAPSHOT(snapshot), &matrix, &offset);
    // The square texture stretched over the box, as GTK places a square icon's.
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    gtk_snapshot_append_texture(GTK_SNAPSHOT(snapshot), p->texture, &bounds);
    gtk_snapshot_pop(GTK_SNAPSHOT(snapshot));
}

void snapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    // A count of 0 makes recolour take its default for all four colours, so the null array is not
    // read.
    snapshotSymbolic(GTK_SYMBOLIC_PAINTABLE(paintable), snapshot, width, height, nullptr, 0);
}
int intrinsicSize(GdkPaintable* paintable) { return self(paintable)->size; }
GdkPaintableFlags flags(GdkPaintable*) {
    // Both promises hold because size and texture are set once, in symbolPaintable, before the
    // object is handed out.
    return GdkPaintableFlags(GDK_PAINTABLE_STATIC_SIZE | GDK_PAINTABLE_STATIC_CONTENTS);
}

void paintableInit(gpointer g, gpointer) {
    auto* iface = static_cast<GdkPaintableInterface*>(g);
    iface->snapshot = snapshot;
    iface->get_intrinsic_width = intrinsicSize;
    iface->get_intrinsic_height = intrinsicSize;
    iface->get_flags = flags;
}
void symbolicInit(gpointer iface, gpointer) {
    static_cast<GtkSymbolicPaintableInterface*>(iface)->snapshot_symbolic = snapshotSymbolic;
}

void finalize(GObject* object) {
    g_clear_object(&self(object)->texture);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}
void classInit(gpointer klass, gpointer) { G_OBJECT_CLASS(klass)->finalize = finalize; }

GType qxSymbolPaintableType() {
    // The initialiser runs once even with several threads, as a type name can be registered only
    // once. Both interfaces are added before the first instance can exist.
    static const GType type = [] {
        const GTypeInfo info{sizeof(QxSymbolPaintableClass), nullptr, nullptr, classInit, nullptr, nullptr,
                             sizeof(QxSymbolPaintable), 0, nullptr, nullptr};
        const GType t = g_type_register_static(G_TYPE_OBJECT, "QxSymbolPaintable", &info, GTypeFlags(0));
        const GInterfaceInfo paintable{paintableInit, nullptr, nullptr};
        const GInterfaceInfo symbolic{symbolicInit, nullptr, nullptr};
        g_type_add_interface_static(t, GDK_TYPE_PAINTABLE, &paintable);
        g_type_add_interface_static(t, GTK_TYPE_SYMBOLIC_PAINTABLE, &symbolic);
        return t;
    }();
    return type;
}

}  // namespace

namespace qx {

GdkPaintable* symbolPaintable(std::string_view name, int size, int scale) {
    if (size <= 0 || scale <= 0) return nullptr;
    const auto read = QXSymbolShapes::read(QXSymbol::svg(name));
    if (!read.ok()) return nullptr;
    // Size 16 at scale 2 gives a texture of 32 × 32, while the intrinsic size stays 16.
    const int pixels = size * scale;
    auto* p = self(g_object_new(qxSymbolPaintableType(), nullptr));
    // As GTK's symbolic textures hold it: black, the coverage its opacity.
    p->texture = QXSymbol::coverageTexture(read.shapes.coverage(pixels), pixels, pixels, {0, 0, 0, 1});
    p->size = size;
    return GDK_PAINTABLE(p);
}

bool showSymbol(Gtk::Image& image, std::string_view name, int size) {
    // The name is copied because the lambda outlives this call in the signal handler, where the
    // caller's view may no longer be valid.
    auto show = [&image, name = std::string(name), size] {
        GdkPaintable* p = symbolPaintable(name, size, image.get_scale_factor());
        if (!p) return false;
        gtk_image_set_from_paintable(image.gobj(), p);
        // The image holds its own reference, so the one symbolPaintable gave is dropped here.
        g_object_unref(p);
        return true;
    };
    if (!show()) return false;
    image.set_pixel_size(size);
    image.property_scale_factor().signal_changed().connect([show] { show(); });
    return true;
}

}  // namespace qx
