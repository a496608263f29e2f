/*
 * Paints the remote at fixed coordinates and builds the legend beside it from ordinary widgets.
 * The constructor creates the drawing once, while rebuild() replaces the legend at construction,
 * on a change of mode and when the appearance changes. The drawing keeps no mode or colours of its
 * own: it reads them from its owner at each snapshot, so rebuild() just queues a redraw for it.
 */
#include "OrlenApp/SiriRemote/SiriRemoteDiagram.hpp"

#include <gtk/gtk.h>

#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

namespace {

using Mode = SiriRemoteDiagram::Mode;

// The levels of one grey: light scheme, dark scheme.
struct Level {
    double light, dark;
};
constexpr Level bodyFill{0.88, 0.22};
constexpr Level outline{0.46, 0.58};
constexpr Level buttonFill{0.98, 0.32};
constexpr Level symbolGrey{0.4, 0.8};

// Drawing helpers over a borrowed snapshot, meant to live no longer than one draw call. Positions
// are the top left corner of a shape, not its centre.
struct Painter {
    GtkSnapshot* s;
    bool dark;

    GdkRGBA grey(Level l, double opacity = 1) const {
        const double v = dark ? l.dark : l.light;
        return GdkRGBA{float(v), float(v), float(v), float(opacity)};
    }
    static GskRoundedRect rounded(double x, double y, double w, double h, double radius) {
        GskRoundedRect rr;
        graphene_rect_t r = GRAPHENE_RECT_INIT(float(x), float(y), float(w), float(h));
        gsk_rounded_rect_init_from_rect(&rr, &r, float(radius));
        return rr;
    }
    // The colour node is a plain rectangle, so the rounded clip gives it its corners. Push and pop
    // must stay paired, or whatever is drawn next would be clipped to this shape too. A fully
    // transparent colour adds no node.
    void fill(const GskRoundedRect& rr, const GdkRGBA& color) const {
        if (color.alpha <= 0) return;
        gtk_snapshot_push_rounded_clip(s, &rr);
        gtk_snapshot_append_color(s, &color, &rr.bounds);
        gtk_snapshot_pop(s);
    }
    void stroke(const GskRoundedRect& rr, const GdkRGBA& color) const {
        const float widths[4] = {1, 1, 1, 1};
        const GdkRGBA colors[4] = {color, color, color, color};
        gtk_snapshot_append_border(s, &rr, widths, colors);
    }
    void symbol(const char* name, double x, double y, double frame, double size, const GdkRGBA& c) const {
        // The RefPtr gives up a reference when it goes out of scope; without the extra one it
        // would give up the caller's.
        auto snapshot = std::dynamic_pointer_cast<Gtk::Snapshot>(Glib::wrap(s, true));  // a reference of its own
        if (!snapshot) return;
        qx::QXSymbol::draw(*snapshot, name, qx::QXRect{x, y, frame, frame}, size,
                           qx::QXColor{c.red, c.green, c.blue, c.alpha});
    }
    // The outline comes last so that it lies over the fill and the symbol. A radius of d / 2 makes
    // the circle: at x 10, y 92 with d 24 its centre is 22, 104. A null name leaves the button
    // blank.
    void round(double x, double y, double d, bool lit, const char* name, double size, const GdkRGBA& accent) const {
        auto circle = rounded(x, y, d, d, d / 2);
        fill(circle, lit ? accent : grey(buttonFill));
        if (name) symbol(name, x, y, d, size, lit ? GdkRGBA{1, 1, 1, 1} : grey(symbolGrey));
        stroke(circle, lit ? accent : grey(outline));
    }
};

// Scales the alpha the colour already has: an accent of alpha 0.5 at opacity 0.32 comes out at
// 0.16.
GdkRGBA withOpacity(GdkRGBA c, double opacity) {
    c.alpha = float(c.alpha * opacity);
    return c;
}

}  // namespace

void SiriRemoteDiagram::drawRemote(Gtk::Snapshot& snapshot, Mode mode, bool dark, const Gdk::RGBA& accentColor) {
    const Painter p{snapshot.gobj(), dark};
    const GdkRGBA accent = *accentColor.gobj();
    const bool map = mode == Mode::map;

    // Body and side button.
    auto body = Painter::rounded(0, 0, 76, 236, 22);
    p.fill(body, p.grey(bodyFill));
    p.stroke(body, p.grey(outline));
    // Starts at x 75, one unit inside the body's right edge at 76, and ends at 78, which is the
    // full drawing width.
    p.fill(Painter::rounded(75, 40, 3, 26, 1.5), p.grey(outline));
    // Power, never lit.
    p.round(57, 9, 11, false, "power", 6, accent);
    // Clickpad and its centre.
    auto pad = Painter::rounded(9, 24, 58, 58, 29);
    // The pad takes a see-through accent in map mode, so the centre, filled with the full accent
    // below, stays distinct from it.
    p.fill(pad, map ? withOpacity(accent, dark ? 0.32 : 0.22) : p.grey(buttonFill));
    p.stroke(pad, map ? accent : p.grey(outline));
    auto centre = Painter::rounded(25, 40, 26, 26, 13);
    // In hold mode the centre gets no fill of its own and the pad shows through its outline.
    if (map) p.fill(centre, accent);
    p.stroke(centre, map ? accent : p.grey(outline, 0.7));
    if (map) {
        p.symbol("chevron.up", 35, 27, 8, 8, accent);
        p.symbol("chevron.down", 35, 69, 8, 8, accent);
        p.symbol("chevron.left", 14, 48, 8, 8, accent);
        p.symbol("chevron.right", 56, 48, 8, 8, accent);
    }
    // Back is lit in both modes, being held for pairing and also used in Orlen; TV is lit in map
    // mode alone.
    p.round(10, 92, 24, true, "chevron.left", 9, accent);      // Back
    p.round(42, 92, 24, map, "tv", 9, accent);                  // TV
    p.round(10, 124, 24, false, "playpause.fill", 8, accent);  // play/pause
    p.round(10, 156, 24, false, "speaker.slash.fill", 9, accent);  // mute
    // The volume rocker: its upper half (Volume Up) lit while holding.
    auto rocker = Painter::rounded(42, 124, 24, 56, 12);
    p.fill(rocker, p.grey(buttonFill));
    if (!map) {
        // The accent is a square-cornered rectangle, so it is clipped to the rocker's round end.
        // It covers y 124 to 152, half of the rocker's height of 56.
        gtk_snapshot_push_rounded_clip(p.s, &rocker);
        graphene_rect_t up = GRAPHENE_RECT_INIT(42, 124, 24, 28);
        gtk_snapshot_append_color(p.s, &accent, &up);
        gtk_snapshot_pop(p.s);
    }
    // The plus is white in hold mode because it then stands on the accent.
    p.symbol("plus", 42, 124, 24, 10, map ? p.grey(symbolGrey) : GdkRGBA{1, 1, 1, 1});
    p.symbol("minus", 42, 152, 24, 10, p.grey(symbolGrey));
    // Drawn after the accent half, which would otherwise cover the upper part of the outline.
    p.stroke(rocker, p.grey(outline));
}

// The picture part of the diagram. It reads its owner's private mode and appearance, so the owner
// must be alive whenever it is drawn.
class SiriRemoteDiagram::Drawing : public Gtk::Widget {
public:
    explicit Drawing(SiriRemoteDiagram& owner) : Glib::ObjectBase("OrlenSiriRemoteDrawing"), owner_(owner) {
        // The picture of the one image the diagram is: its label says what it shows.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
        set_halign(Gtk::Align::START);
        set_valign(Gtk::Align::START);
    }

protected:
    // Minimum and natural size are the same and ignore the size offered in the other direction,
    // since the painting does not scale. A baseline of -1 means there is none.
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override {
        minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? int(drawingWidth) : int(drawingHeight);
        minimum_baseline = natural_baseline = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        drawRemote(*snapshot, owner_.mode_, owner_.appearance_.isDark(), RemoteLook::accent(*this));
    }

private:
    SiriRemoteDiagram& owner_;
};

// The appearance is kept by reference and read at each draw, so it must outlive the diagram.
SiriRemoteDiagram::SiriRemoteDiagram(Mode mode, Appearance& appearance)
    : Glib::ObjectBase("OrlenSiriRemoteDiagram"),
      Gtk::Box(Gtk::Orientation::HORIZONTAL, 16),
      mode_(mode),
      appearance_(appearance) {
    set_valign(Gtk::Align::START);
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
    drawing_ = Gtk::make_managed<Drawing>(*this);
    append(*drawing_);
    // Needs drawing_ in place, as it ends by queueing a redraw on it. The drawing was appended
    // first, which puts the legend after it in the row.
    rebuild();
    appearanceChanged_ = appearance_.changed.connect([this] { rebuild(); });
}

// The connected lambda captures this and must not be called once the diagram is gone.
SiriRemoteDiagram::~SiriRemoteDiagram() { appearanceChanged_.disconnect(); }

void SiriRemoteDiagram::setMode(Mode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    rebuild();
}

void SiriRemoteDiagram::rebuild() {
    // The trailing -1 ends the argument list and has to stay last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, accessibleLabel(mode_), -1);
    // There is no holder on the first run. Later, legend_ must not be used between this removal
    // and its new value below.
    if (legendHolder_) remove(*legendHolder_);
    // The muted label colours are fixed when the labels are made, which is why a change of scheme
    // needs a new legend.
    const bool dark = appearance_.isDark();
    using F = RemoteLook::Font;
    if (mode_ == Mode::hold) {
        legend_ = RemoteLook::column(12);
        // Lines the callouts up with the drawing: 81 plus the column's spacing of 12 starts the
        // first at y 93. With a row as high as its 22 disc, its centre is at 104, the same as
        // Back's at 92 + 12.
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_size_request(-1, 81);
        legend_->append(*spacer);
        for (auto [words, symbol] : {std::pair{"Back", "chevron.left"}, std::pair{"Volume Up (+)", "plus"}}) {
            auto* callout = RemoteLook::row(8);
            auto* disc = Gtk::make_managed<Gtk::Overlay>();
            auto* dot = Gtk::make_managed<Gtk::DrawingArea>();
            dot->set_content_width(22);
            dot->set_content_height(22);
            // The accent is looked up at each draw instead of being stored, so the dot follows the
            // theme.
            dot->set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
                const auto a = RemoteLook::accent(*this);
                cr->set_source_rgba(a.get_red(), a.get_green(), a.get_blue(), a.get_alpha());
                cr->arc(w / 2.0, h / 2.0, w / 2.0, 0, 2 * G_PI);
                cr->fill();
            });
            disc->set_child(*dot);
            disc->add_overlay(*Gtk::make_managed<RemoteSymbol>(symbol, 11, RemoteLook::white()));
            callout->append(*disc);
            auto* label = RemoteLook::text(words, F::bodySemibold);
            label->set_hexpand(false);
            callout->append(*label);
            legend_->append(*callout);
        }
        auto* hold = RemoteLook::text("Hold both for 5 seconds");
        hold->set_margin_top(2);
        legend_->append(*hold);
    } else {
        legend_ = RemoteLook::column(9);
        auto* heading = RemoteLook::text("Once paired, this is what each button does in Orlen", F::calloutSemibold);
        heading->set_margin_bottom(2);
        legend_->append(*heading);
        struct Row {
            const char* title;
            const char* detail;
            bool muted;
        };
        for (const Row& r : {Row{"Power (top right)", "Orlen ignores it: the computer handles it", true},
                             Row{"Clickpad edges", "Move the selection", false},
                             Row{"Press the clickpad", "Open what is selected", false},
                             Row{"Back", "Go back a step, or hold it to jump home", false},
                             Row{"TV", "Orlen's home screen, in one press", false},
                             Row{"Play, pause, volume, mute", "Handled by the computer, not Orlen", true}}) {
            auto* box = RemoteLook::column(1);
            auto* title = RemoteLook::text(r.title, F::calloutSemibold);
            // Titles are greyed for the buttons the computer handles; the detail line is grey in
            // each row.
            if (r.muted) RemoteLook::muted(*title, dark);
            auto* detail = RemoteLook::text(r.detail, F::callout);
            RemoteLook::muted(*detail, dark);
            box->append(*title);
            box->append(*detail);
            legend_->append(*box);
        }
    }
    // Beside the drawing, the legend is asked for its width at the row's
    // height: held, it answers without laying its lines out at width after width.
    legend_->set_hexpand(true);
    legendHolder_ = Gtk::make_managed<RemoteWidthFirst>(*legend_);
    legendHolder_->set_hexpand(true);
    legendHolder_->set_valign(Gtk::Align::START);
    // The legend is part of the one image: not read item by item.
    for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(legendHolder_), static_cast<Gtk::Widget*>(legend_)})
        gtk_accessible_update_state(GTK_ACCESSIBLE(w->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    append(*legendHolder_);
    // The mode or scheme may have changed without any change in the drawing's size, so it has to
    // be told to repaint.
    drawing_->queue_draw();
}

}  // namespace orlen
