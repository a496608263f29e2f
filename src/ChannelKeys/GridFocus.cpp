/*
 * Works out which tile or sidebar row stands out and how, from ids the caller passes in on every
 * call. The two styles share one selection rule, focused, but split the drawing: look answers for
 * the dim style and popout for the enlarge style, so for one selection at most one of them changes
 * anything. anchor adds the point from which a popped-out tile grows.
 */
#include "ChannelKeys/GridFocus.hpp"

namespace orlen {

const std::vector<GridFocus::Style>& GridFocus::allStyles() {
    static const std::vector<Style> all = {Style::dim, Style::enlarge};
    return all;
}

std::string GridFocus::rawValue(Style style) { return style == Style::enlarge ? "enlarge" : "dim"; }

std::optional<GridFocus::Style> GridFocus::styleFromRaw(const std::string& raw) {
    if (raw == "dim") return Style::dim;
    if (raw == "enlarge") return Style::enlarge;
    return std::nullopt;
}

std::string GridFocus::title(Style style) { return style == Style::enlarge ? "Enlarge" : "Dim the rest"; }

std::string GridFocus::detail(Style style) {
    if (style == Style::enlarge)
        return "The tile you are on grows well past its neighbors, the way Prime Video does, and nothing dims.";
    return "Every other tile steps back, so the one you are on is the bright one.";
}

GridFocus::Style GridFocus::stored(const Id& raw) {
    return raw && *raw == "enlarge" ? Style::enlarge : Style::dim;
}

GridFocus::Id GridFocus::focused(const Id& cursor, const Id& hovered, const Id& dragging) {
    if (dragging) return std::nullopt;
    return hovered ? hovered : cursor;
}

// With the cursor on "a" in the dim style, "a" gets opacity 1, scale 1.06 and raised, while "b"
// gets opacity 0.34. If the pointer selects "a" instead, its scale here stays 1.0.
GridFocus::Look GridFocus::look(const std::string& id, const Id& cursor, const Id& hovered, const Id& dragging,
                                Style style) {
    auto selected = focused(cursor, hovered, dragging);
    if (!selected || style == Style::enlarge) return plain;
    if (id != *selected) return Look{dimmed, 1, false};
    return Look{1, hovered ? 1.0 : lift, true};
}

std::optional<GridFocus::Popout> GridFocus::popout(const Id& cursor, const Id& hovered, const Id& dragging,
                                                   Style style) {
    if (style != Style::enlarge) return std::nullopt;
    auto selected = focused(cursor, hovered, dragging);
    if (!selected) return std::nullopt;
    return Popout{*selected, enlarge};
}

GridFocus::Anchor GridFocus::anchor(int index, int columns, int count) {
    if (columns <= 0 || count <= 0 || index < 0) return {0.5, 0.5};
    Anchor a;
    // A single column needs its own case, because index % 1 is 0 and would pin the tile to the
    // left edge.
    if (columns == 1) a.x = 0.5;
    else if (index % columns == 0) a.x = 0;
    else if (index % columns == columns - 1) a.x = 1;
    else a.x = 0.5;
    // The top row is tested before the bottom one, so a grid of one row grows downward. With 4
    // columns and 10 tiles, index 7 gives (1, 0.5) and index 9, in the last row, gives (0.5, 1).
    if (count - 1 < columns || index < columns) a.y = 0;
    else if (index / columns == (count - 1) / columns) a.y = 1;
    else a.y = 0.5;
    return a;
}

GridFocus::Id GridFocus::gridCursor(const Id& cursor, bool railFocused) {
    if (railFocused) return std::nullopt;
    return cursor;
}

double GridFocus::railHighlight(const std::string& id, const Id& focused, const Id& hovered) {
    // The pointer takes precedence over the focus, so a hovered row takes the highlight away from
    // the focused one.
    const Id& lit = hovered ? hovered : focused;
    return lit && *lit == id ? railFill : 0;
}

}  // namespace orlen
