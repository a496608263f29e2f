#pragma once
// A one-child holder that narrows a block of wrapping text until its lines
// are of even length, never letting it grow taller than at the full width:
// asked its height for a width W, it measures the child at W (width fw, the
// child's natural width capped at W, height fh), bisects 14 times between 0
// and fw for the narrowest width whose height stays within fh + 0.5, and
// confirms that width plus one point (never over W); a confirmation that
// comes out taller falls back to (fw, fh). A width that is unspecified,
// infinite or at most 1 passes through to the child. The child is placed
// centred at the balanced width. The balanced width of a label is kept per
// text, font and W, so a layout pass at a known width measures nothing.
#include <map>
#include <string>
#include <tuple>

#include "OrlenApp/Permissions/WizardPaint.hpp"

namespace qx {

class QXBalancedWrap : public QXBin {
public:
    struct Size {
        double width = 0, height = 0;
        bool operator==(const Size&) const = default;
    };
    static constexpr int steps = 14;

    explicit QXBalancedWrap(Gtk::Widget* child);
    // The balanced size at width `w`; none for a width that passes through.
    Size balanced(double w) const;
    // Child measures made so far (at most 16 for each balanced size worked out).
    int measures() const { return measures_; }
    void forget() { cache_.clear(); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    double heightAt(double width) const;
    double unwrappedWidth(int natural) const;
    std::string key() const;
    mutable std::map<std::tuple<std::string, double>, Size> cache_;
    mutable int measures_ = 0;
};

}  // namespace qx
