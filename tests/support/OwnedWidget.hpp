#pragma once
// A managed widget no parent takes, held by the test: its floating reference
// is sunk first, so that the last reference finalizes it without the
// toolkit's "a floating object was finalized" warning.
#include <glibmm/refptr.h>
#include <gtk/gtk.h>

namespace orlen::test {

template <class W>
Glib::RefPtr<W> owned(W* widget) {
    if (g_object_is_floating(widget->gobj())) g_object_ref_sink(widget->gobj());
    return Glib::make_refptr_for_instance<W>(widget);
}

}  // namespace orlen::test
