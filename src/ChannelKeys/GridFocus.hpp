#pragma once
// How the home grid shows its selected tile, and how a sidebar row shows that it
// is highlighted. Pure: the caller reads the style preference and passes it in.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct GridFocus {
    using Id = std::optional<std::string>;

    enum class Style { dim, enlarge };

    // The preference that stores the chosen style's raw value.
    static const std::vector<Style>& allStyles();  // dim, then enlarge
    static std::string rawValue(Style style);
    static std::optional<Style> styleFromRaw(const std::string& raw);
    static std::string title(Style style);
    static std::string detail(Style style);
    // "enlarge" reads as enlarge; anything else (nothing stored, unknown text) as dim.
    static Style stored(const Id& raw);

    struct Look {
        double opacity = 1;
        double scale = 1;
        bool raised = false;
        bool operator==(const Look&) const = default;
    };
    static constexpr Look plain{1, 1, false};

    static constexpr double dimmed = 0.34;          // opacity of a tile that steps back
    static constexpr double lift = 1.06;            // the cursor's tile in the dim style
    static constexpr double fade = 0.18;            // seconds of the ease-out to a new look
    static constexpr double enlarge = 1.38;         // the popped-out tile in the enlarge style
    static constexpr double tileHoverScale = 1.04;  // a tile under the pointer
    static constexpr double railFill = 0.22;        // fill of the highlighted sidebar row

    // The selected id: none while a tile is dragged, else the hovered tile, else the cursor.
    static Id focused(const Id& cursor, const Id& hovered, const Id& dragging);
    static Look look(const std::string& id, const Id& cursor, const Id& hovered, const Id& dragging, Style style);

    struct Popout {
        std::string id;
        double scale = 1;
        bool operator==(const Popout&) const = default;
    };
    static std::optional<Popout> popout(const Id& cursor, const Id& hovered, const Id& dragging, Style style);

    struct Anchor {
        double x = 0.5;
        double y = 0.5;
        bool operator==(const Anchor&) const = default;
    };
    // The unit point an enlarged tile grows from, so tiles at the grid's edges grow inward.
    static Anchor anchor(int index, int columns, int count);

    // The cursor as the grid shows it: none while the sidebar holds the focus.
    static Id gridCursor(const Id& cursor, bool railFocused);
    static double railHighlight(const std::string& id, const Id& focused, const Id& hovered);

    // The rules the self-test checks; a test may hand in altered ones to see
    // the self-test catch them.
    struct Rules {
        std::function<Look(const std::string&, const Id&, const Id&, const Id&, Style)> look = GridFocus::look;
        std::function<double(const std::string&, const Id&, const Id&)> railHighlight = GridFocus::railHighlight;
        std::function<Style(const Id&)> stored = GridFocus::stored;
    };
};

}  // namespace orlen
