#pragma once

#include <glib-object.h>

namespace qx {

// What a weak reference points at, or null once it has gone. The reference
// taken to read it is dropped at once: the object's owner keeps it alive.
template <class T>
T* weakGet(GWeakRef& ref) {
    GObject* o = static_cast<GObject*>(g_weak_ref_get(&ref));
    if (!o) return nullptr;
    g_object_unref(o);
    return reinterpret_cast<T*>(o);
}

}  // namespace qx
