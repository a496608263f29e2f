#pragma once
// A window of the test's own holding library tiles, and the readings the tile
// tests make of them: menu labels, accessible labels and pixels rendered
// through the widget's paintable.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "Library/ItemTile.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"

namespace orlen::test {

// Where the tile tests leave their screenshots.
inline std::filesystem::path shots() {
    auto dir = binaryDir() / "test-shots" / "library";
    std::filesystem::create_directories(dir);
    return dir;
}

// Every label of a menu, sections apart by "|".
inline std::vector<std::string> menuLabels(const Glib::RefPtr<Gio::MenuModel>& menu) {
    std::vector<std::string> out;
    for (int s = 0; s < menu->get_n_items(); ++s) {
        if (s > 0) out.push_back("|");
        auto section = menu->get_item_link(s, Gio::MenuModel::Link::SECTION);
        if (!section) continue;
        for (int i = 0; i < section->get_n_items(); ++i) {
            Glib::VariantBase v = section->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL,
                                                              Glib::VariantType("s"));
            out.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(v).get());
        }
    }
    return out;
}

// The accessibility checks read each widget's accessibility context, which
// GTK makes only when GTK_A11Y is not "none" (the display's default for tests
// that do not ask): these programs ask for GTK's in-process test context, set
// before GTK first reads the variable. Without a context GTK's check compares
// against nothing and reports no mismatch.
inline const bool accessibilityUnderTest = (setenv("GTK_A11Y", "test", 1), true);

// Empty when `w`'s accessible `property` is `text`, else what it is.
inline std::string accessibleMismatch(Gtk::Widget& w, GtkAccessibleProperty property, const std::string& text) {
    const char* mode = g_getenv("GTK_A11Y");
    if (!mode || std::string(mode) != "test") return "no accessibility context (GTK_A11Y is not \"test\")";
    char* m = gtk_test_accessible_check_property(GTK_ACCESSIBLE(w.gobj()), property, text.c_str());
    std::string out = m ? m : "";
    g_free(m);
    return out;
}

inline std::string accessibleLabelMismatch(Gtk::Widget& w, const std::string& label) {
    return accessibleMismatch(w, GTK_ACCESSIBLE_PROPERTY_LABEL, label);
}

// The widget drawn as it stands, as B, G, R, A rows (premultiplied).
struct Pixels {
    int width = 0, height = 0;
    std::vector<guchar> data;
    struct Px {
        int r, g, b, a;
    };
    Px at(int x, int y) const {
        const guchar* p = &data[std::size_t(y) * std::size_t(width) * 4 + std::size_t(x) * 4];
        return {p[2], p[1], p[0], p[3]};
    }
    bool near(int x, int y, const RGB& c, int tolerance = 6) const {
        auto p = at(x, y);
        return std::abs(p.r - int(c.r * 255 + 0.5)) <= tolerance && std::abs(p.g - int(c.g * 255 + 0.5)) <= tolerance &&
               std::abs(p.b - int(c.b * 255 + 0.5)) <= tolerance;
    }
    // How many pixels of row `y`, from the left, are `c`.
    int runOf(int y, const RGB& c) const {
        int n = 0;
        while (n < width && near(n, y, c)) ++n;
        return n;
    }
};

inline Pixels render(Gtk::Widget& widget, const std::filesystem::path& png = {}) {
    GtkWidget* w = widget.gobj();
    Pixels out;
    out.width = gtk_widget_get_width(w);
    out.height = gtk_widget_get_height(w);
    GdkPaintable* paintable = gtk_widget_paintable_new(w);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, out.width, out.height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (node) {
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(w));
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(out.width), float(out.height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        out.data.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
        gdk_texture_download(texture, out.data.data(), std::size_t(out.width) * 4);
        if (!png.empty()) gdk_texture_save_to_png(texture, png.c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return out;
}

// A window showing widgets in a row, each `tileWidth` wide.
struct TileWindow {
    Gtk::Window window;
    Gtk::Box row{Gtk::Orientation::HORIZONTAL, 18};
    explicit TileWindow(const Palette& palette = Palette::light()) {
        window.set_default_size(1200, 420);
        window.set_child(row);
        row.set_margin(18);
        row.set_valign(Gtk::Align::START);
        window.set_name("library-tiles");
        auto css = Gtk::CssProvider::create();
        css->load_from_data("#library-tiles { background: " + palette.background.cssHex() + "; }");
        Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    void add(Gtk::Widget& w, int tileWidth = 168) {
        w.set_size_request(tileWidth, -1);
        w.set_valign(Gtk::Align::START);
        row.append(w);
    }
    bool shown() {
        window.set_visible(true);
        return waitFrames(GTK_WIDGET(window.gobj()), 3);
    }
    bool frames(int n = 2) { return waitFrames(GTK_WIDGET(window.gobj()), n); }
};

}  // namespace orlen::test
