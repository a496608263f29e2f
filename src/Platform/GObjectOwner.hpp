#pragma once
// Sole ownership of one reference to a GObject (a pixbuf, a loader...): the
// reference is dropped when the owner goes. Null is allowed.
#include <memory>

#include <glib-object.h>

namespace orlen {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

template <class T>
using GObjectOwner = std::unique_ptr<T, GObjectUnref>;

}  // namespace orlen
