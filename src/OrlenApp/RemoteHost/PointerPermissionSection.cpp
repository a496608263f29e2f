/*
 * Shows whether the phone's trackpad may move the pointer, and offers the speed, the set-up and
 * the removal of access. The constructor builds the widgets once; rebuild then switches
 * visibility, texts and colours to fit the control's state. The control's refresh reads the
 * grants, its changed signal runs rebuild, and rebuild stores shown_ for drawGlyph to use later.
 * Speed travels both ways between slider and control, and a comparison on each side ends the round
 * trip. The control is held by reference and must outlive the section.
 */
#include "RemoteHost/PointerPermissionSection.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

#include <glibmm/markup.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

namespace orlen {

namespace {
// Channels must lie in 0 to 1: 0.5 gives 127.5, rounded to 128 and written as 80. The buffer holds
// exactly the hash, six digits and the closing null, so a larger channel would have the text cut
// short.
std::string hex(const RGB& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                  int(std::lround(c.b * 255)));
    return buf;
}
}  // namespace

std::string PointerPermissionSection::speedText(double speed) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f\u00D7", speed);
    return buf;
}

// Rounds first and clamps last, so the result cannot leave the limits. Within them, 1.26 becomes
// 12.6, then 13, then 1.3.
double PointerPermissionSection::stepped(double value) {
    double v = std::round(value * 10) / 10;
    return std::clamp(v, PointerMotion::minSpeed, PointerMotion::maxSpeed);
}

PointerPermissionSection::PointerPermissionSection(PointerControl& control, const Palette& palette)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), control_(control), palette_(palette),
      slider_(Gtk::Adjustment::create(stepped(control.speed()), PointerMotion::minSpeed, PointerMotion::maxSpeed, 0.1,
                                      0.1, 0),
              Gtk::Orientation::HORIZONTAL) {
    add_css_class("pointer-permission");
    set_margin(12);

    title_.set_markup("<b>" + Glib::Markup::escape_text(header) + "</b>");
    title_.set_xalign(0);
    append(title_);

    glyph_.set_content_width(18);
    glyph_.set_content_height(18);
    glyph_.set_valign(Gtk::Align::CENTER);
    glyph_.set_draw_func(sigc::mem_fun(*this, &PointerPermissionSection::drawGlyph));
    // The glyph repeats the state the text beside it says: a screen reader reads the text.
    g_object_set(glyph_.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    status_.set_wrap(true);
    status_.set_xalign(0);
    status_.set_hexpand(true);
    statusRow_.append(glyph_);
    statusRow_.append(status_);
    append(statusRow_);

    speedName_.set_text("Pointer speed");
    gtk_accessible_update_relation(GTK_ACCESSIBLE(slider_.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                   speedName_.gobj(), nullptr, -1);
    slider_.set_digits(1);
    slider_.set_draw_value(false);
    slider_.set_hexpand(true);
    slider_.set_size_request(200, -1);
    // A drag to 1.37 sets the slider to 1.4, which runs this handler again; that inner run saves
    // and labels 1.4, and the outer one returns without saving. The tolerance is there because
    // tenths have no exact binary form.
    slider_.signal_value_changed().connect([this] {
        double v = stepped(slider_.get_value());
        if (std::abs(v - slider_.get_value()) > 1e-9) {
            slider_.set_value(v);  // comes back here with the stepped value
            return;
        }
        // Skipped when the change came from the control itself, which would otherwise be told to
        // save its own value again.
        if (std::abs(v - control_.speed()) > 1e-9) control_.setSpeed(v);
        speedLabel_.set_markup("<span font_features=\"tnum\">" + speedText(v) + "</span>");
    });
    speedLabel_.set_size_request(40, -1);
    speedLabel_.set_xalign(1);
    speedRow_.append(speedName_);
    speedRow_.append(slider_);
    speedRow_.append(speedLabel_);
    append(speedRow_);

    help_.set_wrap(true);
    help_.set_xalign(0);
    help_.add_css_class("dim-label");
    append(help_);

    // The hook is read once, here: a route given to the control after construction adds no removal
    // button. The callback refreshes first, so it answers with the grant as it is now.
    if (control_.hooks().grant) {
        remove_ = std::make_unique<RemoveAccessControl>(*control_.hooks().grant, [this] {
            control_.refresh();
            return control_.access().uinputWritable;
        });
        append(*remove_);
    }

    setUp_.set_label(setUpLabel);
    setUp_.set_halign(Gtk::Align::START);
    setUp_.signal_clicked().connect([this] {
        if (control_.hooks().setUp) control_.hooks().setUp();
    });
    append(setUp_);

    footer_.set_wrap(true);
    footer_.set_xalign(0);
    footer_.add_css_class("dim-label");
    append(footer_);

    // mem_fun on this widget disconnects by itself when the widget dies. The lambdas connected to
    // outside objects need track_object for the same effect, or they would run on a dead section.
    control_.changed.connect(sigc::mem_fun(*this, &PointerPermissionSection::rebuild));
    control_.speedChanged.connect(sigc::track_object([this](double v) {
        if (std::abs(stepped(v) - slider_.get_value()) > 1e-9) slider_.set_value(stepped(v));
    }, *this));
    // Shown, and each time its window comes to the front: the permission may have changed meanwhile.
    signal_map().connect([this] {
        control_.refresh();
        rebuild();
        // Drops the watch of an earlier mapping, as the section may now sit in another window.
        activeWatch_.disconnect();
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            activeWatch_ = window->property_is_active().signal_changed().connect(sigc::track_object([this, window] {
                // No rebuild is needed here: a change found by refresh arrives through the
                // control's changed signal.
                if (window->is_active()) control_.refresh();
            }, *this));
    });
    signal_unmap().connect([this] { activeWatch_.disconnect(); });
    rebuild();
}

// The status colour is written into the label's markup, so a new palette shows only after a
// rebuild.
void PointerPermissionSection::setPalette(const Palette& palette) {
    palette_ = palette;
    rebuild();
}

void PointerPermissionSection::rebuild() {
    // Set before queue_draw, because drawGlyph runs later and reads the state from here.
    shown_ = control_.state();
    const bool allowed = shown_ == PointerControl::State::allowed;
    const bool restart = shown_ == PointerControl::State::needsRestart;
    statusRow_.set_visible(allowed || restart);
    glyph_.queue_draw();
    if (allowed || restart) {
        const RGB& colour = allowed ? palette_.successText : palette_.warningText;
        status_.set_markup("<span foreground=\"" + hex(colour) + "\">" +
                           Glib::Markup::escape_text(allowed ? allowedText : needsRestartText) + "</span>");
    }
    speedRow_.set_visible(allowed);
    speedLabel_.set_markup("<span font_features=\"tnum\">" + speedText(stepped(slider_.get_value())) + "</span>");
    // One label serves two states with different texts; while a restart is needed it is hidden.
    help_.set_visible(allowed || shown_ == PointerControl::State::missing);
    help_.set_text(allowed ? edgeHelp : missingText);
    // Follows the grant, not the shown state: on X11 the state is allowed without uinput, and the
    // removal appears only if the device is writable too.
    if (remove_) remove_->set_visible(control_.access().uinputWritable);
    setUp_.set_visible(shown_ == PointerControl::State::missing);
    // Without a set-up hook the button stays visible but greyed out.
    setUp_.set_sensitive(static_cast<bool>(control_.hooks().setUp));
    footer_.set_visible(shown_ == PointerControl::State::missing);
    footer_.set_text(footerText);
}

void PointerPermissionSection::drawGlyph(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    // The status row is hidden in this state, so there is nothing to draw.
    if (shown_ == PointerControl::State::missing) return;
    const bool allowed = shown_ == PointerControl::State::allowed;
    const RGB& c = allowed ? palette_.successText : palette_.warningText;
    // All sizes below are fractions of this radius, so the mark scales with the widget: at 18 by
    // 18 the radius is 9 and the line is 1.98 wide.
    const double r = std::min(width, height) / 2.0, cx = width / 2.0, cy = height / 2.0;
    cr->set_source_rgb(c.r, c.g, c.b);
    cr->arc(cx, cy, r, 0, 2 * std::numbers::pi);
    cr->fill();
    // White mark inside the filled circle: a check, or a clockwise arrow.
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(r * 0.22);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_line_join(Cairo::Context::LineJoin::ROUND);
    if (allowed) {
        // With y growing downwards, radius 9 and centre (9, 9), the check runs from (4.95, 9.18)
        // down to (7.92, 12.15) and up to (13.32, 6.12).
        cr->move_to(cx - r * 0.45, cy + r * 0.02);
        cr->line_to(cx - r * 0.12, cy + r * 0.35);
        cr->line_to(cx + r * 0.48, cy - r * 0.32);
        cr->stroke();
    } else {
        // Most of a circle, clockwise, with a filled head at its open end.
        const double a = r * 0.5, end = -std::numbers::pi / 2, start = end + std::numbers::pi * 0.35;
        // Angles grow clockwise from the right, so `end` is the top. The arc runs from -27 to 234
        // degrees, which leaves a gap of 99 degrees around the upper right for the head.
        cr->arc(cx, cy, a, start, end + 2 * std::numbers::pi - 0.0001 - std::numbers::pi * 0.2);
        cr->stroke();
        // The same direction as the arc's end, -126 degrees being 234 less a full turn. The head's
        // tip lies to the right of this point, the way a clockwise stroke moves near the top.
        const double hx = cx + a * std::cos(end - std::numbers::pi * 0.2), hy = cy + a * std::sin(end - std::numbers::pi * 0.2);
        cr->move_to(hx + r * 0.34, hy);
        cr->line_to(hx - r * 0.12, hy - r * 0.3);
        cr->line_to(hx - r * 0.12, hy + r * 0.3);
        cr->close_path();
        cr->fill();
    }
}

}  // namespace orlen
