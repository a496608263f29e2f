#pragma once
// Google's four-colour G mark, drawn with Cairo from its published shapes on
// a 48 × 48 grid scaled by the smaller of the widget's width and height over
// 48, from its top-left corner. Not opaque; hidden from accessibility (the
// row showing it speaks for it). The caller sizes it.
#include <gtkmm/widget.h>

typedef struct _cairo cairo_t;

namespace marivone {

class GoogleGMark : public Gtk::Widget {
public:
    GoogleGMark();

    // The four shapes' sRGB colours, 0xRRGGBB: red, blue, yellow, green.
    static constexpr unsigned colors[4] = {0xEA4335, 0x4285F4, 0xFBBC05, 0x34A853};

    // Fills the mark into `cr`, each grid unit `scale` of its units.
    static void draw(cairo_t* cr, double scale);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
};

}  // namespace marivone
