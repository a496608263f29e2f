/*
 * Holds the painting and text helpers the wizard's screens are built from. `QXBin` owns the link
 * to a single child and passes measuring and allocation through to it; `QXShape` adds padding and
 * a painted outline around that child, and `QXMotion` scales and fades it over time. The free
 * functions turn wizard colours, sizes and weights into the toolkit's forms, make labels and flat
 * buttons, and measure text without a widget. A child goes in through `setChild`, which keeps
 * `child_` and the toolkit's parent link in step.
 */
#include "OrlenApp/Permissions/WizardPaint.hpp"

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>
#include <pango/pangocairo.h>
#include <pangomm/attrlist.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "QXMenuKit/QXAccessibleName.hpp"

namespace qx {

Gdk::RGBA rgba(QXWizardColor c) {
    Gdk::RGBA out;
    out.set_rgba(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                 static_cast<float>(c.opacity));
    return out;
}

QXColor kitColor(QXWizardColor c) { return {c.red, c.green, c.blue, c.opacity}; }

bool animationsOn(const Gtk::Widget& widget) {
    GtkSettings* settings = gtk_widget_get_settings(const_cast<GtkWidget*>(widget.gobj()));
    // Has to be a gboolean, since g_object_get writes through the pointer without knowing its
    // type. It stays TRUE when there are no settings to ask.
    gboolean on = TRUE;
    if (settings) g_object_get(settings, "gtk-enable-animations", &on, nullptr);
    return on;
}

QXBin::QXBin() : Glib::ObjectBase("QXBin") {
    // A holder: a screen reader reads what it holds. Set before the accessible
    // object exists (a holder that is more sets its own role after this).
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    // The toolkit finalizes a widget that still holds children with a
    // warning, before this object's destructor would run: let go on destroy.
    signal_destroy().connect([this] {
        // The parent link is what keeps a managed child alive, so unparenting may free it; the
        // pointer is cleared so that the destructor does not unparent it again.
        if (child_) child_->unparent();
        child_ = nullptr;
    });
}

QXBin::~QXBin() {
    if (child_ && gobj()) child_->unparent();
    child_ = nullptr;
}

// Null empties the holder. A new child must not have a parent yet, since set_parent refuses one
// that does.
void QXBin::setChild(Gtk::Widget* child) {
    // Without this, setting the same child again would unparent it first and could free the very
    // widget being set.
    if (child_ == child) return;
    if (child_) child_->unparent();
    child_ = child;
    if (child_) child_->set_parent(*this);
    if (gobj()) queue_resize();
}

Gtk::SizeRequestMode QXBin::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void QXBin::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                          int& natural_baseline) const {
    // These results stand when there is no visible child: the holder then asks for no space and
    // reports no baseline.
    minimum = natural = 0;
    minimum_baseline = natural_baseline = -1;
    if (child_ && child_->get_visible())
        child_->measure(orientation, for_size, minimum, natural, minimum_baseline, natural_baseline);
}

void QXBin::size_allocate_vfunc(int width, int height, int baseline) {
    if (child_ && child_->get_visible()) child_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

QXShape::QXShape(QXShapeLook look, Gtk::Widget* child) : look_(std::move(look)) {
    if (child) setChild(child);
}

// Padding and minimum width are part of the look, so a new one needs a new measure and not just a
// redraw.
void QXShape::setLook(QXShapeLook look) {
    look_ = std::move(look);
    queue_resize();
}

// Takes the padding off the given size, measures the child, and adds the padding back. With 14 on
// each side, a height asked for at width 300 measures the child at 272, and a child 40 high gives
// 68.
void QXShape::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& mb,
                            int& nb) const {
    const bool h = orientation == Gtk::Orientation::HORIZONTAL;
    const int pad = 2 * (h ? look_.padX : look_.padY);
    // `for_size` runs along the other axis, so it loses the other axis's padding. A negative value
    // means no constraint and must stay -1; the clamp keeps a size smaller than the padding from
    // turning into that.
    const int inner = for_size < 0 ? -1 : std::max(for_size - 2 * (h ? look_.padY : look_.padX), 0);
    QXBin::measure_vfunc(orientation, inner, minimum, natural, mb, nb);
    minimum += pad;
    natural += pad;
    if (h) {
        minimum = std::max(minimum, look_.minWidth);
        natural = std::max(natural, look_.minWidth);
    }
    // The child's baseline does not count the padding above it, so none is passed on.
    mb = nb = -1;
}

void QXShape::size_allocate_vfunc(int width, int height, int) {
    if (!child_ || !child_->get_visible()) return;
    // Must take off the same padding that `measure_vfunc` added, or the child gets a size it did
    // not ask for.
    const int w = std::max(width - 2 * look_.padX, 0), h = std::max(height - 2 * look_.padY, 0);
    child_->size_allocate(Gtk::Allocation(look_.padX, look_.padY, w, h), -1);
}

// Paints from back to front: shadow, fill, stroke, then the child. The outline is skipped at zero
// size.
void QXShape::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = get_width(), h = get_height();
    if (w > 0 && h > 0) {
        // A negative radius means half the height. Others are capped at half the shorter side: 10
        // on a box 100 by 12 becomes 6.
        const double r = look_.radius < 0 ? h / 2 : std::min(look_.radius, std::min(w, h) / 2);
        GskRoundedRect outline;
        graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
        gsk_rounded_rect_init_from_rect(&outline, &box, static_cast<float>(r));
        GtkSnapshot* s = snapshot->gobj();
        if (look_.shadow) {
            const GdkRGBA c = *rgba(*look_.shadow).gobj();
            gtk_snapshot_append_outset_shadow(s, &outline, &c, 0, static_cast<float>(look_.shadowY), 0,
                                              static_cast<float>(look_.shadowRadius));
        }
        if (look_.fill) {
            const GdkRGBA c = *rgba(*look_.fill).gobj();
            gtk_snapshot_push_rounded_clip(s, &outline);
            gtk_snapshot_append_color(s, &c, &box);
            gtk_snapshot_pop(s);
        }
        if (look_.stroke) {
            auto cr = Cairo::make_refptr_for_instance(new Cairo::Context(gtk_snapshot_append_cairo(s, &box), true));
            // A stroke is centred on its path, so the path moves in by half the line width to keep
            // the line inside the widget. A width of 1 and a radius of 10 give an inset of 0.5 and
            // a corner radius of 9.5, which keeps the outer edge on the fill's outline.
            const double in = look_.lineWidth / 2;
            const double rr = std::max(r - in, 0.0), x0 = in, y0 = in, x1 = w - in, y1 = h - in;
            cr->begin_new_sub_path();
            // The four corners run clockwise from the top right; cairo joins one arc to the next
            // with a straight line, which makes the sides.
            cr->arc(x1 - rr, y0 + rr, rr, -M_PI / 2, 0);
            cr->arc(x1 - rr, y1 - rr, rr, 0, M_PI / 2);
            cr->arc(x0 + rr, y1 - rr, rr, M_PI / 2, M_PI);
            cr->arc(x0 + rr, y0 + rr, rr, M_PI, 3 * M_PI / 2);
            cr->close_path();
            cr->set_line_width(look_.lineWidth);
            if (!look_.dash.empty()) cr->set_dash(look_.dash, 0);
            const auto& c = *look_.stroke;
            cr->set_source_rgba(c.red, c.green, c.blue, c.opacity);
            cr->stroke();
        }
    }
    if (child_) snapshot_child(*child_, snapshot);
}

QXMotion::QXMotion(Gtk::Widget* child) { setChild(child); }

QXMotion::~QXMotion() {
    if (tick_ && gobj()) remove_tick_callback(tick_);
}

// Calls `step` with a progress from 0 to 1, once per frame, and redraws after it. A running
// animation is dropped where it stands, without its final `step(1)`, so a step should set whatever
// it animates from the progress alone.
void QXMotion::start(double seconds, std::function<void(double)> step) {
    if (tick_) remove_tick_callback(tick_);
    tick_ = 0;
    // With nothing to animate it goes straight to the end state, so callers get the same final
    // look either way.
    if (!animationsOn(*this) || seconds <= 0) {
        step(1);
        queue_draw();
        return;
    }
    // Puts the start state in place before the first tick, so the child is not drawn for a frame
    // at its old scale.
    step(0);
    // Time counts from the first tick, not from this call, so a delay before the first frame does
    // not eat into the animation. The value sits behind a pointer because the callback cannot
    // change what it captured by value.
    auto begun = std::make_shared<gint64>(-1);
    tick_ =
        add_tick_callback([this, seconds, step = std::move(step), begun](const Glib::RefPtr<Gdk::FrameClock>& clock) {
            const gint64 now = clock->get_frame_time();
            if (*begun < 0) *begun = now;
            // With 0.2 s to run, a tick 50 ms after the first gives 0.25; the clamp makes the last
            // step exactly 1.
            const double t = std::clamp((now - *begun) / (seconds * 1e6), 0.0, 1.0);
            step(t);
            queue_draw();
            if (t < 1) return true;
            // Returning false removes the callback, so its id is forgotten first; otherwise a
            // later `start` or the destructor would remove it a second time.
            tick_ = 0;
            return false;
        });
    queue_draw();
}

void QXMotion::enter(double fromScale, double seconds, bool fade) {
    start(seconds, [this, fromScale, fade](double t) {
        // At a progress of 0.25 this is 1 - 0.75³, about 0.58, so an entry from scale 0.9 is
        // already near 0.958.
        const double e = 1 - std::pow(1 - t, 3);  // ease out
        scale_ = fromScale + (1 - fromScale) * e;
        opacity_ = fade ? e : 1;
    });
}

void QXMotion::pulse(double seconds) {
    start(seconds, [this](double t) {
        // Half a sine wave: 1 at the start, 1.25 halfway and 1 again at the end, so no scale is
        // left behind.
        scale_ = 1 + 0.25 * std::sin(M_PI * t);
        opacity_ = 1;
    });
}

// Scales about the centre: points are moved by minus the centre, scaled, then moved back, the call
// made last applying first. At width 100 and scale 0.9 the left edge lands on 5 and the right on
// 95. The allocation is untouched, so neighbours do not move.
void QXMotion::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!child_) return;
    const float cx = get_width() / 2.0f, cy = get_height() / 2.0f;
    gtk_snapshot_save(snapshot->gobj());
    {
        graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(cx), static_cast<float>(cy));
        gtk_snapshot_translate(snapshot->gobj(), &p);
    }
    gtk_snapshot_scale(snapshot->gobj(), static_cast<float>(scale_), static_cast<float>(scale_));
    {
        graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(-cx), static_cast<float>(-cy));
        gtk_snapshot_translate(snapshot->gobj(), &p);
    }
    if (opacity_ < 1) gtk_snapshot_push_opacity(snapshot->gobj(), std::max(opacity_, 0.0));
    snapshot_child(*child_, snapshot);
    // The condition must match the push above, since pushes and pops have to pair up before the
    // restore.
    if (opacity_ < 1) gtk_snapshot_pop(snapshot->gobj());
    gtk_snapshot_restore(snapshot->gobj());
}

// Replaces the label's whole attribute list, so anything extra, such as an underline, has to be
// added afterwards. Red, green and blue are expected within 0 to 1, as they are scaled straight to
// 16 bits.
void setWizardText(Gtk::Label& label, double size, Pango::Weight weight, QXWizardColor color, double tracking) {
    Pango::AttrList attrs;
    // Absolute, so the display's text resolution does not scale it: 12.5 is stored as 12800.
    auto sizeAttr = Pango::Attribute::create_attr_size_absolute(static_cast<int>(std::lround(size * PANGO_SCALE)));
    attrs.insert(sizeAttr);
    auto weightAttr = Pango::Attribute::create_attr_weight(weight);
    attrs.insert(weightAttr);
    auto fg = Pango::Attribute::create_attr_foreground(static_cast<guint16>(std::lround(color.red * 65535)),
                                                       static_cast<guint16>(std::lround(color.green * 65535)),
                                                       static_cast<guint16>(std::lround(color.blue * 65535)));
    attrs.insert(fg);
    auto alpha = Pango::Attribute::create_attr_foreground_alpha(
        static_cast<guint16>(std::lround(std::clamp(color.opacity, 0.0, 1.0) * 65535)));
    attrs.insert(alpha);
    if (tracking != 0) {
        auto spacing =
            Pango::Attribute::create_attr_letter_spacing(static_cast<int>(std::lround(tracking * PANGO_SCALE)));
        attrs.insert(spacing);
    }
    label.set_attributes(attrs);
}

Gtk::Label* wizardLabel(const std::string& text, double size, Pango::Weight weight, QXWizardColor color,
                        double tracking) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    setWizardText(*label, size, weight, color, tracking);
    return label;
}

// `face` must not be null. The button is managed, so the container it is put in owns it, and the
// face goes with it.
Gtk::Button* plainButton(Gtk::Widget* face, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("qx-plain");
    button->set_child(*face);
    // A button with a face of its own is not named by GTK: it reads the
    // texts its face shows. The toolkit holds the widgets a name refers to:
    // let go as the button goes.
    qx::QXAccessibleName::byContent(*button, *face);
    button->signal_destroy().connect([button] { qx::QXAccessibleName::letGo(*button); });
    button->signal_clicked().connect(std::move(action));
    return button;
}

// The rule is limited to the owner's own scope class, so buttons elsewhere keep their look.
// `style` is held by reference in the realize handler and must last as long as the owner can be
// realized.
void attachPlainButtons(Gtk::Widget& owner, QXLookStyle& style) {
    owner.add_css_class(style.scope());
    style.load("." + style.scope() +
               " button.qx-plain { background: none; border: none; box-shadow: "
               "none; padding: 0; margin: 0; "
               "min-height: 0; min-width: 0; outline: none; }");
    // On the display from the start, so the first frame already draws plain
    // buttons.
    style.attach(owner.get_display());
    owner.signal_realize().connect([&owner, &style] { style.attach(owner.get_display()); });
}

namespace {

// The extents of `text` in the system font as the screens set it; wrapped at
// `width` when one is given.
PangoRectangle textExtents(const std::string& text, double size, Pango::Weight weight, std::optional<double> width) {
    PangoFontMap* map = pango_cairo_font_map_get_default();  // the thread's own, not ours to free
    std::unique_ptr<PangoContext, decltype(&g_object_unref)> context(pango_font_map_create_context(map),
                                                                     g_object_unref);
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_layout_new(context.get()), g_object_unref);
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string("Sans"), pango_font_description_free);
    pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(weight));
    pango_layout_set_font_description(layout.get(), font.get());
    if (width) {
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        // Pango takes the wrap width in its own units: 280 becomes 286720. With no width set,
        // lines break only where the text does.
        pango_layout_set_width(layout.get(), static_cast<int>(*width * PANGO_SCALE));
    }
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    PangoRectangle logical;
    // The logical box covers the full line height and advance width, not just the ink, which is
    // the space a label would take.
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return logical;
}

}  // namespace

// Measures at normal weight; a heavier text can wrap differently and come out taller.
double wizardTextHeight(const std::string& text, double size, double width) {
    return static_cast<double>(textExtents(text, size, Pango::Weight::NORMAL, width).height) / PANGO_SCALE;
}

// No wrap width is passed, so a text with line breaks gives the width of its longest line.
double wizardTextWidth(const std::string& text, double size, Pango::Weight weight) {
    return static_cast<double>(textExtents(text, size, weight, std::nullopt).width) / PANGO_SCALE;
}

}  // namespace qx
