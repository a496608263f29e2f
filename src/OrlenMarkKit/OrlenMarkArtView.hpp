#pragma once
// The mark as a widget: it paints an OrlenMarkArt into its whole allocation at
// the display's pixel density. Assistive technology reads it as an image
// labelled "Orlen".
#include <gtkmm/widget.h>

#include "OrlenMarkKit/OrlenMarkArt.hpp"

namespace orlen {

class OrlenMarkArtView : public Gtk::Widget {
public:
    explicit OrlenMarkArtView(OrlenMarkArt art);

    const OrlenMarkArt& art() const { return art_; }
    void setArt(OrlenMarkArt art);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    OrlenMarkArt art_;
};

}  // namespace orlen
