/*
 * Draws the grant card as a single glass panel with the icon and its badge, two text lines and a
 * grip, and lays the drag source over all of it. The constructor builds the widgets once; update()
 * then recomputes the colours, the stylesheet, the badge, the state classes and the texts from the
 * model and its skin. The stylesheet is loaded again only when its text changes, and the badge
 * bobs only after the look has been mapped.
 */
#include "OrlenApp/Permissions/QXDragHelperGlass.hpp"

#include <gtkmm/overlay.h>
#include <pangomm/layout.h>

#include "OrlenApp/Permissions/QXCommandDragSource.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXEnvironment.hpp"

namespace qx {

QXDragHelperGlass::QXDragHelperGlass(QXDragHelperModel& model, std::function<void()> onBack)
    : QXDragLook(model, std::move(onBack), true) {
    add_css_class("qx-drag-glass");
    set_size_request(width, height);
    set_tooltip_text(tooltip);

    // The card fills the area but an 8-point clear band along the top, where
    // the badge may stand while it bobs.
    card_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    card_->add_css_class("qx-glass-card");
    card_->set_margin_top(8);
    card_->set_hexpand(true);
    card_->set_vexpand(true);

    // The badge overhangs the icon's top-right corner, 7 to the right and 11
    // up, outside the icon's own 44 × 44.
    auto* iconBlock = Gtk::make_managed<Gtk::Overlay>();
    iconBlock->set_valign(Gtk::Align::CENTER);
    icon_ = Gtk::make_managed<Gtk::Picture>();
    icon_->set_paintable(model.icon());
    icon_->set_can_shrink(true);
    icon_->set_size_request(44, 44);
    iconBlock->set_child(*icon_);
    badge_ = Gtk::make_managed<QXDragHelperBadge>(22, 11);
    iconBlock->add_overlay(*badge_);
    iconBlock->signal_get_child_position().connect(
        [this](Gtk::Widget* child, Gdk::Rectangle& at) {
            // Returning false leaves any other overlay child to the default placement.
            if (child != badge_) return false;
            // The left edge is at 44 - 22 + 7 = 29, so the 22-wide badge ends at 51, 7 past the
            // icon; -11 puts half of its height above the icon's top.
            at = Gdk::Rectangle(44 - 22 + 7, -11, 22, 22);
            return true;
        },
        false);
    card_->append(*iconBlock);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    name_ = Gtk::make_managed<Gtk::Label>(model.appName());
    name_->add_css_class("qx-glass-name");
    name_->set_xalign(0);
    name_->set_single_line_mode(true);
    name_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    line_ = Gtk::make_managed<Gtk::Label>();
    line_->add_css_class("qx-glass-line");
    line_->set_xalign(0);
    line_->set_wrap(true);
    line_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    line_->set_lines(2);
    line_->set_ellipsize(Pango::EllipsizeMode::END);
    line_->set_max_width_chars(1);  // wraps at the column's width, not the text's
    texts->append(*name_);
    texts->append(*line_);
    card_->append(*texts);

    grip_ = makeGrip(13);
    grip_->set_margin_start(4);
    card_->append(*grip_);

    // Called once the icon, texts and grip are in the card, so the whole panel is the handle and
    // not just the grip.
    coverWithSource(*card_);
    // Read as one element: the look's own label says it all.
    hideFromAccessibility(*card_);

    // The badge starts bobbing one turn after the look is first shown.
    signal_map().connect([this] {
        if (bobAsked_) return;
        // Set before the turn is posted, so a second map in the meantime queues nothing more.
        bobAsked_ = true;
        orlen::MainQueue::post([this, alive = alive_] {
            // The copied flag outlives the look, so a turn that runs after its destruction touches
            // no member.
            if (*alive) refresh();
        });
    });
    // Runs after all children exist, since update() uses the badge, labels and grip without
    // checking them.
    refresh();
}

void QXDragHelperGlass::update(bool dark) {
    auto& m = model();
    colors_ = QXGlassColors::of(m, dark);
    const auto& c = colors_;
    const auto state = badgeState(m);
    const bool granted = m.granted.get();
    const auto scope = "." + style_.scope();
    const auto radius = std::to_string(cornerRadius());
    const bool still = QXEnvironment::of(*this).appearance.reduceMotion;

    std::string ground;
    // Only a skin that is always dark and names a ground gets this layer. At 0.86 opacity it lets
    // 14 % of the material colour beneath show through.
    if (m.skin().alwaysDark && m.skin().groundHex) ground = cssColor(QXColor::hex(*m.skin().groundHex, 0.86));
    std::string css;
    // The ground is written as a gradient between two equal colours because a background image is
    // painted over the background colour, which keeps the material below it. The transparent inset
    // shadow has the same shape as the hover one, so the transition only has to fade its colour. A
    // spread of 200px from each edge fills the panel as long as its shorter side is at most 400.
    css += scope + " .qx-glass-card { border-radius: " + radius + "px; padding: 12px 14px;"
           " background-color: " + cssColor(c.material) + ";" +
           (ground.empty() ? std::string(" background-image: none;")
                           : " background-image: linear-gradient(" + ground + ", " + ground + ");") +
           " border: 1px solid " + cssColor(c.edge) + "; box-shadow: inset 0 0 0 200px rgba(0,0,0,0);"
           " transition: border-color 150ms ease-out, box-shadow 150ms ease-out, border-width 150ms ease-out; }\n";
    css += scope + ".hover .qx-glass-card { border-width: 1.5px; }\n";
    // Once granted, hovering still thickens the border but no longer tints the panel or its edge.
    if (!granted)
        css += scope + ".hover .qx-glass-card { border-color: " + cssColor(c.accent.opacity(0.6)) +
               "; box-shadow: inset 0 0 0 200px " + cssColor(c.accent.opacity(0.06)) + "; }\n";
    css += scope + " .qx-glass-name { color: " + cssColor(c.ink) + "; font-size: 14px; font-weight: 600; }\n";
    css += scope + " .qx-glass-line { color: " + cssColor(c.inkMuted) + "; font-size: 12px; font-weight: 400; }\n";
    css += scope + " .qx-grip-bar { background-color: " + cssColor(c.inkMuted) + "; border-radius: 1px; }\n";
    // The radius of 11 is half of the badge's 22, which makes it a circle.
    css += scope + " .qx-badge { border-radius: 11px; border: " + std::to_string(c.ringWidth) + "px solid " +
           cssColor(c.ring) + "; transition: background-color 250ms ease-out; color: " + cssColor(c.glyph) + "; }\n";
    css += scope + " .qx-badge.password, " + scope + " .qx-badge.checking { background-color: " + cssColor(c.accent) + "; }\n";
    css += scope + " .qx-badge.granted { background-color: " + cssColor(c.granted) + "; }\n";
    css += scope + " .qx-badge.failed { background-color: " + cssColor(c.failed) + "; }\n";
    // At the top of the bob the badge stands 15 above the icon, more than the card's padding of 12
    // and border of 1, so it can reach into the clear band.
    css += "@keyframes qx-badge-bob { from { transform: translateY(0); } to { transform: translateY(-4px); } }\n";
    if (!still)
        css += scope + " .qx-badge.bobbing { animation: qx-badge-bob 900ms ease-in-out infinite alternate; }\n";
    if (css != css_) {
        css_ = css;
        style_.load(css);
    }

    badge_->show(state, c.glyph);
    // The class goes on only while the password is awaited, after the first map and without
    // reduced motion; any other update takes it off and the badge rests.
    if (bobAsked_ && state == QXBadgeState::password && !still)
        badge_->add_css_class("bobbing");
    else
        badge_->remove_css_class("bobbing");
    if (granted)
        add_css_class("granted");
    else
        remove_css_class("granted");
    if (m.routeFailed())
        add_css_class("failed");
    else
        remove_css_class("failed");
    if (m.skin().alwaysDark)
        add_css_class("always-dark");
    else
        remove_css_class("always-dark");
    name_->set_text(m.appName());
    line_->set_text(m.secondLine());
    // A hidden grip takes no room in the box, so the expanding text column widens into its place
    // once access is granted.
    grip_->set_visible(!granted);
}

}  // namespace qx
