#pragma once
// What every row of the wide sidebar draws around its content: the highlight
// of the pointer's or the remote's row (a filled rounded rectangle, with a ring
// for the remote's), easing out over 0.18 s as it moves; the faint tint of the
// row that stands for what the window shows; and the marks of a drag over the
// row (the insertion line along its top edge, or the outline that says the
// drop tucks a hub back under it). The content is one child filling the frame.
#include <gtkmm/box.h>

#include "MediaShell/Palette.hpp"
#include "RailView/RailRules.hpp"

namespace orlen {

class RailRowFrame : public Gtk::Box {
public:
    static constexpr double easeSeconds = 0.18;
    static constexpr double radius = 8;
    static constexpr double fillOpacity = 0.22;
    static constexpr double ringWidth = 3;

    enum class Mark { none, line, outline };

    RailRowFrame(std::string key, const Palette& palette);
    ~RailRowFrame() override;

    const std::string& key() const { return key_; }
    void setChild(Gtk::Widget& child);
    Gtk::Widget* child() const { return child_; }

    // The highlight to ease towards.
    void setHighlight(RailRules::Highlight target);
    RailRules::Highlight highlight() const { return target_; }
    // True while the highlight is still easing.
    bool easing() const { return tick_ != 0; }
    // The tint of a lit row (the text colour at 10 %).
    void setTint(bool on);
    bool tinted() const { return tint_; }
    // The drag mark; the line starts `leading` points in from the leading edge.
    void setMark(Mark mark, double leading = 8, double trailing = 8);
    Mark mark() const { return mark_; }
    // How far the row is drawn below its place (negative: above), while it
    // springs from where it stood to where a new order puts it.
    void setShift(double y);
    double shift() const { return shift_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool step(const Glib::RefPtr<Gdk::FrameClock>& clock);

    std::string key_;
    Palette palette_;
    Gtk::Widget* child_ = nullptr;
    RailRules::Highlight target_;
    double fill_ = 0, ring_ = 0;          // shown amounts, 0 to 1
    double fromFill_ = 0, fromRing_ = 0;  // where the running ease started
    gint64 easeStart_ = 0;
    guint tick_ = 0;
    bool tint_ = false;
    Mark mark_ = Mark::none;
    double leading_ = 8, trailing_ = 8;
    double shift_ = 0;
};

}  // namespace orlen
