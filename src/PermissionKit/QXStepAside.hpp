#pragma once
// Where the wizard window steps aside for the settings window: only when the
// two overlap, top edges aligned and kept on the screen's visible frame, left
// of the settings window with a 16 pt gap when that fits, else right of it
// when that fits, else no move. Frames are in screen points with the origin
// at the bottom left. Pure.
#include <optional>

namespace qx {

struct QXScreenFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const QXScreenFrame&) const = default;
};

struct QXStepAside {
    static constexpr double gap = 16;
    // The wizard's new frame, or none when it stays.
    static std::optional<QXScreenFrame> place(const QXScreenFrame& wizard, const QXScreenFrame& settings,
                                              const QXScreenFrame& visible);
};

}  // namespace qx
