/*
 * Turns a dialog card's content into a GTK message dialog. The order of the buttons and the keys
 * they take are decided in `buttons`; `make` walks that list once, adds the buttons and reads the
 * default and Escape responses from their flags.
 */
#include "QXMenuKit/QXNativeAlert.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/messagedialog.h>

namespace qx {

std::vector<QXNativeAlert::Button> QXNativeAlert::buttons(const QXDialogContent& c) {
    std::vector<Button> out;
    if (c.destructive) {
        // Declining first: it takes Return and Escape.
        out.push_back({c.cancelLabel(), cancelResponse, false, true, true});
        // Neither key flag is set, so neither the default response nor Escape leads to confirming.
        out.push_back({c.confirm, confirmResponse, true, false, false});
        return out;
    }
    out.push_back({c.confirm, confirmResponse, false, true, false});
    // Without a cancel title the confirm button stands alone and no button takes Escape.
    if (c.cancel) out.push_back({*c.cancel, cancelResponse, false, false, true});
    return out;
}

std::unique_ptr<Gtk::MessageDialog> QXNativeAlert::make(const QXDialogContent& content,
                                                        const Glib::RefPtr<Gdk::Paintable>& icon) {
    auto alert = std::make_unique<Gtk::MessageDialog>(content.title, false,
                                                      content.destructive ? Gtk::MessageType::WARNING
                                                                          : Gtk::MessageType::INFO,
                                                      Gtk::ButtonsType::NONE, true);
    alert->set_secondary_text(content.message);
    if (icon) {
        auto* image = Gtk::make_managed<Gtk::Image>(icon);
        image->set_pixel_size(48);
        alert->get_message_area()->insert_child_at_start(*image);
    }
    // Zero means no Escape button; the real responses, -3 and -6, cannot be mistaken for it.
    int escape = 0;
    for (const Button& b : buttons(content)) {
        Gtk::Button* button = alert->add_button(b.label, b.response);
        if (b.destructive) button->add_css_class("destructive-action");
        if (b.isDefault) alert->set_default_response(b.response);
        if (b.escape) escape = b.response;
    }
    auto keys = Gtk::EventControllerKey::create();
    // Capture comes before GTK's own Escape handling, which would answer with DELETE_EVENT.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The alert owns the controller, so a plain pointer is enough; an owning one would form a
    // cycle.
    Gtk::MessageDialog* raw = alert.get();
    keys->signal_key_pressed().connect(
        [raw, escape](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape || !escape) return false;
            raw->response(escape);
            return true;
        },
        false);
    alert->add_controller(keys);
    return alert;
}

}  // namespace qx
