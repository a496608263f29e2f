/*
 * Builds the clamshell window's drawings out of small fixed-size widgets and labels. Shape reports
 * a constant size and hands its snapshot to a stored function, which paints rounded boxes and bars
 * at fixed coordinates. rebuild throws away the children and makes them again for the current mode
 * and colour scheme; it runs from the constructor and on each appearance change, because the
 * scheme is captured by value in the drawing functions. The accessible label sits on the outer
 * box, so it outlasts a rebuild.
 */
#include "Television/ClamshellDiagram.hpp"

#include <functional>

#include <gtk/gtk.h>

#include "MediaShell/Palette.hpp"
#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

namespace {

using Mode = ClamshellDiagram::Mode;
using Level = ClamshellDiagram::Level;

// The same level goes into red, green and blue: `outline` in the dark scheme gives 0.62 three
// times, with the opacity as alpha.
GdkRGBA grey(Level level, bool dark, double opacity = 1) {
    const auto v = float(level.in(dark));
    return GdkRGBA{v, v, v, float(opacity)};
}

GskRoundedRect rounded(double x, double y, double w, double h, double radius) {
    GskRoundedRect rr;
    graphene_rect_t r = GRAPHENE_RECT_INIT(float(x), float(y), float(w), float(h));
    gsk_rounded_rect_init_from_rect(&rr, &r, float(radius));
    return rr;
}

// A filled shape with its border drawn inside the edge.
void shape(GtkSnapshot* s, const GskRoundedRect& rr, const GdkRGBA& fill, const GdkRGBA& border, float width) {
    // The clip keeps the flat fill inside the rounded corners. It must be popped before the border
    // is added, since each push needs its pop and the border follows the rounded outline by
    // itself.
    gtk_snapshot_push_rounded_clip(s, &rr);
    gtk_snapshot_append_color(s, &fill, &rr.bounds);
    gtk_snapshot_pop(s);
    const float widths[4] = {width, width, width, width};
    const GdkRGBA colors[4] = {border, border, border, border};
    gtk_snapshot_append_border(s, &rr, widths, colors);
}

void rect(GtkSnapshot* s, double x, double y, double w, double h, const GdkRGBA& color) {
    graphene_rect_t r = GRAPHENE_RECT_INIT(float(x), float(y), float(w), float(h));
    gtk_snapshot_append_color(s, &color, &r);
}

Gdk::RGBA accentOf(bool dark) { return Palette::forScheme(dark).accent.displayColor(); }

// A fixed-size drawing.
class Shape : public Gtk::Widget {
public:
    using Draw = std::function<void(Gtk::Snapshot&)>;
    Shape(int width, int height, Draw draw)
        : Glib::ObjectBase("OrlenClamshellShape"), width_(width), height_(height), draw_(std::move(draw)) {
        // Centred instead of filled, so a larger row leaves the widget at its measured size and
        // the drawing's coordinates still span it.
        set_halign(Gtk::Align::CENTER);
        set_valign(Gtk::Align::CENTER);
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override {
        // Minimum and natural size are equal, so the drawing asks for neither less nor more than
        // its own size; a baseline of -1 means it has none.
        minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? width_ : height_;
        minimum_baseline = natural_baseline = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override { draw_(*snapshot); }

private:
    int width_, height_;
    Draw draw_;
};

}  // namespace

std::vector<ClamshellDiagram::OffRamp> ClamshellDiagram::offRamps(int floorPercent) {
    return {{"tv.slash", "The television is unplugged"},
            {"xmark.circle", "Orlen quits"},
            {"battery.25", "The battery reaches " + std::to_string(floorPercent) + "%"},
            {"arrow.counterclockwise", "Orlen stops for any reason, even a crash"}};
}

const char* ClamshellDiagram::accessibleLabel(Mode mode) {
    switch (mode) {
        case Mode::problem:
            return "A laptop with its lid closed on battery power, and a television that has gone dark.";
        case Mode::allowed: return "A laptop with its lid closed on battery power, and a television still playing.";
        case Mode::offRamps: return "The four things that turn clamshell mode back off by itself.";
    }
    // Reached only by a value outside the enum; it also gives the function a return on each path.
    return "";
}

const char* ClamshellDiagram::caption(Mode mode) {
    switch (mode) {
        case Mode::problem: return "Lid closed on battery: the television goes dark.";
        case Mode::allowed: return "Lid closed on battery: the film keeps playing.";
        case Mode::offRamps: return "";
    }
    return "";
}

void ClamshellDiagram::drawLaptop(Gtk::Snapshot& snapshot, bool dark) {
    auto* s = snapshot.gobj();
    // The lid spans 4 to 108 over a base from 0 to 112, so 4 are left on both sides. The base
    // begins at 12 and is 7 high, which ends it at 19, the height of the widget that shows it.
    shape(s, rounded(4, 0, 104, 9, 3), grey(laptopFill, dark), grey(outline, dark), 1.2f);
    shape(s, rounded(0, 12, 112, 7, 3), grey(laptopFill, dark, 0.85), grey(outline, dark), 1.2f);
}

void ClamshellDiagram::drawTelevision(Gtk::Snapshot& snapshot, bool lit, bool dark, const Gdk::RGBA& accent) {
    auto* s = snapshot.gobj();
    // A copy, so lowering the alpha leaves the caller's accent alone. An opaque accent ends up at
    // 0.85.
    GdkRGBA screen = *accent.gobj();
    screen.alpha *= 0.85f;
    shape(s, rounded(0, 0, 150, 86, 5), lit ? screen : grey(darkScreen, dark), grey(outline, dark), 1.4f);
    if (lit) qx::QXSymbol::draw(snapshot, "play.fill", qx::QXRect{0, 0, 150, 86}, 26, qx::QXColor{1, 1, 1, 1});
    // The stand is centred under the screen: 58 + 34 = 92, which leaves 58 of the 150 on the
    // right. It ends at 90 + 3 = 93, the full height of the drawing.
    rect(s, 58, 90, 34, 3, grey(outline, dark));
}

ClamshellDiagram::ClamshellDiagram(Mode mode, Appearance& appearance, int floorPercent)
    : Glib::ObjectBase("OrlenClamshellDiagram"),
      Gtk::Box(Gtk::Orientation::VERTICAL, mode == Mode::offRamps ? 9 : 10),
      mode_(mode),
      appearance_(appearance),
      floor_(floorPercent) {
    set_hexpand(true);
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
    // Set once, since the mode is fixed for the life of the widget. The -1 ends the argument list
    // and must stay last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, accessibleLabel(mode_), -1);
    rebuild();
    appearanceChanged_ = appearance_.changed.connect([this] { rebuild(); });
}

// The handler captures `this`, and the appearance may outlive the widget; a change after this
// point must not call rebuild.
ClamshellDiagram::~ClamshellDiagram() { appearanceChanged_.disconnect(); }

void ClamshellDiagram::rebuild() {
    while (auto* c = get_first_child()) remove(*c);
    // Read once for the whole rebuild, so the drawings and the texts agree on one scheme.
    const bool dark = appearance_.isDark();
    using F = RemoteLook::Font;
    auto hidden = [](Gtk::Widget& w) {
        // Part of the one image: not read on its own.
        gtk_accessible_update_state(GTK_ACCESSIBLE(w.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    };
    if (mode_ == Mode::offRamps) {
        const auto accent = accentOf(dark);
        for (const auto& ramp : offRamps(floor_)) {
            auto* row = RemoteLook::row(10);
            auto* symbol = Gtk::make_managed<RemoteSymbol>(ramp.symbol, 16, accent);
            // A fixed 20 wide slot for symbols of size 16, so the texts of the four rows begin at
            // the same place.
            symbol->set_size_request(20, -1);
            row->append(*symbol);
            auto* words = RemoteLook::text(ramp.text, F::callout);
            RemoteLook::color(*words, RemoteLook::grey(dark, text.light, text.dark));
            row->append(*words);
            hidden(*row);
            append(*row);
        }
        return;
    }
    const bool lit = mode_ == Mode::allowed;
    auto* pair = RemoteLook::row(22);
    pair->set_hexpand(false);
    pair->set_halign(Gtk::Align::START);
    auto* laptop = RemoteLook::column(3);
    // The widget's size has to match what drawLaptop paints, 112 × 19; the two are not tied
    // together by code.
    laptop->append(*Gtk::make_managed<Shape>(112, 19, [dark](Gtk::Snapshot& s) { drawLaptop(s, dark); }));
    auto* battery = Gtk::make_managed<Gtk::Label>("on battery");
    Pango::AttrList attrs;
    // A factor on the label's own font size, so the words still follow the user's text size.
    auto scale = Pango::Attribute::create_attr_scale(0.78);
    attrs.insert(scale);
    battery->set_attributes(attrs);
    RemoteLook::color(*battery, RemoteLook::grey(dark, batteryLabel.light, batteryLabel.dark));
    laptop->append(*battery);
    laptop->set_valign(Gtk::Align::CENTER);
    pair->append(*laptop);
    // The line is 1.6 thick and starts at 0.2, which leaves 0.2 above and below it in a height of
    // 2.
    pair->append(*Gtk::make_managed<Shape>(30, 2, [dark](Gtk::Snapshot& s) {
        rect(s.gobj(), 0, 0.2, 30, 1.6, grey(outline, dark));
    }));
    pair->append(*Gtk::make_managed<Shape>(150, 93, [lit, dark](Gtk::Snapshot& s) {
        drawTelevision(s, lit, dark, accentOf(dark));
    }));
    hidden(*pair);
    append(*pair);
    auto* words = RemoteLook::text(caption(mode_), F::callout);
    RemoteLook::color(*words, RemoteLook::grey(dark, text.light, text.dark));
    hidden(*words);
    append(*words);
}

}  // namespace orlen
