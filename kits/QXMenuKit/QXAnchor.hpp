#pragma once
// The link between a control and the place its popup hangs from: a weak
// pointer to the control's widget. A control keeps one anchor for its whole
// life; the widget it names may go away, and the anchor then names nothing.
#include <glib-object.h>

namespace Gtk {
class Widget;
}

namespace qx {

class QXAnchor {
public:
    QXAnchor();
    explicit QXAnchor(Gtk::Widget* widget);
    QXAnchor(const QXAnchor&) = delete;
    QXAnchor& operator=(const QXAnchor&) = delete;
    ~QXAnchor();

    void set(Gtk::Widget* widget);
    // The widget, or none once it was destroyed.
    Gtk::Widget* widget() const;

private:
    mutable GWeakRef ref_;
};

}  // namespace qx
