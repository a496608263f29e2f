#pragma once
// A view of the permission wizard's screens, made on demand. This layer draws
// nothing: the wizard's views (built with the toolkit, above this layer) say
// what a view holds, and a maker is only called when a screen shows it, so a
// process that never shows the wizard never makes one.
#include <any>
#include <functional>

namespace qx {

using QXView = std::any;
// Makes the view for the dark (true) or the light appearance.
using QXViewMaker = std::function<QXView(bool dark)>;

}  // namespace qx
