#pragma once
// The wizard screens' tests' brand: a blue accent with its light and dark
// colours, and a mark that is a rounded square of the accent, `side` points.
#include <gtkmm/widget.h>

#include "OrlenApp/Permissions/WizardPaint.hpp"
#include "PermissionKit/QXWizardBrand.hpp"

namespace orlen::test {

inline qx::QXWizardBrand wizardTestBrand(int side = 44, double radius = 10) {
    using qx::QXWizardColor;
    auto pair = [](QXWizardColor light, QXWizardColor dark) { return [=](bool d) { return d ? dark : light; }; };
    return qx::QXWizardBrand(
        pair({0.04, 0.44, 0.96, 1}, {0.25, 0.58, 1, 1}), pair({0.1, 0.1, 0.12, 1}, {0.95, 0.95, 0.97, 1}),
        pair({0.4, 0.4, 0.45, 1}, {0.66, 0.66, 0.72, 1}), pair({0.97, 0.97, 0.98, 1}, {0.11, 0.12, 0.15, 1}),
        pair({1, 1, 1, 1}, {1, 1, 1, 1}), pair({0.02, 0.38, 0.86, 1}, {0.45, 0.7, 1, 1}),
        [side, radius](bool dark) -> qx::QXView {
            qx::QXShapeLook look;
            look.radius = radius;
            look.fill = dark ? QXWizardColor{0.25, 0.58, 1, 1} : QXWizardColor{0.04, 0.44, 0.96, 1};
            auto* mark = Gtk::make_managed<qx::QXShape>(look);
            mark->set_size_request(side, side);
            return static_cast<Gtk::Widget*>(mark);
        });
}

}  // namespace orlen::test
