#include "QXMenuKit/QXDisplayStyle.hpp"

namespace qx {

namespace {

// The display's data key of a sheet: its name under the kit's prefix.
std::string sheetKey(std::string_view name) { return "qx-display-style:" + std::string(name); }

}  // namespace

bool QXDisplayStyle::carries(GdkDisplay* display, std::string_view name) {
    return display && g_object_get_data(G_OBJECT(display), sheetKey(name).c_str()) != nullptr;
}

bool QXDisplayStyle::install(GdkDisplay* display, std::string_view name, std::string_view css, int priority) {
    if (!display || carries(display, name)) return false;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.data(), static_cast<gssize>(css.size()));
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), priority);
    // The display holds the sheet (and this reference to it) for its life.
    g_object_set_data_full(G_OBJECT(display), sheetKey(name).c_str(), provider, g_object_unref);
    return true;
}

bool QXDisplayStyle::install(GdkDisplay* display, std::string_view name, const std::function<std::string()>& makeCss,
                             int priority) {
    if (!display || carries(display, name)) return false;
    return install(display, name, makeCss(), priority);
}

}  // namespace qx
