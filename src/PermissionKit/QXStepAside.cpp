#include "PermissionKit/QXStepAside.hpp"

#include <algorithm>

namespace qx {

namespace {

bool overlaps(const QXScreenFrame& a, const QXScreenFrame& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

std::optional<QXScreenFrame> QXStepAside::place(const QXScreenFrame& wizard, const QXScreenFrame& settings,
                                                const QXScreenFrame& visible) {
    if (!overlaps(wizard, settings)) return std::nullopt;
    // Top edges aligned, and the whole window kept within the visible frame.
    const double top = std::min(settings.y + settings.height, visible.y + visible.height);
    const double y = std::max(top - wizard.height, visible.y);
    const double left = settings.x - gap - wizard.width;
    if (left >= visible.x) return QXScreenFrame{left, y, wizard.width, wizard.height};
    const double right = settings.x + settings.width + gap;
    if (right + wizard.width <= visible.x + visible.width) return QXScreenFrame{right, y, wizard.width, wizard.height};
    return std::nullopt;
}

}  // namespace qx
