/*
 * Draws a widget into a texture without showing it, by way of a tiny window that is shown and so
 * has a renderer. The constructor sets the theme preference, puts the view in a Holder and lays it
 * out; capture() then snapshots the view directly, past the Holder's empty snapshot. Call layout()
 * again before a capture if the view's contents have changed size. The destructor undoes these
 * steps, with the view let go first.
 */
#include "SettingsWindow/SettingsRenderHost.hpp"

#include <gtk/gtk.h>

#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

// Holds one view mapped while taking no room itself: the view is laid out at
// the size given, whatever the holder's own allocation.
class SettingsRenderHost::Holder : public Gtk::Widget {
public:
    Holder(Gtk::Widget& child, int width, int height)
        : Glib::ObjectBase("OrlenSettingsRenderHolder"), child_(&child), width_(width), height_(height) {
        child.set_parent(*this);
    }

    void layout() {
        if (child_) child_->size_allocate(Gtk::Allocation(0, 0, width_, height_), -1);
    }
    // Lets the view go (it is destroyed with its last reference).
    void release() {
        // Clearing the pointer lets release() run again without effect, from the host's destructor
        // or from letGo_'s callback.
        if (child_) child_->unparent();
        child_ = nullptr;
    }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override {
        minimum = natural = 0;
        minimum_baseline = natural_baseline = -1;
    }
    void size_allocate_vfunc(int, int, int) override { layout(); }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override {}  // nothing shows on screen

private:
    Gtk::Widget* child_;
    int width_, height_;
    qx::QXChildRelease letGo_{*this, [this] { release(); }};
};

SettingsRenderHost::SettingsRenderHost(Gtk::Widget& view, int width, int height, bool dark)
    : view_(view), width_(width), height_(height) {
    settings_ = Gtk::Settings::get_default();
    if (settings_) {
        // The default settings object is shared by the whole display, so the old value is kept for
        // the destructor to put back.
        wasDark_ = settings_->property_gtk_application_prefer_dark_theme().get_value();
        settings_->property_gtk_application_prefer_dark_theme() = dark;
    }
    window_.set_decorated(false);
    window_.set_default_size(1, 1);
    window_.set_focusable(false);
    window_.set_can_focus(false);
    window_.set_title("Orlen settings render");
    holder_ = Gtk::make_managed<Holder>(view, width, height);
    window_.set_child(*holder_);
    // Mapped, so the view draws; the holder shows none of it.
    window_.set_visible(true);
    layout();
}

SettingsRenderHost::~SettingsRenderHost() {
    // This must come before unset_child(), which may drop the last reference to the managed
    // holder.
    holder_->release();
    window_.set_visible(false);
    window_.unset_child();
    if (settings_) settings_->property_gtk_application_prefer_dark_theme() = wasDark_;
}

void SettingsRenderHost::layout() { holder_->layout(); }

GdkTexture* SettingsRenderHost::capture(double scale) {
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(holder_->gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (!renderer) return nullptr;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_snapshot_scale(snapshot, float(scale), float(scale));
    gtk_widget_snapshot_child(GTK_WIDGET(holder_->gobj()), view_.gobj(), snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) return nullptr;
    // The scale is in the drawing as well as the viewport: 1040 × 700 points at scale 2 give 2080
    // × 1400 pixels.
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width_ * scale), float(height_ * scale));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    return texture;
}

}  // namespace orlen
