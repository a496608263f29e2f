#include "Settings/SettingsMuted.hpp"

#include <gtkmm/label.h>
#include <pangomm/attrlist.h>

namespace orlen {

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

}  // namespace orlen
