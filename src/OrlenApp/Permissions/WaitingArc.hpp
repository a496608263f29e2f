#pragma once
// The small turning arc a button shows while the wizard waits for a grant:
// 13 × 13, the stretch from 12% to 82% of a circle stroked 2 points wide
// with round caps, one clockwise turn every 0.9 s from when it is first
// shown, standing still when the toolkit does not animate. Hidden from
// accessibility; the button's label speaks for it.
#include "OrlenApp/Permissions/WizardPaint.hpp"

namespace qx {

class WaitingArc : public Gtk::Widget {
public:
    static constexpr int side = 13;
    static constexpr double turn = 0.9;
    explicit WaitingArc(QXWizardColor color);
    ~WaitingArc() override;
    // The rotation drawn now, in turns from 0 to 1.
    double angle() const { return angle_; }
    bool spinning() const { return tick_ != 0; }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int&, int&) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;
    void on_unmap() override;

private:
    QXWizardColor color_;
    guint tick_ = 0;
    gint64 begun_ = -1;
    double angle_ = 0;
};

}  // namespace qx
