#pragma once
// The painter of the product's mark: the icon alone or the lockup (icon with
// the name below), fitted whole and centred into any box, its threads in the
// colours of a named palette, the play thread in the user's play colour, and
// the halos in the colour of whatever lies behind. It paints strokes only and
// never fills its ground.
#include <optional>
#include <string>
#include <string_view>

#include "OrlenMarkKit/OrlenMarkPaths.hpp"
#include "OrlenMarkKit/OrlenPlayColor.hpp"
#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXPath.hpp"

typedef struct _cairo cairo_t;

namespace Gtk {
class Snapshot;
}

namespace orlen {

struct OrlenMarkArt {
    enum class Variant { icon, lockup };
    static std::optional<Variant> variantFromRaw(std::string_view raw);
    static std::string_view rawValue(Variant v);
    // The variant's box in artboard units, and its width over its height.
    static qx::QXRect box(Variant v);
    static double aspectRatio(Variant v);
    // The roles a play colour takes over: "play" and "vT".
    static bool isPlayRole(std::string_view role);

    Variant variant = Variant::icon;
    qx::QXColor color;   // every stroke its palette does not colour
    qx::QXColor ground;  // the halos: the colour behind the mark
    std::string palette;
    std::optional<OrlenPlayColor> playColor;

    // The colour of a role: the palette's entry for it, else (for a letter)
    // the palette's "word" entry, else `color`.
    qx::QXColor threadColor(std::string_view role) const;

    // Artboard to view: scale, then translate; the box fitted whole and centred.
    struct Fit {
        double scale = 1;
        double dx = 0;
        double dy = 0;
        qx::QXPoint map(qx::QXPoint p) const { return {p.x * scale + dx, p.y * scale + dy}; }
        qx::QXRect map(const qx::QXRect& r) const { return {r.x * scale + dx, r.y * scale + dy, r.width * scale, r.height * scale}; }
    };
    Fit fit(double width, double height) const;
    // The rectangle the play colour is laid across: the geometric bounds of
    // the play-role threads (not their halos), in view coordinates.
    qx::QXRect playRect(const Fit& fit) const;
    // How a stroke is painted, given the play rectangle.
    OrlenShading shading(const OrlenMarkStroke& stroke, const qx::QXRect& playRect) const;
    // The colour of letter `index` of the lockup's word.
    qx::QXColor letterColor(size_t index) const;

    // Paints the mark into a `width` × `height` box at the origin of `cr`'s
    // user space.
    void paint(cairo_t* cr, double width, double height) const;
    // Paints the mark into `area` of a snapshot, drawn at `pixelScale` pixels
    // per unit into a texture (kept for the next frame) and placed as an
    // image, so the drawing holds under any transform the snapshot carries.
    void snapshot(Gtk::Snapshot& s, const qx::QXRect& area, double pixelScale) const;

    bool operator==(const OrlenMarkArt&) const = default;
};

}  // namespace orlen
