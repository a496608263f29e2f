// How the window-shape lines write a size, apart from the widget: the
// self-test of this rule runs in a tool run that loads no toolkit, and this
// object is all it takes from here.
#include <cmath>
#include <string>

#include "Settings/WindowShapeReporter.hpp"

namespace orlen {

std::string WindowShapeReporter::pt(double value) {
    if (!std::isfinite(value) || value >= 1'000'000) return "unbounded";
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

}  // namespace orlen
