/*
 * Lays out the drag hint and animates the mark under the command tile. The guide puts the tile
 * over the mark in an overlay and watches the pointer on that overlay, passing enter and leave to
 * the mark. The mark answers with a frame-clock animation that changes one scale value, which its
 * drawing code applies without any new layout.
 */
#include "OrlenApp/Permissions/DragGuide.hpp"

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/overlay.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "OrlenApp/Permissions/ChecklistScreen.hpp"

namespace qx {

DragGuideMark::DragGuideMark(Gtk::Widget* child) { setChild(child); }

// The tick callback captures `this`, so one still running has to be removed before the mark goes
// away.
DragGuideMark::~DragGuideMark() {
    if (tick_ && gobj()) remove_tick_callback(tick_);
}

// The same fixed side is reported in both directions and hovering does not enter into it, so
// growing the mark moves none of its neighbours.
void DragGuideMark::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int&, int&) const {
    minimum = natural = side;
}

// Hovering changes the shadow at once and the scale over 0.18 s, easing out. Entering from rest,
// halfway through, t is 0.5, the eased share is 1 - 0.25 = 0.75 and the scale is 1 + 0.06 * 0.75 =
// 1.045. A repeated call with the same value returns early and leaves a running animation alone.
void DragGuideMark::setHovering(bool on) {
    if (on == hovering_) return;
    hovering_ = on;
    queue_draw();
    // With animations off the target is 1.0 even while hovering, so just the shadow shows the
    // change.
    const double target = on && animationsOn(*this) ? hoverScale : 1.0;
    if (tick_) remove_tick_callback(tick_);
    tick_ = 0;
    if (!animationsOn(*this)) {
        scale_ = target;
        return;
    }
    // Starting from the scale reached so far keeps the mark from jumping when the pointer leaves
    // halfway through growing.
    from_ = scale_;
    // -1 means not started: the first tick stores its own frame time, so the animation begins with
    // the first frame it gets. Frame times are in microseconds, hence the 1e6 below.
    auto begun = std::make_shared<gint64>(-1);
    tick_ = add_tick_callback([this, target, begun](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (*begun < 0) *begun = now;
        const double t = std::clamp((now - *begun) / (seconds * 1e6), 0.0, 1.0);
        scale_ = from_ + (target - from_) * (1 - std::pow(1 - t, 2));
        queue_draw();
        if (t < 1) return true;
        // Returning false makes GTK drop the callback itself, so the id is cleared first;
        // otherwise the next hover change or the destructor would remove an id that no longer
        // exists.
        tick_ = 0;
        return false;
    });
}

// The shadow is drawn before the scaling starts, so its outline keeps its size while the mark
// grows. The inset of 4 on each side turns a 52 by 52 allocation into a 44 by 44 outline.
void DragGuideMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float w = get_width(), h = get_height();
    GskRoundedRect outline;
    graphene_rect_t box = GRAPHENE_RECT_INIT(4, 4, w - 8, h - 8);
    gsk_rounded_rect_init_from_rect(&outline, &box, 10);
    const GdkRGBA shade{0, 0, 0, static_cast<float>(shadowOpacity())};
    gtk_snapshot_append_outset_shadow(snapshot->gobj(), &outline, &shade, 0, 3, 0, static_cast<float>(shadowRadius()));
    // Moving the origin to the centre, scaling and moving back makes the mark grow about its
    // middle; scaling alone would push it down and to the right. The save and restore keep this
    // from reaching later drawing.
    gtk_snapshot_save(snapshot->gobj());
    {
        graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(w / 2), static_cast<float>(h / 2));
        gtk_snapshot_translate(snapshot->gobj(), &p);
    }
    gtk_snapshot_scale(snapshot->gobj(), static_cast<float>(scale_), static_cast<float>(scale_));
    {
        graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(-w / 2), static_cast<float>(-h / 2));
        gtk_snapshot_translate(snapshot->gobj(), &p);
    }
    if (child_) snapshot_child(*child_, snapshot);
    gtk_snapshot_restore(snapshot->gobj());
}

DragGuide::DragGuide(const QXWizardBrand& wizardBrand, bool dark, const std::string& appName, std::string command,
                     Glib::RefPtr<Gdk::Paintable> icon)
    : first_("No password prompt? Copy the command for " + appName + " and run it in a terminal:") {
    const QXResolvedBrand brand(wizardBrand, dark);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* first = wizardLabel(first_, 12, Pango::Weight::MEDIUM, brand.ink);
    auto* second = wizardLabel("Or drag it into a terminal window. It asks for your password there.", 11,
                               Pango::Weight::NORMAL, brand.inkMuted);
    // A small natural width together with expansion lets both sentences wrap at the guide's width
    // instead of setting it.
    for (auto* l : {first, second}) {
        l->set_xalign(0);
        l->set_wrap(true);
        l->set_max_width_chars(1);
        l->set_hexpand(true);
        texts->append(*l);
    }
    column->append(*texts);

    auto* picture = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    auto* sourceColumn = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* holder = Gtk::make_managed<Gtk::Overlay>();
    auto* face = wizardMark(brand, 44);
    mark_ = Gtk::make_managed<DragGuideMark>(face);
    holder->set_child(*mark_);
    source_ = Gtk::make_managed<QXCommandDragSource>(std::move(command), std::move(icon));
    // An overlay takes its size from its main child, so the mark decides the size and the tile
    // lies on top, where it receives the drag.
    holder->add_overlay(*source_);
    holder->set_tooltip_text(tooltip);
    holder->set_halign(Gtk::Align::CENTER);
    // The controller sits on the holder, not on the mark, because the tile covers the mark; the
    // holder also sees the pointer while it is over the tile.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { mark_->setHovering(true); });
    motion->signal_leave().connect([this] { mark_->setHovering(false); });
    holder->add_controller(motion);
    sourceColumn->append(*holder);
    sourceColumn->append(*wizardLabel("drag me", 10, Pango::Weight::MEDIUM, brand.inkMuted));
    sourceColumn->set_valign(Gtk::Align::CENTER);
    picture->append(*sourceColumn);

    auto* arrow = Gtk::make_managed<QXSymbolGlyph>("arrow.right", 13, kitColor(brand.accentText.withOpacity(0.75)));
    arrow->set_valign(Gtk::Align::CENTER);
    picture->append(*arrow);

    QXShapeLook drop;
    drop.radius = 9;
    drop.stroke = brand.inkMuted.withOpacity(0.45);
    drop.lineWidth = 1;
    drop.dash = {4, 4};
    auto* dropBox = Gtk::make_managed<QXShape>(
        drop, wizardLabel("a terminal window, not here", 11, Pango::Weight::NORMAL, brand.inkMuted));
    dropBox->set_size_request(-1, 62);
    dropBox->set_hexpand(true);
    dropBox->set_valign(Gtk::Align::CENTER);
    picture->append(*dropBox);
    column->append(*picture);
    setChild(column);
}

}  // namespace qx
