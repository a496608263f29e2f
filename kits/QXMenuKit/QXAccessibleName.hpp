#pragma once
// A widget read by what it shows. GTK 4.8 names a button or a drawn control
// after its child only when that child is a plain label; one whose face is a
// box of symbols and texts is otherwise read by its type name.
#include <gtkmm/widget.h>

namespace qx {

struct QXAccessibleName {
    // Labels `widget` by every widget inside `content`, in the order of the
    // screen, leaving out what is presentation only: a screen reader reads
    // the texts among them and passes over the rest, and follows their
    // changes. The toolkit keeps hold of the widgets a name refers to, so
    // `letGo` must run before `widget` is destroyed.
    static void byContent(Gtk::Widget& widget, Gtk::Widget& content);
    static void letGo(Gtk::Widget& widget);
};

}  // namespace qx
