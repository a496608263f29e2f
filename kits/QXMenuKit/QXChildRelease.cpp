/*
 * Lets a widget's children go once, from its destroy signal or from this object's destructor.
 */
#include "QXMenuKit/QXChildRelease.hpp"

#include <gtkmm/widget.h>

namespace qx {

void unparentChildren(Gtk::Widget& widget) {
    if (!widget.gobj()) return;  // already finalized
    while (auto* child = widget.get_first_child()) child->unparent();
}

QXChildRelease::QXChildRelease(Gtk::Widget& owner, std::function<void()> release)
    : owner_(owner), release_(std::move(release)) {
    disposed_ = owner_.signal_destroy().connect([this] { (*this)(); });
}

QXChildRelease::~QXChildRelease() {
    // The slot holds this object's address, so it is cut off before the object goes.
    disposed_.disconnect();
    (*this)();
}

void QXChildRelease::operator()() {
    if (released_) return;
    // Set before the release runs, so a call arriving from within it returns at once.
    released_ = true;
    if (release_)
        release_();
    else
        unparentChildren(owner_);
}

}  // namespace qx
