#include "Settings/SettingsMuted.hpp"

#include <string_view>

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <pangomm/attrlist.h>

#include "Platform/Appearance.hpp"
#include "Settings/SettingsKitStyle.hpp"

namespace orlen {

namespace {

// Each widget has one text colour of the kit: a later modifier replaces an earlier one.
constexpr const char* foregroundSlot = "orlen-settings-foreground";
constexpr const char* hintSlot = "orlen-settings-hint";

std::string foregroundRule(const Gdk::RGBA& color) { return "* { color: " + SettingsKitStyle::hex(color) + "; }"; }

void hidePlaceholderLabels(Gtk::Widget& widget) {
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (std::string_view(gtk_widget_get_css_name(child->gobj())) == "placeholder")
            gtk_accessible_update_state(GTK_ACCESSIBLE(child->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        hidePlaceholderLabels(*child);
    }
}

}  // namespace

Gdk::RGBA SettingsMuted::color(bool dark) {
    Gdk::RGBA c;
    if (dark) c.set_rgba(172 / 255.0, 165 / 255.0, 149 / 255.0, 1);
    else c.set_rgba(101 / 255.0, 94 / 255.0, 73 / 255.0, 1);
    return c;
}

void settingsMuted(Gtk::Label& label, bool dark) {
    const auto c = SettingsMuted::color(dark);
    auto attrs = label.get_attributes();
    if (!attrs.gobj()) attrs = Pango::AttrList();
    auto fg = Pango::Attribute::create_attr_foreground(guint16(c.get_red() * 65535), guint16(c.get_green() * 65535),
                                                       guint16(c.get_blue() * 65535));
    attrs.change(fg);
    label.set_attributes(attrs);
}

void settingsMuted(Gtk::Widget& widget, Appearance& appearance) {
    SettingsKitStyle::followCss(widget, appearance, foregroundSlot,
                                [](bool dark) { return foregroundRule(SettingsMuted::color(dark)); });
}

void settingsPrimary(Gtk::Widget& widget, Appearance& appearance) {
    SettingsKitStyle::followCss(widget, appearance, foregroundSlot, [](bool dark) {
        return foregroundRule(Palette::forScheme(dark).textPrimary.displayColor());
    });
}

void settingsHint(Gtk::Widget& field, const std::string& text, Appearance& appearance) {
    SettingsKitStyle::install(field);
    g_object_set(G_OBJECT(field.gobj()), "placeholder-text", text.c_str(), nullptr);
    // The field already tells assistive technology its placeholder; the label
    // that draws it is not read out as text of its own.
    hidePlaceholderLabels(field);
    // The placeholder is the field's text child's "placeholder" node; the
    // field's class picks its colour in the kit's sheet.
    SettingsKitStyle::follow(field, appearance, hintSlot, [&field](bool dark) {
        field.remove_css_class(dark ? SettingsKitStyle::hintLight : SettingsKitStyle::hintDark);
        field.add_css_class(dark ? SettingsKitStyle::hintDark : SettingsKitStyle::hintLight);
    });
}

void orlenLink(Gtk::Button& button, Appearance& appearance, const std::optional<Palette>& palette, bool opensWeb) {
    SettingsKitStyle::install(button);
    // Plain: no bezel or background in any state; the sheet underlines its label.
    button.add_css_class("flat");
    button.add_css_class(SettingsKitStyle::link);
    SettingsKitStyle::followCss(button, appearance, foregroundSlot, [palette](bool dark) {
        const Palette& colours = palette ? *palette : Palette::forScheme(dark);
        return foregroundRule(colours.link.displayColor());
    });
    gtk_widget_set_cursor_from_name(GTK_WIDGET(button.gobj()), "pointer");
    if (opensWeb) g_object_set(G_OBJECT(button.gobj()), "accessible-role", GTK_ACCESSIBLE_ROLE_LINK, nullptr);
}

}  // namespace orlen
