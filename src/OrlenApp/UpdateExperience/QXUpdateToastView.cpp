/*
 * Builds the toast's row once, in the constructor, and from then on only reports: clicks and
 * pointer crossings go out through the Actions callbacks, and closing, timing and opening pages
 * are decided by whoever supplied them. A callback may be empty, so each is tested before it is
 * called. The dot and the link are made only when a notes address is given; otherwise their
 * pointers stay null.
 */
#include "UpdateExperience/QXUpdateToastView.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollermotion.h>

#include "UpdateExperience/QXUpdateLook.hpp"

namespace qx {

std::string QXUpdateToastView::line(const std::string& appName, const std::string& version) {
    return appName + " updated to " + version;
}

QXUpdateToastView::QXUpdateToastView(std::string appName, std::string version, std::optional<std::string> notesURL,
                                     Glib::RefPtr<Gdk::Paintable> icon, Actions actions)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10), notesURL_(std::move(notesURL)), actions_(std::move(actions)) {
    add_css_class(QXUpdateLook::toast);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    // The padding is the box's own room inside the material.
    auto css = Gtk::CssProvider::create();
    css->load_from_data(std::string(".") + QXUpdateLook::toast + " { padding: 10px 14px; }");
    // The provider goes on this widget's own style context, so the padding reaches neither its
    // children nor other widgets.
    get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (icon) {
        icon_.set(icon);
        icon_.set_pixel_size(22);
        icon_.set_size_request(22, 22);
        append(icon_);
    }
    line_.set_text(line(appName, version));
    line_.add_css_class(QXUpdateLook::toastLine);
    append(line_);
    if (notesURL_) {
        dot_ = Gtk::make_managed<Gtk::Label>(dot);
        dot_->add_css_class(QXUpdateLook::ink);
        append(*dot_);
        link_ = Gtk::make_managed<Gtk::Button>(linkTitle);
        link_->add_css_class("flat");
        link_->add_css_class("link");
        link_->add_css_class(QXUpdateLook::cardLink);
        // Neither button takes the focus by click or by keyboard, so the toast leaves typing in
        // the content undisturbed.
        link_->set_focus_on_click(false);
        link_->set_can_focus(false);
        link_->signal_clicked().connect([this] {
            if (notesURL_ && actions_.openURI) actions_.openURI(*notesURL_);
        });
        append(*link_);
    }
    close_.set_icon_name("window-close-symbolic");
    close_.add_css_class(QXUpdateLook::toastClose);
    close_.add_css_class(QXUpdateLook::ink);
    close_.set_margin_start(2);
    close_.set_valign(Gtk::Align::CENTER);
    close_.set_focus_on_click(false);
    close_.set_can_focus(false);
    close_.set_tooltip_text(closeDescription);
    // The button shows only an icon, so assistive tools need a name set by hand; the -1 ends the C
    // argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(close_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, closeDescription, -1);
    close_.signal_clicked().connect([this] {
        if (actions_.onClose) actions_.onClose();
    });
    append(close_);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        if (actions_.onHover) actions_.onHover(true);
    });
    motion->signal_leave().connect([this] {
        if (actions_.onHover) actions_.onHover(false);
    });
    // Moving between the row's children does not count as leaving it, so onHover(false) comes only
    // when the pointer is off the whole toast.
    add_controller(motion);
    QXUpdateLook::adopt(*this);
}

}  // namespace qx
