#pragma once
// A container's hold on the children it parents onto itself. The toolkit
// wants a widget's children gone when it is disposed: a widget finalized with
// children left warns ("but it still has children left") and leaves them
// pointing at freed memory. A managed widget is disposed by the toolkit before
// its C++ object goes, so the C++ destructor alone is too late; a widget the
// program deletes goes the other way round. This lets the children go on
// whichever comes first, once.
//
// Declare it as the owner's last member, so that it goes before the children
// the owner holds as members; it never calls into the owner after its own
// destructor. Main thread only.
#include <functional>

#include <sigc++/connection.h>

namespace Gtk {
class Widget;
}

namespace qx {

// Unparents every child of `widget`, the popovers hung from it included.
void unparentChildren(Gtk::Widget& widget);

class QXChildRelease {
public:
    // `release` lets go of the owner's children and forgets them; empty, every
    // child of `owner` is unparented.
    explicit QXChildRelease(Gtk::Widget& owner, std::function<void()> release = {});
    ~QXChildRelease();
    QXChildRelease(const QXChildRelease&) = delete;
    QXChildRelease& operator=(const QXChildRelease&) = delete;

    // Lets the children go now, if they have not gone yet.
    void operator()();
    bool released() const { return released_; }

private:
    Gtk::Widget& owner_;
    std::function<void()> release_;
    sigc::connection disposed_;
    bool released_ = false;
};

}  // namespace qx
