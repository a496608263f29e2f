#include "OrlenApp/Permissions/QXDragHelperCard.hpp"

#include <gtkmm/overlay.h>

#include "OrlenApp/Permissions/QXCommandDragSource.hpp"

namespace qx {

QXDragHelperCard::QXDragHelperCard(QXDragHelperModel& model, std::function<void()> onBack)
    : QXDragLook(model, std::move(onBack), false) {
    add_css_class("qx-drag-card");
    set_size_request(width, height);

    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    card->add_css_class("qx-card");
    card->set_hexpand(true);
    card->set_vexpand(true);
    set_child(*card);

    back_ = Gtk::make_managed<Gtk::Button>();
    back_->add_css_class("qx-card-back");
    back_->set_has_frame(false);
    back_->set_size_request(32, 32);
    back_->set_valign(Gtk::Align::END);
    back_->set_margin_bottom(8);  // its circle lines up with the 48-tall tile
    back_->set_focus_on_click(false);
    chevron_ = Gtk::make_managed<QXSymbolGlyph>("chevron.left", 13, QXColor{});
    back_->set_child(*chevron_);
    back_->signal_clicked().connect([this] {
        if (onBack_) onBack_();
    });
    card->append(*back_);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    column->set_hexpand(true);
    column->set_valign(Gtk::Align::END);
    auto* headRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    headRow->set_margin_start(12);
    headRow->set_size_request(-1, 36);
    badge_ = Gtk::make_managed<QXDragHelperBadge>(28, 15);
    headRow->append(*badge_);
    headline_ = Gtk::make_managed<Gtk::Label>();
    headline_->add_css_class("qx-card-headline");
    headline_->set_xalign(0);
    headline_->set_wrap(true);
    headline_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    headline_->set_lines(2);
    headline_->set_ellipsize(Pango::EllipsizeMode::END);
    headline_->set_max_width_chars(1);
    headline_->set_hexpand(true);
    headRow->append(*headline_);
    column->append(*headRow);

    auto* tileArea = Gtk::make_managed<Gtk::Overlay>();
    auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    tile->add_css_class("qx-card-tile");
    tile->set_size_request(-1, 48);
    auto* icon = Gtk::make_managed<Gtk::Picture>();
    icon->set_paintable(model.icon());
    icon->set_can_shrink(true);
    icon->set_size_request(36, 36);
    icon->set_valign(Gtk::Align::CENTER);
    tile->append(*icon);
    name_ = Gtk::make_managed<Gtk::Label>(model.appName());
    name_->add_css_class("qx-card-name");
    name_->set_single_line_mode(true);
    name_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name_->set_xalign(0);
    name_->set_hexpand(true);
    tile->append(*name_);
    grip_ = makeGrip(14);
    grip_->set_margin_start(8);
    tile->append(*grip_);
    tileArea->set_child(*tile);
    tileArea->add_overlay(source());
    column->append(*tileArea);
    card->append(*column);
    refresh();
}

void QXDragHelperCard::update(bool dark) {
    auto& m = model();
    colors_ = QXCardColors::of(m, dark);
    const auto& c = colors_;
    const bool granted = m.granted.get();
    const auto scope = "." + style_.scope();
    std::string css;
    css += scope + " .qx-card { padding: 16px; border-radius: 22px; background-color: " + cssColor(c.ground) +
           "; border: 1px solid " + cssColor(c.hairline) + "; }\n";
    css += scope + " .qx-card-back { min-width: 32px; min-height: 32px; padding: 0; border-radius: 16px;"
           " background-color: " + cssColor(c.hairline.opacity(0.6)) + "; }\n";
    css += scope + " .qx-card-headline { color: " + cssColor(c.secondary) + "; font-size: 14px; }\n";
    css += scope + " .qx-card-tile { padding: 0 12px; border-radius: 12px; background-color: " + cssColor(c.tileFill) +
           "; border: 1px solid " + cssColor(c.hairline) +
           "; transition: background-color 150ms ease-out, border-color 150ms ease-out; }\n";
    if (!granted)
        css += scope + ".hover .qx-card-tile { background-color: " + cssColor(c.tileHover) + "; border-color: " +
               cssColor(c.accent.opacity(0.7)) + "; border-width: 1.5px; }\n";
    css += scope + " .qx-card-name { color: " + cssColor(c.primary) + "; font-size: 16px; font-weight: 500; }\n";
    css += scope + " .qx-grip-bar { background-color: " + cssColor(c.secondary) + "; border-radius: 1px; }\n";
    css += scope + " .qx-badge { border-radius: 14px; transition: background-color 250ms ease-out; }\n";
    css += scope + " .qx-badge.password, " + scope + " .qx-badge.checking { background-color: " + cssColor(c.accent) + "; }\n";
    css += scope + " .qx-badge.granted { background-color: " + cssColor(c.granted) + "; }\n";
    css += scope + " .qx-badge.failed { background-color: " + cssColor(c.failed) + "; }\n";
    if (css != css_) {
        css_ = css;
        style_.load(css);
    }
    badge_->show(badgeState(m), dark ? QXColor{0.06, 0.06, 0.06, 1} : QXColor{1, 1, 1, 1});
    chevron_->set("chevron.left", c.secondary);
    back_->set_tooltip_text("Back to " + m.appName());
    setAccessibleLabel(*back_, "Back to " + m.appName());
    headline_->set_text(m.cardLine());
    name_->set_text(m.appName());
    grip_->set_visible(!granted);
    if (granted)
        add_css_class("granted");
    else
        remove_css_class("granted");
}

}  // namespace qx
