#pragma once
// The off-screen window of one settings render: a tiny undecorated window,
// shown, whose only child is a host that takes no room and keeps the view
// mapped and laid out at the render's width and height; the view is drawn
// through the window's own renderer into a texture at the scale asked. The
// toolkit's dark variant is what the look asks while the window lives.
// Main thread only.
#include <memory>

#include <gtkmm/settings.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

typedef struct _GdkTexture GdkTexture;

namespace orlen {

class SettingsRenderHost {
public:
    // Shows `view` (a managed widget, taken over) `width` × `height` points.
    SettingsRenderHost(Gtk::Widget& view, int width, int height, bool dark);
    ~SettingsRenderHost();
    SettingsRenderHost(const SettingsRenderHost&) = delete;
    SettingsRenderHost& operator=(const SettingsRenderHost&) = delete;

    // Lays the view out at its size now.
    void layout();
    // The view as it draws now, `scale` pixels per point; null when the
    // window has no renderer or nothing was drawn. The caller owns it.
    GdkTexture* capture(double scale);

    Gtk::Widget& view() { return view_; }

private:
    class Holder;

    Gtk::Widget& view_;
    int width_, height_;
    Gtk::Window window_;
    Holder* holder_ = nullptr;
    Glib::RefPtr<Gtk::Settings> settings_;
    bool wasDark_ = false;
};

}  // namespace orlen
