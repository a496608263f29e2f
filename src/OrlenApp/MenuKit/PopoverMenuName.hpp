#pragma once
// GTK's own popover menus as a screen reader reads them: by what they belong
// to. Left alone, GTK 4.8 names the menu and each page of the stack inside it
// after their types ("GtkPopoverMenu", "GtkStackPage").
#include <glibmm/ustring.h>
#include <gtkmm/popovermenu.h>

namespace orlen {

struct PopoverMenuName {
    // Names `menu` and the pages inside it `name` (a channel row's menu: the channel).
    static void set(Gtk::PopoverMenu& menu, const Glib::ustring& name);
};

}  // namespace orlen
