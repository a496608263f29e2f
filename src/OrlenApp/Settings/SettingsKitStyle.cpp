/*
 * Supplies the settings kit's shared style sheet and ties a widget's look to the colour scheme.
 * followCss() builds on follow(): it keeps one provider per widget and slot, and has follow()
 * reload its text on each scheme change. The followers are stored as object data on the widget, so
 * they end with it or when the same slot is set again.
 */
#include "Settings/SettingsKitStyle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include "Platform/Appearance.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"

namespace orlen {

namespace {

constexpr const char* kitSheet = R"CSS(
.orlen-settings-section-title { font-weight: bold; margin-left: 4px; }
list.orlen-settings-group { border-radius: 8px; }
list.orlen-settings-group > row { padding: 8px 12px; background: none; }
list.orlen-settings-group > row:last-child { border-bottom: none; }
.orlen-settings-callout { font-size: 0.92em; }
button.orlen-settings-link, button.orlen-settings-link:hover, button.orlen-settings-link:active,
button.orlen-settings-link:checked, button.orlen-settings-link:disabled {
  background: none; border-color: transparent; box-shadow: none;
  padding: 0; min-height: 0; min-width: 0;
}
button.orlen-settings-link > label { text-decoration: underline; }
.orlen-settings-hint-light text > placeholder { color: #655e49; opacity: 1; }
.orlen-settings-hint-dark text > placeholder { color: #aca595; opacity: 1; }
popover.orlen-settings-how > contents { padding: 0; }
)CSS";

// One widget's subscription to the scheme. Deleting it disconnects the handler, which holds a bare
// pointer to this struct.
struct SchemeFollow {
    std::function<void(bool)> apply;
    sigc::connection changed;
    ~SchemeFollow() { changed.disconnect(); }
};

struct OwnSheet {
    Glib::RefPtr<Gtk::CssProvider> provider = Gtk::CssProvider::create();
};

}  // namespace

void SettingsKitStyle::install(Gtk::Widget& widget) {
    qx::QXDisplayStyle::install(gtk_widget_get_display(widget.gobj()), "orlen-settings-kit", kitSheet);
}

void SettingsKitStyle::follow(Gtk::Widget& widget, Appearance& appearance, const char* slot,
                              std::function<void(bool dark)> apply) {
    auto* follow = new SchemeFollow{std::move(apply), {}};
    // Applied once right away, since the signal only reports later changes.
    follow->apply(appearance.isDark());
    follow->changed = appearance.changed.connect([follow, &appearance] { follow->apply(appearance.isDark()); });
    // Setting a slot that is already taken destroys its old follower, so two callbacks never run
    // for one slot. Different concerns on one widget therefore need different slot names.
    g_object_set_data_full(G_OBJECT(widget.gobj()), slot, follow,
                           [](gpointer data) { delete static_cast<SchemeFollow*>(data); });
}

void SettingsKitStyle::followCss(Gtk::Widget& widget, Appearance& appearance, const char* slot,
                                 std::function<std::string(bool dark)> css) {
    // The sheet lives under its own key beside the follower, so a second call
    // replaces the first's rules instead of adding to them.
    const std::string sheetSlot = std::string(slot) + ".sheet";
    auto* sheet = static_cast<OwnSheet*>(g_object_get_data(G_OBJECT(widget.gobj()), sheetSlot.c_str()));
    // The provider is added to the widget only the first time; later calls find it here and just
    // load new text into it.
    if (!sheet) {
        sheet = new OwnSheet;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        widget.get_style_context()->add_provider(sheet->provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_set_data_full(G_OBJECT(widget.gobj()), sheetSlot.c_str(), sheet,
                               [](gpointer data) { delete static_cast<OwnSheet*>(data); });
    }
    // The callback holds its own reference, so the provider stays valid whichever of the two slots
    // is cleared first.
    auto provider = sheet->provider;
    follow(widget, appearance, slot,
           [provider, css = std::move(css)](bool dark) { provider->load_from_data(css(dark)); });
}

// Clamping keeps each channel at two digits, so the text fits the buffer: seven characters and the
// terminator. For example 1.0, 0.5 and 0 become 255, 128 and 0, giving #ff8000. Alpha is dropped.
std::string SettingsKitStyle::hex(const Gdk::RGBA& color) {
    auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(color.get_red()), channel(color.get_green()),
                  channel(color.get_blue()));
    return text;
}

}  // namespace orlen
