#pragma once
// Where a channel page is put on screen. The page belongs to the page pool,
// which holds its own reference; the host only parents it, taking it out of
// whatever held it before (another host, a hidden warm-up holder), and gives
// it up without destroying it.
#include <gtkmm.h>

namespace orlen {

class PageHost : public Gtk::Box {
public:
    PageHost();
    ~PageHost() override;

    // Puts `page` here (nothing when it is already here). Null empties the host.
    void show(GtkWidget* page);
    // Gives the page up; it lives on while the pool holds it.
    void release();
    GtkWidget* page() const { return page_; }

    // Takes `widget` out of its parent, whatever kind of container that is.
    static void detach(GtkWidget* widget);

private:
    GtkWidget* page_ = nullptr;
};

}  // namespace orlen
