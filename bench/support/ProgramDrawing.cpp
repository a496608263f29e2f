#include "support/ProgramDrawing.hpp"

#include <cstdio>

#include <gtk/gtk.h>

#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "Shell/FrameMemory.hpp"

namespace orlen::bench {

ProgramDrawing::ProgramDrawing()
    : memory_(std::make_unique<FrameMemory>()), chosen_(QuickGLArea::chooseWindowRenderer(environment_, false)) {
    // Every window of the process enters this list when it is made, before it
    // is realized; each is watched from there.
    toplevels_ = gtk_window_get_toplevels();
    handler_ = g_signal_connect(toplevels_, "items-changed", G_CALLBACK(&ProgramDrawing::added), this);
    added(toplevels_, 0, 0, g_list_model_get_n_items(toplevels_), this);
    std::fprintf(stderr, "windows drawn by the %s renderer\n", renderer().c_str());
}

ProgramDrawing::~ProgramDrawing() {
    QuickGLArea::settle();
    if (served())
        std::fprintf(stderr, "frame memory served for %zu-byte frames\n", memory_->servedFrameBytes());
    else
        std::fprintf(stderr, "frame memory not served (no window drawn by cairo)\n");
    g_signal_handler_disconnect(toplevels_, handler_);
    for (guint i = 0, n = g_list_model_get_n_items(toplevels_); i < n; ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels_, i));
        g_signal_handlers_disconnect_by_data(window, this);
        g_object_unref(window);
    }
}

bool ProgramDrawing::served() const { return memory_->servedFrameBytes() > 0; }

std::string ProgramDrawing::renderer() const {
    if (chosen_) return *chosen_;
    const char* named = g_getenv("GSK_RENDERER");
    return named && *named ? named : "default";
}

void ProgramDrawing::added(GListModel* list, unsigned position, unsigned, unsigned count, void* self) {
    for (unsigned i = position; i < position + count; ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(list, i));
        static_cast<ProgramDrawing*>(self)->watch(window);
        g_object_unref(window);
    }
}

void ProgramDrawing::realized(GtkWindow* window, void* self) {
    auto& drawing = *static_cast<ProgramDrawing*>(self);
    // The program's window watch does the same on each window's realize; the
    // renderer exists by then, and no frame has been drawn.
    drawing.memory_->adopt(window);
}

void ProgramDrawing::watch(GtkWindow* window) {
    // A window may enter the list again (the list tracks the window, not our
    // watch): one realize handler per window.
    g_signal_handlers_disconnect_by_data(window, this);
    if (gtk_widget_get_realized(GTK_WIDGET(window))) realized(window, this);
    g_signal_connect(window, "realize", G_CALLBACK(&ProgramDrawing::realized), this);
}

bool ProgramDrawing::savePicture(GtkWindow* window, const std::string& path) {
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(window));
    GtkSnapshot* snap = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snap, gtk_widget_get_width(GTK_WIDGET(window)),
                           gtk_widget_get_height(GTK_WIDGET(window)));
    bool saved = false;
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snap)) {
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, nullptr);
        saved = gdk_texture_save_to_png(texture, path.c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

}  // namespace orlen::bench
