#pragma once
// A vertical box of rows inside a scrolled window that draws only the rows
// showing through the window's view. Every widget a frame draws is walked by
// the renderer, off screen or not, so a long list of rows with text fields
// and buttons would cost each frame tens of milliseconds of software drawing
// for rows nobody sees: a pick, a stored name or a row made in the
// background would all pay it. Layout is untouched (the box still measures
// every row, so the scroll range is the whole list).
#include <vector>

#include <glibmm/refptr.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/snapshot.h>

namespace orlen {

class VisibleRowsBox : public Gtk::Box {
public:
    // `vertical` is the scrolled window's vertical adjustment: its value is
    // where the view starts in the box, its page size how much of it shows.
    explicit VisibleRowsBox(Glib::RefPtr<Gtk::Adjustment> vertical);
    ~VisibleRowsBox() override;

    // How far past the view's edges a row still counts as showing, for
    // focus rings and shadows that reach outside their row.
    static constexpr double bleed = 16;

    // Whether a row spanning [top, top + height) in the box's coordinates is
    // drawn, with the view showing [viewTop, viewTop + viewHeight).
    static bool shows(double top, double height, double viewTop, double viewHeight);

    // The rows the last frame drew, top to bottom.
    const std::vector<const Gtk::Widget*>& drawn() const { return drawn_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Glib::RefPtr<Gtk::Adjustment> vertical_;
    sigc::connection moved_;
    std::vector<const Gtk::Widget*> drawn_;
};

}  // namespace orlen
