/*
 * Supplies the overlay's shared style sheet and the small widgets its controls are built from: a
 * symbol, a card behind one child and a button face that reacts to presses. The card and the face
 * each hold a single child through QuickOneChild, and measure, allocate and draw it themselves,
 * since no layout manager does it for them. The symbol has no child and paints straight into its
 * allocation. Setters change a field and then queue a redraw, or a new layout where the size
 * depends on the field.
 */
#include "OrlenApp/QuickPlayer/QuickOverlayPieces.hpp"

#include <algorithm>
#include <cmath>

#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

namespace {

// Rounds up because GTK measures in whole points: 10.2 becomes 11, so content is not cut by a
// fraction.
int ceilPoints(double v) { return static_cast<int>(std::ceil(v)); }

}  // namespace

// The priority is 20 above the application level, so these rules win over application style sheets
// that set the same properties. The quick-plain rule repeats itself for hover, active and checked,
// as the theme styles those states separately and would bring its background or padding back.
void QuickOverlayStyle::install() {
    qx::QXDisplayStyle::install(
        gdk_display_get_default(), "orlen-quick-overlay",
        ".quick-overlay label { color: white; text-shadow: none; }\n"
        ".quick-overlay spinner { color: white; }\n"
        ".quick-overlay windowcontrols { border-spacing: 2px; }\n"
        ".quick-overlay windowcontrols button { color: white; min-width: 22px; min-height: 22px; padding: 1px; margin: 0; }\n"
        ".quick-overlay windowcontrols button:hover { background-color: rgba(255,255,255,0.15); }\n"
        ".quick-overlay windowcontrols button:active { background-color: rgba(255,255,255,0.25); }\n"
        ".quick-title { font-size: 13px; font-weight: 600; }\n"
        ".quick-subtitle { font-size: 11px; font-weight: 500; color: rgba(255,255,255,0.8); }\n"
        ".quick-time { font-size: 12px; font-weight: 500; font-feature-settings: \"tnum\"; }\n"
        ".quick-time-soft { color: rgba(255,255,255,0.8); }\n"
        ".quick-badge label { font-size: 12px; font-weight: 700; font-feature-settings: \"tnum\"; color: black; }\n"
        ".quick-chip-note { font-size: 13px; font-weight: 500; font-feature-settings: \"tnum\"; }\n"
        ".quick-start-over label { font-size: 13px; font-weight: 600; color: black; }\n"
        ".quick-hud-text { font-size: 16px; font-weight: 600; font-feature-settings: \"tnum\"; }\n"
        ".quick-play-again-text { font-size: 15px; font-weight: 600; }\n"
        ".quick-error-text { font-size: 14px; font-weight: 500; }\n"
        ".quick-bubble-text { font-size: 12px; font-weight: 600; font-feature-settings: \"tnum\"; }\n"
        "button.quick-plain, button.quick-plain:hover, button.quick-plain:active, button.quick-plain:checked {"
        " background: none; border: none; box-shadow: none; padding: 0; margin: 0; min-width: 0; min-height: 0;"
        " outline: none; }\n",
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 20);
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    // The property list has a variable length and must end with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// ----- QuickSymbolView

QuickSymbolView::QuickSymbolView(std::string name, double size, qx::QXColor color, double minFrame)
    : Glib::ObjectBase("OrlenQuickSymbol"), name_(std::move(name)), size_(size), color_(color), minFrame_(minFrame) {
    // Decoration: the button or card that holds it carries the words.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    // Pointer events pass through to the widget behind, so a click on the symbol reaches the
    // button that holds it.
    set_can_target(false);
}

void QuickSymbolView::setName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    queue_draw();
}

void QuickSymbolView::setColor(qx::QXColor color) {
    color_ = color;
    queue_draw();
}

// Needs a new layout, not just a redraw, because measure_vfunc uses this width; the early return
// spares a layout pass when nothing changed.
void QuickSymbolView::setMinWidth(double width) {
    if (width == minWidth_) return;
    minWidth_ = width;
    queue_resize();
}

void QuickSymbolView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
    // The symbol's size and the minimum frame hold in both directions, the minimum width only
    // horizontally. With size 14, frame 22 and minimum width 30 the widget asks for 30 by 22.
    double side = std::max(size_, minFrame_);
    if (orientation == Gtk::Orientation::HORIZONTAL) side = std::max(side, minWidth_);
    minimum = natural = ceilPoints(side);
    minimumBaseline = naturalBaseline = -1;
}

void QuickSymbolView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    qx::QXSymbol::draw(*snapshot, name_, {0, 0, double(get_width()), double(get_height())}, size_, color_);
}

// ----- QuickOneChild

QuickOneChild::QuickOneChild(Gtk::Widget& child) : child_(child) {
    // A child parented by hand is not released by GTK on its own; it has to be unparented before
    // this widget is finalized.
    child_.set_parent(*this);
}

QuickOneChild::~QuickOneChild() = default;

// ----- QuickCard

QuickCard::QuickCard(Gtk::Widget& child, Insets insets, double radius, std::optional<qx::QXColor> solid)
    : Glib::ObjectBase("OrlenQuickCard"), QuickOneChild(child), insets_(insets), radius_(radius), solid_(solid) {
    // A backing for what it holds, which is read on its own.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
}

void QuickCard::setSolid(std::optional<qx::QXColor> solid) {
    solid_ = solid;
    queue_draw();
}

Gtk::SizeRequestMode QuickCard::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

// Takes the insets of the other direction off the size offered before asking the child, then adds
// its own. With insets of 10 left and right and 6 above and below, a height asked for width 200
// measures the child at 180; a child 20 high makes the card 32. A negative forSize means no
// constraint and is passed on as -1, while a size smaller than the insets becomes 0.
void QuickCard::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                              int& minimumBaseline, int& naturalBaseline) const {
    const bool across = orientation == Gtk::Orientation::HORIZONTAL;
    const double extra = across ? insets_.left + insets_.right : insets_.top + insets_.bottom;
    const double otherExtra = across ? insets_.top + insets_.bottom : insets_.left + insets_.right;
    int childFor = forSize < 0 ? -1 : std::max(0, forSize - ceilPoints(otherExtra));
    int cmin = 0, cnat = 0, b1 = -1, b2 = -1;
    child_.measure(orientation, childFor, cmin, cnat, b1, b2);
    minimum = cmin + ceilPoints(extra);
    natural = cnat + ceilPoints(extra);
    minimumBaseline = naturalBaseline = -1;
}

void QuickCard::size_allocate_vfunc(int width, int height, int) {
    // The insets are summed and then rounded up exactly as in measure_vfunc, so a card given its
    // natural size leaves the child its own natural size. Keep the two in step.
    Gtk::Allocation a(static_cast<int>(insets_.left), static_cast<int>(insets_.top),
                      std::max(0, width - ceilPoints(insets_.left + insets_.right)),
                      std::max(0, height - ceilPoints(insets_.top + insets_.bottom)));
    child_.size_allocate(a, -1);
}

void QuickCard::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const qx::QXRect r{0, 0, double(get_width()), double(get_height())};
    // A negative radius asks for a capsule, whose ends follow the height: 32 high gives 16.
    const double radius = radius_ < 0 ? r.height / 2 : radius_;
    if (solid_) {
        qx::QXPaint::roundedFill(*snapshot, r, radius, *solid_);
    } else {
        // Without a solid colour two fills lie on top of each other, material first and ground
        // over it; the child comes last so that neither covers it.
        qx::QXPaint::roundedFill(*snapshot, r, radius, QuickOverlayStyle::material);
        qx::QXPaint::roundedFill(*snapshot, r, radius, QuickOverlayStyle::ground);
    }
    snapshot_child(child_, snapshot);
}

// ----- QuickPressStyle

QuickPressStyle& QuickPressStyle::apply(Gtk::Button& button, Gtk::Widget& label) {
    // The face is managed, so the button owns it once it is set as its child. The handler below
    // keeps plain references to both, which holds as long as the face stays the button's child.
    auto* face = Gtk::make_managed<QuickPressStyle>(label);
    button.add_css_class("quick-plain");
    button.set_child(*face);
    button.signal_state_flags_changed().connect([&button, face](Gtk::StateFlags) {
        // Other flags such as hover and focus raise this signal too, so the pressed bit is picked
        // out and setPressed() ignores a repeat.
        face->setPressed((button.get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE);
    });
    return *face;
}

QuickPressStyle::QuickPressStyle(Gtk::Widget& label)
    : Glib::ObjectBase("OrlenQuickPressStyle"),
      QuickOneChild(label),
      driver_(*this, [this](double now) {
          // Runs on each tick of the driver: it asks for a frame and answers whether the press
          // animation is still moving at that time.
          queue_draw();
          return press_.moving(now);
      }) {
    // The face of a button that carries its own label.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    // The destroy signal can come before the destructor, while other references keep the object
    // alive; stopping here ends the ticks at that point, and the destructor's second stop covers
    // the remaining case.
    signal_destroy().connect([this] { driver_.stop(); });
}

QuickPressStyle::~QuickPressStyle() { driver_.stop(); }

void QuickPressStyle::setPressed(bool pressed) {
    // Without this return an unchanged state would start the animation afresh.
    if (pressed == pressed_) return;
    pressed_ = pressed;
    // Both directions use the same curve and end at 1 for pressed and 0 for released, the amount
    // that snapshot_vfunc reads.
    press_.animate(pressed ? 1 : 0, MotionCurve::easeOut(seconds), motionNow());
    driver_.start();
    queue_draw();
}

Gtk::SizeRequestMode QuickPressStyle::get_request_mode_vfunc() const { return child_.get_request_mode(); }

void QuickPressStyle::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    child_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void QuickPressStyle::size_allocate_vfunc(int width, int height, int baseline) {
    child_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

// The amount blends from the resting look at 0 to the pressed one at 1: were pressedScale 0.9, an
// amount of 0.5 would give 1 - 0.1 * 0.5 = 0.95. Only the drawing shrinks; size and allocation
// stay, so neighbours do not move.
void QuickPressStyle::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double amount = press_.value(motionNow());
    const double opacity = 1 - (1 - pressedOpacity) * amount;
    const double scale = 1 - (1 - pressedScale) * amount;
    const float cx = static_cast<float>(get_width()) / 2, cy = static_cast<float>(get_height()) / 2;
    snapshot->save();
    // Scaling works from the origin, so the centre is moved there first and moved back after;
    // without the pair the face would shrink towards its top left corner.
    graphene_point_t centre = GRAPHENE_POINT_INIT(cx, cy);
    gtk_snapshot_translate(snapshot->gobj(), &centre);
    gtk_snapshot_scale(snapshot->gobj(), static_cast<float>(scale), static_cast<float>(scale));
    graphene_point_t back = GRAPHENE_POINT_INIT(-cx, -cy);
    gtk_snapshot_translate(snapshot->gobj(), &back);
    qx::QXPaint::pushOpacity(*snapshot, opacity);
    snapshot_child(child_, snapshot);
    // The opacity was pushed inside the saved state, so it must be popped before the restore.
    qx::QXPaint::popOpacity(*snapshot);
    snapshot->restore();
}

}  // namespace orlen
